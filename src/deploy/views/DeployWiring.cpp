#include "deploy/views/DeployWiring.h"

#include "deploy/views/DeployPresentation.h"
#include "deploy/views/DeploymentView.h"
#include "models/ProjectSite.h"
#include "sites/views/SiteTabHost.h"

#include <memory>

namespace velmora::deploy::views {

void openInBrowser(const DeployScreenServices& services, const QString& text) {
    if (const auto url = browsableUrl(text); url && services.openUrl)
        services.openUrl(*url);
}

void wireDeployArea(sites::views::SiteTabRegistry& tabs, const DeployAreaServices& services) {
    // One copy that lives as long as the tab factory, and so as long as every tab screen.
    auto screens = std::make_shared<const DeployScreenServices>(services);
    tabs.add(SiteDetailTab::Deployment, [screens](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new DeploymentView(site, *screens, parent);
    });
}

} // namespace velmora::deploy::views
