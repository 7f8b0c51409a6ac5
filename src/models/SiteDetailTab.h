#pragma once

#include "models/ProjectType.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora {

// The tabs of a site's detail page; the raw value is the title shown.
enum class SiteDetailTab {
    Overview,
    Rails,
    Database,
    Routes,
    RakeTasks,
    Gems,
    Packages,
    Scripts,
    Notes,
    Stats,
    Environment,
    Logs,
    Repository,
    Deployment,
    Settings,
};

const QList<SiteDetailTab>& allSiteDetailTabs();
QString rawValue(SiteDetailTab tab);
QString icon(SiteDetailTab tab); // the symbol name
std::optional<SiteDetailTab> siteDetailTabFromRaw(const QString& title);

// The tabs a site of this project type shows, in display order.
QList<SiteDetailTab> tabsFor(ProjectType type);

} // namespace velmora
