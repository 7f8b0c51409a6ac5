#include "rails/views/RailsWiring.h"

#include "models/ProjectSite.h"
#include "rails/views/SiteNotesView.h"
#include "rails/views/SiteRailsConfigView.h"
#include "rails/views/SiteRakeTasksView.h"
#include "rails/views/SiteRoutesView.h"
#include "rails/views/SiteStatsView.h"
#include "sites/views/SiteTabHost.h"

namespace velmora::rails::views {

void wireRailsArea(sites::views::SiteTabRegistry& tabs, const RailsScreenServices& services) {
    tabs.add(SiteDetailTab::Rails,
             [](ProjectSite& site, QWidget* parent) -> QWidget* { return new SiteRailsConfigView(site, parent); });
    tabs.add(SiteDetailTab::Routes, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteRoutesView(site, services, parent);
    });
    tabs.add(SiteDetailTab::RakeTasks, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteRakeTasksView(site, services, parent);
    });
    tabs.add(SiteDetailTab::Notes, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteNotesView(site, services, parent);
    });
    tabs.add(SiteDetailTab::Stats, [services](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteStatsView(site, services, parent);
    });
}

} // namespace velmora::rails::views
