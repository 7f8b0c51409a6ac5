#pragma once

#include "deploy/views/DeployScreenServices.h"

namespace velmora::sites::views {
class SiteTabRegistry;
}

namespace velmora::deploy::views {

// What the Deployment tab needs from the application; the references must outlive the tabs.
using DeployAreaServices = DeployScreenServices;

// Registers the site page's Deployment tab. The services are copied.
void wireDeployArea(sites::views::SiteTabRegistry& tabs, const DeployAreaServices& services);

} // namespace velmora::deploy::views
