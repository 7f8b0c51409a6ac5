#include "models/AppState.h"

#include "models/ProjectSite.h"
#include "platform/UserDefaults.h"

namespace velmora {

namespace {
template <typename E> struct Named {
    E value;
    const char16_t* raw;
};

const QList<Named<AppState::AppTab>>& appTabs() {
    using T = AppState::AppTab;
    static const QList<Named<T>> tabs{{T::Environments, u"Environments"},
                                      {T::Sites, u"Sites"},
                                      {T::Organizations, u"Organizations"},
                                      {T::Emails, u"Emails"},
                                      {T::ControlCenter, u"Control Center"},
                                      {T::Debug, u"Debug"},
                                      {T::Settings, u"Settings"},
                                      {T::SiteDetail, u"SiteDetail"}};
    return tabs;
}

const QList<Named<AppState::SiteDetailTab>>& detailTabs() {
    using T = AppState::SiteDetailTab;
    static const QList<Named<T>> tabs{{T::Overview, u"Overview"}, {T::Rails, u"Rails Config"},
                                      {T::Routes, u"Routes"},     {T::Environment, u"Variables"},
                                      {T::Gems, u"Gems"},         {T::Repository, u"Repository"},
                                      {T::Logs, u"Logs"},         {T::Deployment, u"Deployment"},
                                      {T::Settings, u"Settings"}};
    return tabs;
}

template <typename E> QList<E> valuesOf(const QList<Named<E>>& named) {
    QList<E> list;
    for (const auto& n : named)
        list.append(n.value);
    return list;
}

template <typename E> QString rawOf(const QList<Named<E>>& named, E value) {
    for (const auto& n : named)
        if (n.value == value)
            return QString::fromUtf16(n.raw);
    return QString();
}

template <typename E> std::optional<E> fromRaw(const QList<Named<E>>& named, const QString& raw) {
    for (const auto& n : named)
        if (raw == QString::fromUtf16(n.raw))
            return n.value;
    return std::nullopt;
}
} // namespace

AppState::AppState(QObject* parent)
    : QObject(parent) {
    checkFirstLaunch();
}

void AppState::checkFirstLaunch() {
    UserDefaults& defaults = UserDefaults::standard();
    const bool alreadyLaunched = defaults.boolValue(QStringLiteral("alreadyLaunched"));
    const bool onboardingCompleted = defaults.boolValue(QStringLiteral("onboardingCompleted"));
    setIsFirstLaunch(!alreadyLaunched && !onboardingCompleted);
    if (!alreadyLaunched)
        defaults.set(QStringLiteral("alreadyLaunched"), true);
}

void AppState::setSelectedTab(AppTab tab) {
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    emit selectedTabChanged();
}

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
    static const QList<AppTab> all = valuesOf(appTabs());
    return all;
}

const QList<AppState::SiteDetailTab>& AppState::allSiteDetailTabs() {
    static const QList<SiteDetailTab> all = valuesOf(detailTabs());
    return all;
}

QString AppState::rawValue(AppTab tab) {
    return rawOf(appTabs(), tab);
}
QString AppState::rawValue(SiteDetailTab tab) {
    return rawOf(detailTabs(), tab);
}
std::optional<AppState::AppTab> AppState::appTabFromRaw(const QString& raw) {
    return fromRaw(appTabs(), raw);
}
std::optional<AppState::SiteDetailTab> AppState::siteDetailTabFromRaw(const QString& raw) {
    return fromRaw(detailTabs(), raw);
}

} // namespace velmora
