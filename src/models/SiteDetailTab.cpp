#include "models/SiteDetailTab.h"

#include <array>

namespace velmora {

namespace {
struct TabInfo {
    SiteDetailTab tab;
    const char16_t* title;
    const char16_t* symbol;
};

constexpr std::array<TabInfo, 15> kTabs{{
    {SiteDetailTab::Overview, u"Overview", u"info.circle"},
    {SiteDetailTab::Rails, u"Rails Config", u"doc.text.fill"},
    {SiteDetailTab::Database, u"Database", u"externaldrive.fill"},
    {SiteDetailTab::Routes, u"Routes", u"arrow.triangle.branch"},
    {SiteDetailTab::RakeTasks, u"Tasks", u"hammer.fill"},
    {SiteDetailTab::Gems, u"Gems", u"cube.box.fill"},
    {SiteDetailTab::Packages, u"Packages", u"shippingbox.fill"},
    {SiteDetailTab::Scripts, u"Scripts", u"terminal.fill"},
    {SiteDetailTab::Notes, u"Notes", u"note.text"},
    {SiteDetailTab::Stats, u"Stats", u"chart.bar.fill"},
    {SiteDetailTab::Environment, u"Variables", u"doc.text"},
    {SiteDetailTab::Logs, u"Logs", u"list.bullet.rectangle"},
    {SiteDetailTab::Repository, u"Repository", u"folder.badge.gearshape"},
    {SiteDetailTab::Deployment, u"Deployment", u"server.rack"},
    {SiteDetailTab::Settings, u"Settings", u"gear"},
}};

const TabInfo& infoOf(SiteDetailTab tab) {
    return kTabs[size_t(tab)];
}
} // namespace

const QList<SiteDetailTab>& allSiteDetailTabs() {
    static const QList<SiteDetailTab> all = [] {
        QList<SiteDetailTab> list;
        for (const auto& info : kTabs)
            list.append(info.tab);
        return list;
    }();
    return all;
}

QString rawValue(SiteDetailTab tab) {
    return QString::fromUtf16(infoOf(tab).title);
}
QString icon(SiteDetailTab tab) {
    return QString::fromUtf16(infoOf(tab).symbol);
}

std::optional<SiteDetailTab> siteDetailTabFromRaw(const QString& title) {
    for (const auto& info : kTabs)
        if (title == QString::fromUtf16(info.title))
            return info.tab;
    return std::nullopt;
}

QList<SiteDetailTab> tabsFor(ProjectType type) {
    using T = SiteDetailTab;
    switch (type) {
    case ProjectType::Rails:
        return {T::Overview, T::Rails,       T::Database, T::Routes,     T::RakeTasks,  T::Gems,    T::Notes,
                T::Stats,    T::Environment, T::Logs,     T::Repository, T::Deployment, T::Settings};
    case ProjectType::NodeJs:
        return {T::Overview, T::Packages, T::Scripts, T::Environment, T::Logs, T::Repository};
    case ProjectType::Mixed:
        return allSiteDetailTabs();
    case ProjectType::Generic:
        break;
    }
    return {T::Overview, T::Environment, T::Logs, T::Repository, T::Settings};
}

} // namespace velmora
