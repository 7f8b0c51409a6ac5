#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace velmora {
class UserDefaults;
namespace sites::views {
class SiteTabRegistry;
}
} // namespace velmora

namespace velmora::packages::views {

// What the Gems, Environment and Packages tabs need from the application.
struct PackagesAreaServices {
    UserDefaults& defaults; // the RubyGems service address and the pacing of metadata requests
    QString cacheFolder;    // the user's cache folder; the gem metadata cache file goes under it
    std::function<QString()> runtimeInstallRoot;
    std::function<void(const QUrl&)> openLink;
    std::function<void(const QString&)> openInEditor; // a file, in the user's editor
};

// The gem metadata cache file under the user's cache folder.
QString gemMetadataCacheFile(const QString& cacheFolder);

// Registers the site page's Gems, Environment and Packages tabs. The one gem metadata cache is
// made here and lives as long as the registered factories; `defaults` must outlive them.
void wirePackagesArea(sites::views::SiteTabRegistry& tabs, const PackagesAreaServices& services);

} // namespace velmora::packages::views
