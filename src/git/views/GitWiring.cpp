#include "git/views/GitWiring.h"

#include "git/views/GitScreenServices.h"
#include "git/views/RepositoryView.h"
#include "models/ProjectSite.h"
#include "node/views/SiteScriptsView.h"
#include "sites/views/SiteTabHost.h"

#include <memory>

namespace velmora::git::views {

void wireGitArea(sites::views::SiteTabRegistry& tabs, const GitAreaServices& services) {
    // One copy that lives as long as the tab factories, and so as long as every tab screen.
    auto screens = std::make_shared<const GitScreenServices>(GitScreenServices{services.git, services.showFolder});
    tabs.add(SiteDetailTab::Repository, [screens](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new RepositoryView(site.name(), site.projectPath(), *screens, parent);
    });
    tabs.add(SiteDetailTab::Scripts,
             [installRoot = services.runtimeInstallRoot](ProjectSite& site, QWidget* parent) -> QWidget* {
                 return new node::views::SiteScriptsView(site, installRoot, parent);
             });
}

} // namespace velmora::git::views
