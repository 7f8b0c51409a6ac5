#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class QObject;

namespace velmora {
class ProjectSite;
}

namespace velmora::sites {
class GitCommandRunner;
}

namespace velmora::deploy {
class DeploymentManager;
}

namespace velmora::deploy::views {

// What the deployment screens use: the one deployment manager, the one git runner and the desktop.
struct DeployScreenServices {
    DeploymentManager& manager;
    const sites::GitCommandRunner& git;
    // Opens an address in the browser; only ever handed an http or https address.
    std::function<void(const QUrl& url)> openUrl;
    // Opens a file in the application the desktop associates with it.
    std::function<void(const QString& path)> openFile;
    // Shows the file browser on `root` with `file` selected.
    std::function<void(const QString& file, const QString& root)> revealFile;
    // Reads the site's tokens from the secure store off the main thread; `done` runs on the main
    // thread once they are set (not when `receiver` is gone). None: the tokens are taken as they are.
    std::function<void(ProjectSite& site, QObject* receiver, std::function<void()> done)> loadSecrets = {};
};

// Opens a URL text from a deployment or a server's reply in the browser: only a valid http or
// https address is opened; any other text does nothing.
void openInBrowser(const DeployScreenServices& services, const QString& text);

} // namespace velmora::deploy::views
