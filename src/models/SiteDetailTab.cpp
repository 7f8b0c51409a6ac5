/*
 * Maps the tabs of a site's detail page to their titles and symbols, and chooses which tabs a
 * project type gets. Titles serve both as the text shown and as the raw value that
 * siteDetailTabFromRaw() parses back, so rewording one also changes what can be parsed.
 */
#include "models/SiteDetailTab.h"

#include "platform/EnumNames.h"

namespace velmora {

namespace {
// Both tables follow the declaration order of SiteDetailTab, so "Tasks" stands for RakeTasks and
// "Variables" for Environment. A new tab needs an entry at the same position in each.
constexpr EnumNames<SiteDetailTab, 15>
    kTitles({u"Overview", u"Rails Config", u"Database", u"Routes", u"Tasks", u"Gems", u"Packages", u"Scripts",
             u"Notes", u"Stats", u"Variables", u"Logs", u"Repository", u"Deployment", u"Settings"});
constexpr EnumNames<SiteDetailTab, 15> kSymbols({u"info.circle", u"doc.text.fill", u"externaldrive.fill",
                                                 u"arrow.triangle.branch", u"hammer.fill", u"cube.box.fill",
                                                 u"shippingbox.fill", u"terminal.fill", u"note.text",
                                                 u"chart.bar.fill", u"doc.text", u"list.bullet.rectangle",
                                                 u"folder.badge.gearshape", u"server.rack", u"gear"});
} // namespace

const QList<SiteDetailTab>& allSiteDetailTabs() {
    static const QList<SiteDetailTab> all = kTitles.list();
    return all;
}

QString rawValue(SiteDetailTab tab) {
    return kTitles.raw(tab);
}
QString icon(SiteDetailTab tab) {
    return kSymbols.raw(tab);
}
std::optional<SiteDetailTab> siteDetailTabFromRaw(const QString& title) {
    return kTitles.parse(title);
}

QList<SiteDetailTab> tabsFor(ProjectType type) {
    using T = SiteDetailTab;
    switch (type) {
    case ProjectType::Rails:
        return {T::Overview, T::Rails,       T::Database, T::Routes,     T::RakeTasks,  T::Gems,    T::Notes,
                T::Stats,    T::Environment, T::Logs,     T::Repository, T::Deployment, T::Settings};
    case ProjectType::NodeJs:
        return {T::Overview, T::Packages, T::Scripts, T::Environment, T::Logs, T::Repository};
    // A mixed project needs the Rails tabs as well as Packages and Scripts, which together make up
    // the whole list.
    case ProjectType::Mixed:
        return allSiteDetailTabs();
    case ProjectType::Generic:
        break;
    }
    return {T::Overview, T::Environment, T::Logs, T::Repository, T::Settings};
}

} // namespace velmora
