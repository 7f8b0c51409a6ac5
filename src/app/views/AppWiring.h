#pragma once

#include "app/views/SidebarModel.h"
#include "deploy/views/DeployWiring.h"
#include "database/sitetab/views/SiteDatabaseView.h"
#include "database/views/schema/DatabaseWiring.h"
#include "debug/views/DebugWiring.h"
#include "git/views/GitWiring.h"
#include "mail/views/MailWiring.h"
#include "rails/views/RailsWiring.h"
#include "packages/views/PackagesWiring.h"
#include "runtimes/views/DefaultRubyInstall.h"
#include "runtimes/views/MissingRubyGate.h"
#include "runtimes/views/RuntimesWiring.h"
#include "serving/views/ServingWiring.h"
#include "settings/views/SettingsWiring.h"
#include "sites/views/SiteTabHost.h"
#include "sites/views/SitesWiring.h"
#include "ui/ScreenFactories.h"

#include <functional>
#include <memory>

class QApplication;

namespace velmora {

class AppServices;

// The application's shell: the registries the areas fill through their wiring functions, then the
// windows over them. Made after the services, so it goes before them at quit.
class AppShell {
public:
    explicit AppShell(AppServices& services);
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    ui::ScreenFactories& screens() { return m_screens; }
    sites::views::SiteTabRegistry& siteTabs() { return m_siteTabs; }
    SidebarBadges& badges() { return m_badges; }

    // Opens the first window over the registered screens and runs the event loop until quit;
    // `afterFirstPaint` runs once the first window has painted.
    int run(QApplication& app, std::function<void()> afterFirstPaint = {});

private:
    AppServices& m_services;
    ui::ScreenFactories m_screens;
    sites::views::SiteTabRegistry m_siteTabs;
    SidebarBadges m_badges;
};

// Opens the application's services over the real home folder; asks what to do when the store
// cannot be opened. Null when the application cannot start (the person was told why).
std::unique_ptr<AppServices> openAppServices(const QString& version, const QString& executablePath);

// What each area's wiring function receives from the composition root.
sites::views::SitesAreaServices sitesAreaServices(AppServices& services);
runtimes::RuntimesAreaServices runtimesAreaServices(AppServices& services);
mail::MailAreaServices mailAreaServices(AppServices& services);
serving::ServingAreaServices servingAreaServices(AppServices& services);
SettingsAreaServices settingsAreaServices(AppServices& services);
git::views::GitAreaServices gitAreaServices(AppServices& services);
deploy::views::DeployAreaServices deployAreaServices(AppServices& services);
rails::views::RailsScreenServices railsAreaServices(AppServices& services);
packages::views::PackagesAreaServices packagesAreaServices(AppServices& services);
// The site's Database tab; the records grid and the SQL editor it hosts are filled in here.
database::views::DatabaseAreaServices databaseAreaServices(AppServices& services);
debug::DebugAreaServices debugAreaServices(AppServices& services);

// The shell's own part: the sidebar's unread-mail badge (the organizations screen is the main
// window's own).
void wireAppArea(AppShell& shell, AppServices& services);
// The sidebar's count of live debug sessions.
void wireDebugBadge(AppShell& shell, AppServices& services);

} // namespace velmora
