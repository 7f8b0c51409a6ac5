#pragma once

#include "rails/RailsCommand.h"
#include "rails/views/RailsScreenServices.h"
#include "sites/views/SiteOverviewModel.h"

namespace velmora::sites::views {
class SiteTabRegistry;
}

namespace velmora::rails::views {

using sites::views::OverviewCodeFacts;

// The overview's statistics (the summary figures and the controller classes) and notes, read with
// the same commands as the Statistics and Notes tabs; what a command cannot give stays empty.
OverviewCodeFacts overviewCodeFacts(const RailsSiteValues& site,
                                    std::shared_ptr<const std::atomic<bool>> cancelled);

// Registers the site page's Rails, Routes, Rake Tasks, Notes and Stats tabs, and gives the
// overview of a Rails site its statistics and notes. The services are copied; the app state they
// point at must outlive the tabs.
void wireRailsArea(sites::views::SiteTabRegistry& tabs, const RailsScreenServices& services);

} // namespace velmora::rails::views
