#pragma once

#include <QString>

#include <functional>

namespace velmora::sites {
class GitCommandRunner;
namespace views {
class SiteTabRegistry;
}
} // namespace velmora::sites

namespace velmora::git::views {

// What the Repository and Scripts tabs need from the application.
struct GitAreaServices {
    const sites::GitCommandRunner& git;
    // Opens the file manager on a folder (the commit details' "View in Finder").
    std::function<void(const QString& folder)> showFolder;
    // The folder the runtimes are installed under, for a site's Node.js bin folder.
    std::function<QString()> runtimeInstallRoot;
};

// Registers the site page's Repository and Scripts tabs. The services are copied; the runner
// must outlive the tabs.
void wireGitArea(sites::views::SiteTabRegistry& tabs, const GitAreaServices& services);

} // namespace velmora::git::views
