/*
 * Holds the navigation state of the main window and converts its tabs to and from their text
 * names. The setters share one pattern: an unchanged value returns early, otherwise the member is
 * stored first and the signal follows, so a slot that reads the property sees the new value.
 * checkFirstLaunch() goes through the same kind of setter, and the name functions rest on the two
 * tables at the top.
 */
#include "models/AppState.h"

#include "models/ProjectSite.h"
#include "platform/EnumNames.h"
#include "models/StoredKeys.h"
#include "platform/UserDefaults.h"

namespace velmora {

namespace {
// The names follow the order of the enumerators, so a new tab needs its name at the same position
// and a larger count.
constexpr EnumNames<AppState::AppTab, 8> kAppTabs({u"Environments", u"Sites", u"Organizations", u"Emails",
                                                   u"Control Center", u"Debug", u"Settings", u"SiteDetail"});
// Some names differ from their enumerators: Rails is "Rails Config" and Environment is
// "Variables".
constexpr EnumNames<AppState::SiteDetailTab, 9> kDetailTabs({u"Overview", u"Rails Config", u"Routes",
                                                             u"Variables", u"Gems", u"Repository", u"Logs",
                                                             u"Deployment", u"Settings"});

} // namespace

AppState::AppState(QObject* parent)
    : QObject(parent) {}

// Both flags are read before alreadyLaunched is written, otherwise no start would count as the
// first. Completed onboarding alone also rules out a first launch, yet the launch is still
// recorded.
void AppState::checkFirstLaunch(UserDefaults& defaults) {
    const bool alreadyLaunched = defaults.boolValue(modelkeys::alreadyLaunched);
    const bool onboardingCompleted = defaults.boolValue(modelkeys::onboardingCompleted);
    setIsFirstLaunch(!alreadyLaunched && !onboardingCompleted);
    if (!alreadyLaunched)
        defaults.set(modelkeys::alreadyLaunched, true);
}

void AppState::setSelectedTab(AppTab tab) {
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

// The member is a QPointer, so a site that has been destroyed reads as null here, and callers have
// to allow for that.
ProjectSite* AppState::selectedSite() const {
    return m_selectedSite;
}

void AppState::setSelectedSite(ProjectSite* site) {
    if (m_selectedSite == site)
        return;
    m_selectedSite = site;
    emit selectedSiteChanged();
}

void AppState::setShowingPreferences(bool on) {
    if (m_showingPreferences == on)
        return;
    m_showingPreferences = on;
    emit showingPreferencesChanged();
}

void AppState::setShowingAbout(bool on) {
    if (m_showingAbout == on)
        return;
    m_showingAbout = on;
    emit showingAboutChanged();
}

void AppState::setIsFirstLaunch(bool on) {
    if (m_isFirstLaunch == on)
        return;
    m_isFirstLaunch = on;
    emit isFirstLaunchChanged();
}

void AppState::setSiteDetailInitialTab(SiteDetailTab tab) {
    if (m_siteDetailInitialTab == tab)
        return;
    m_siteDetailInitialTab = tab;
    emit siteDetailInitialTabChanged();
}

const QList<AppState::AppTab>& AppState::allAppTabs() {
    // Built on the first call and then shared, so the returned reference stays valid.
    static const QList<AppTab> all = kAppTabs.list();
    return all;
}

const QList<AppState::SiteDetailTab>& AppState::allSiteDetailTabs() {
    static const QList<SiteDetailTab> all = kDetailTabs.list();
    return all;
}

QString AppState::rawValue(AppTab tab) {
    return kAppTabs.raw(tab);
}
QString AppState::rawValue(SiteDetailTab tab) {
    return kDetailTabs.raw(tab);
}
std::optional<AppState::AppTab> AppState::appTabFromRaw(const QString& raw) {
    return kAppTabs.parse(raw);
}
std::optional<AppState::SiteDetailTab> AppState::siteDetailTabFromRaw(const QString& raw) {
    return kDetailTabs.parse(raw);
}

} // namespace velmora
