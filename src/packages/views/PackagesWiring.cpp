/*
 * Registers factories for three site tabs and creates the objects they share. Settings are read
 * through callbacks at the time of use, while the cache and the task owner live in shared pointers
 * that the factories capture. The registry therefore keeps them alive between tabs.
 */
#include "packages/views/PackagesWiring.h"

#include "models/ProjectSite.h"
#include "packages/GemMetadataCache.h"
#include "packages/PackagesSettings.h"
#include "packages/views/SiteEnvironmentView.h"
#include "packages/views/SiteGemsView.h"
#include "packages/views/SitePackagesView.h"
#include "platform/TaskOwner.h"
#include "sites/views/SiteTabHost.h"

#include <QDir>

#include <memory>

namespace velmora::packages::views {

QString gemMetadataCacheFile(const QString& cacheFolder) {
    return QDir(cacheFolder).filePath(QStringLiteral("Velmora/GemMetadata/gem_metadata.json"));
}

void wirePackagesArea(sites::views::SiteTabRegistry& tabs, const PackagesAreaServices& services) {
    UserDefaults& defaults = services.defaults;
    // One cache for every Gems tab of every site, made on the main thread with the registry.
    auto cache = std::make_shared<GemMetadataCache>(gemMetadataCacheFile(services.cacheFolder), [&defaults] {
        // Read on each call, so a changed address needs no new cache.
        return settings::readSetting(defaults, keys::rubyGemsUrl);
    });
    // Installs and updates of every site, run to their end whichever tab is shown; stopped at quit.
    auto changes = std::make_shared<TaskOwner>(QStringLiteral("com.velmora.packages.changes"));
    // This struct refers to the cache and the task owner without owning them. The two pauses are
    // clamped, so a stored -5 gives 0.
    auto screens = std::make_shared<const PackagesScreenServices>(PackagesScreenServices{
        *cache, services.runtimeInstallRoot,
        [&defaults] { return std::max(0, settings::readSetting(defaults, keys::gemListPause)); },
        [&defaults] { return std::max(0, settings::readSetting(defaults, keys::outdatedGemsPause)); },
        services.openLink, *changes});
    // The body uses only `screens`; `cache` and `changes` are captured to keep the objects it
    // refers to alive.
    tabs.add(SiteDetailTab::Gems, [cache, changes, screens](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteGemsView(site, *screens, parent);
    });
    tabs.add(SiteDetailTab::Environment, [open = services.openInEditor](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SiteEnvironmentView(site, parent, open);
    });
    tabs.add(SiteDetailTab::Packages, [changes, screens](ProjectSite& site, QWidget* parent) -> QWidget* {
        return new SitePackagesView(site, *screens, parent);
    });
}

} // namespace velmora::packages::views
