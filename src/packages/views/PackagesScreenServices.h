#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace velmora {
class TaskOwner;
}

namespace velmora::packages {
class GemMetadataCache;
}

namespace velmora::packages::views {

// What the Gems, Environment and Packages tabs need from the application.
struct PackagesScreenServices {
    GemMetadataCache& gemMetadata;
    // The folder the runtimes are installed under, for a site's Ruby and Node.js folders.
    std::function<QString()> runtimeInstallRoot;
    // Milliseconds between metadata requests: over the whole list, over the outdated gems.
    std::function<int()> gemListPause;
    std::function<int()> outdatedGemsPause;
    // Hands an http or https address to the user's browser.
    std::function<void(const QUrl&)> openLink;
    // Where the commands that change a project (install, update) run, one after the other: it
    // outlives the tabs, so a started install runs to its end when its tab is left. Its blocks
    // hold copied values only and report through a guard.
    TaskOwner& projectChanges;
};

} // namespace velmora::packages::views
