#pragma once

#include "platform/HomePaths.h"
#include "ui/ScreenFactories.h"

#include <QString>

#include <functional>

namespace velmora {
class AppState;
class CommandExecutor;
class LogStreamTable;
class ModelContext;
class SettingsActions;
class SimplifiedAppSettings;
class SiteRunner;
class VelmoraConfigManager;
class Workspace;
namespace deploy {
class HatchboxCredentialCheck;
}
namespace serving {
class CaddyManager;
class SSLCertificateGenerator;
} // namespace serving
namespace sites {
class GitCloneManager;
class RailsProjectGenerator;
class SiteManager;
} // namespace sites
} // namespace velmora

namespace velmora::sites::views {

class SiteTabRegistry;

// What the sites area's screens and sheets need from the application.
struct SitesAreaServices {
    ModelContext& context;
    AppState& appState;
    SiteRunner& runner;
    LogStreamTable& logStreams;
    Workspace& workspace;
    CommandExecutor& executor;
    HomePaths paths;
    std::function<QString()> installRoot; // the folder runtimes are installed under, read each time
    SiteManager& siteManager;
    serving::CaddyManager& caddy;
    serving::SSLCertificateGenerator& certificates;
    SimplifiedAppSettings& settings;
    SettingsActions& opener;
    deploy::HatchboxCredentialCheck& hatchbox;
    VelmoraConfigManager& configManager;
    GitCloneManager& cloneManager;
    RailsProjectGenerator& railsGenerator;
    // Marks a site (by id) so that its next start gives its processes a debugger input pipe;
    // none: the site page offers no start for debugging.
    std::function<void(const QUuid& siteId, bool on)> debugInput = {};
    // Installs a Ruby version for a machine that has none, offered where a Ruby is picked.
    std::function<void()> installDefaultRuby = {};
};

// Registers the "Sites" screen, the site page, the site tabs of this area (overview, settings,
// logs) and the sheets that create and change sites. `siteTabs` outlives the screens; other areas
// add their own tabs to it.
void wireSitesArea(ui::ScreenFactories& screens, SiteTabRegistry& siteTabs,
                   const SitesAreaServices& services);

} // namespace velmora::sites::views
