/*
 * Wires the areas of the application into a shell on test services and checks what that leaves
 * behind: screen factories, site tabs, badges and settings. Each test opens a home, then the
 * services in it, then the shell on top, and they are destroyed in the opposite order. Wiring only
 * fills the shell's tables; a screen comes into being when its factory is called. The other tests
 * send a change through a service and look for it on the shell's side.
 */
#include "TestAppServices.h"
#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "app/views/AppWiring.h"
#include "debug/DebugManager.h"
#include "mail/EmailStore.h"
#include "models/ProjectSite.h"
#include "settings/AppSettings.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace velmora;

namespace {

// The composition root's calls, as main() makes them.
void wireEveryArea(AppShell& shell, AppServices& services) {
    // No call here may build a screen, since the first test expects that there is no service board
    // yet after all of them.
    wireAppArea(shell, services);
    sites::views::wireSitesArea(shell.screens(), shell.siteTabs(), sitesAreaServices(services));
    runtimes::wireRuntimesArea(shell.screens(), runtimesAreaServices(services));
    mail::wireMailArea(shell.screens(), mailAreaServices(services));
    serving::wireServingArea(shell.screens(), servingAreaServices(services));
    wireSettingsArea(shell.screens(), settingsAreaServices(services));
    deploy::views::wireDeployArea(shell.siteTabs(), deployAreaServices(services));
    debug::wireDebugArea(shell.screens(), debugAreaServices(services));
    wireDebugBadge(shell, services);
}

} // namespace

TEST(Wiring, EveryAreaRegistersItsScreensTabsAndSheetsAndEachScreenBuilds) {
    test::TempHome home;
    auto services = test::openTestServices(home);
    ASSERT_TRUE(services);
    AppShell shell(*services);
    wireEveryArea(shell, *services);

    using Tab = AppState::AppTab;
    // A reference to the shell's own table, so it shows what the areas have put there.
    const ui::ScreenFactories& screens = shell.screens();
    for (Tab tab :
         {Tab::Environments, Tab::Sites, Tab::Emails, Tab::ControlCenter, Tab::Debug, Tab::Settings})
        EXPECT_TRUE(screens.screens.contains(tab)) << AppState::rawValue(tab).toStdString();
    EXPECT_TRUE(screens.refresh.contains(Tab::Emails));
    for (SiteDetailTab tab :
         {SiteDetailTab::Overview, SiteDetailTab::Settings, SiteDetailTab::Logs, SiteDetailTab::Deployment})
        EXPECT_TRUE(shell.siteTabs().contains(tab));

    // The control center's board measures the services every five seconds; it starts with its
    // screen, not with the application.
    EXPECT_FALSE(services->managers().hasServiceBoard());
    // Parent of the screens built below. Each one is deleted right after it is built, which also
    // takes it out of the window's children, so the window does not delete it again.
    QWidget window;
    for (auto it = screens.screens.begin(); it != screens.screens.end(); ++it)
        delete it.value()(&window);
    // The control center's screen was among those built, and the board it started stays with the
    // managers after the screen has gone.
    EXPECT_TRUE(services->managers().hasServiceBoard());
    delete screens.settingsView(&window);
    delete screens.onboardingView(&window);
    screens.decorateMainWindow(&window);
    auto* site = new ProjectSite(QStringLiteral("Blog"), home.file(QStringLiteral("blog")));
    services->modelContext().insert(site);
    delete screens.sitePage(*site, AppState::SiteDetailTab::Logs, &window);
    delete screens.sitePage(*site, AppState::SiteDetailTab::Deployment, &window);
}

TEST(Wiring, AStartForDebuggingMarksTheSiteAndTheSidebarCountsLiveSessions) {
    test::TempHome home;
    auto services = test::openTestServices(home);
    ASSERT_TRUE(services);
    AppShell shell(*services);
    wireEveryArea(shell, *services);
    debug::DebugManager& debugger = services->managers().debugManager();
    const QUuid siteId = QUuid::createUuid();
    // The id belongs to no stored site, so the mark is kept by id alone. Each call makes a new set
    // of services, yet both must reach the same debug manager for the second to undo the first.
    sitesAreaServices(*services).debugInput(siteId, true);
    EXPECT_TRUE(debugger.wantsDebugInput(siteId));
    sitesAreaServices(*services).debugInput(siteId, false);
    EXPECT_FALSE(debugger.wantsDebugInput(siteId));

    // A pipe takes the place of a debugger's connection. The session gets the write end, and the
    // read end stays open until the session has ended, because writing to a pipe without a reader
    // raises SIGPIPE.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto session =
        debugger.registerSession({QStringLiteral("web"), QStringLiteral("Blog"), 777, {}}, fds[1]);
    // The badge follows the debug manager through the event loop, so its count is waited for and
    // not read at once.
    ASSERT_TRUE(test::waitUntil([&] { return shell.badges().debugSessions() == 1; }));
    EXPECT_TRUE(shell.badges().isDebugging());
    debugger.endSession(session);
    ASSERT_TRUE(test::waitUntil([&] { return !shell.badges().isDebugging(); }));
    ::close(fds[0]);
}

TEST(Wiring, TheShellReadsItsSettingsThroughTheSettingsObjectsAndHearsTheirChanges) {
    test::TempHome home;
    auto services = test::openTestServices(home);
    ASSERT_TRUE(services);
    ShellSettings& shell = services->shellSettings();
    // Listening starts before the first change. The count adds up, 1 after the first setter and 2
    // after the second, so a setter that signals twice fails the test. Nothing is waited for, so
    // the signal has to arrive within the call.
    QSignalSpy changed(&shell, &ShellSettings::changed);
    services->managers().appSettings().setCompactMode(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(shell.compactMode());
    services->managers().appSettings().setShowSidebarByDefault(false);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(shell.showSidebarByDefault());

    AppShell appShell(*services);
    wireAppArea(appShell, *services);
    // No mail has come in since the wiring, so the badge must take over the store's present count
    // and not wait for a change.
    EXPECT_EQ(appShell.badges().unreadEmails(), services->managers().emailStore().unreadCount());
}
