#pragma once

#include "rails/views/RailsScreenServices.h"

namespace velmora::sites::views {
class SiteTabRegistry;
}

namespace velmora::rails::views {

// Registers the site page's Rails, Routes, Rake Tasks, Notes and Stats tabs. The services are
// copied; the app state they point at must outlive the tabs.
void wireRailsArea(sites::views::SiteTabRegistry& tabs, const RailsScreenServices& services);

} // namespace velmora::rails::views
