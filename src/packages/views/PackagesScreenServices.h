#pragma once

#include <QString>
#include <QUrl>

#include <functional>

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
};

} // namespace velmora::packages::views
