/*
 * Drives the whole application through its accessibility tree, from the first onboarding page to a
 * site that runs and is stopped again. The services are opened over a temporary home and the areas
 * are wired onto one shell, with two replacements: the sites area gets a Caddy and a site manager
 * on loopback ports, and the onboarding gets a fake installer. Controls are found by role and name
 * and acted on through accessible actions, apart from two key presses in the Ruby picker. Each
 * stage needs the state left by the one before it, so the steps cannot be reordered.
 */
#include "TestAppServices.h"
#include "support/NoopStartupServices.h"

#include "../runtimes/views/FakeEnvironmentInstaller.h"
#include "app/AppLifecycle.h"
#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "app/update/UpdaterService.h"
#include "app/views/AppWindows.h"
#include "app/views/AppWiring.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "runtimes/SystemDependencyChecker.h"
#include "runtimes/views/OnboardingView.h"
#include "serving/CaddyManager.h"
#include "serving/ServingTestSupport.h"
#include "sites/lifecycle/SiteManager.h"
#include "sites/views/AccessibleTree.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace velmora;
using namespace Qt::StringLiterals;
using velmora::test::act;
using velmora::test::findAccessible;
using velmora::test::waitUntil;

namespace {

// Caddy on free loopback ports instead of 80 and 443, and the site manager over it; everything else
// is the application's own.
struct LoopbackServing {
    // The executor, hosts, site runner and certificates are borrowed from the application's
    // services, which therefore have to outlive this struct.
    explicit LoopbackServing(test::TempHome& home, AppServices& services)
        : caddy(test::servingPaths(home), serving::ServingSettings{}, services.managers().executor(),
                services.managers().hosts())
        , sites(caddy, services.siteRunner(), services.managers().hosts(),
                services.managers().certificates()) {}
    // Declared before the site manager, which is constructed with a reference to it; swapping the
    // two members would hand over an object that is not built yet.
    serving::CaddyManager caddy;
    sites::SiteManager sites;
};

sites::views::SitesAreaServices overServing(const sites::views::SitesAreaServices& s,
                                            LoopbackServing& serving) {
    // The fields are filled by position, so this list has to follow the declaration order of
    // SitesAreaServices. Only the site manager and Caddy come from the loopback pair; the rest is
    // passed through from the application.
    return {s.context, s.appState,    s.runner,        s.logStreams,   s.workspace,      s.executor,
            s.paths,   s.installRoot, serving.sites,   serving.caddy,  s.certificates,   s.settings,
            s.opener,  s.hatchbox,    s.configManager, s.cloneManager, s.railsGenerator, s.debugInput};
}

const QString kPressJourney = QAccessibleActionInterface::pressAction();

// Presses the named button of the tree once it is there and enabled.
void pressWhenReady(QAccessibleInterface* root, const QString& name) {
    // Looked up afresh on each poll, since the page that holds the button may not be built yet
    // when the wait starts. The last pointer found is the one pressed.
    QAccessibleInterface* button = nullptr;
    // A failed ASSERT returns from this helper only, so the calling test goes on with its next
    // line. The button's name is printed to show which step was missed.
    ASSERT_TRUE(waitUntil([&] {
        button = findAccessible(root, QAccessible::Button, name);
        return button && !button->state().disabled;
    })) << name.toStdString();
    act(button, kPressJourney);
}

} // namespace

// A new user with a screen reader alone: through the onboarding (Ruby installed by the fake
// installer), into the sites list, adds a project folder as a site, starts it (its Procfile's
// process and Caddy run for real), opens its page and goes back to the list with "Manage Sites".
TEST(AccessibleJourney, FromTheOnboardingToARunningSiteAndBackToTheList) {
    // Declared first and so destroyed last: the services, the loopback serving and the shell below
    // all work in or over this folder.
    test::TempHome home;
    auto services = test::openTestServices(home);
    ASSERT_TRUE(services);
    LoopbackServing serving(home, *services);
    AppShell shell(*services);
    wireAppArea(shell, *services);
    sites::views::wireSitesArea(shell.screens(), shell.siteTabs(),
                                overServing(sitesAreaServices(*services), serving));
    runtimes::wireRuntimesArea(shell.screens(), runtimesAreaServices(*services));
    wireSettingsArea(shell.screens(), settingsAreaServices(*services));
    git::views::wireGitArea(shell.siteTabs(), gitAreaServices(*services));
    deploy::views::wireDeployArea(shell.siteTabs(), deployAreaServices(*services));
    rails::views::wireRailsArea(shell.siteTabs(), railsAreaServices(*services));
    packages::views::wirePackagesArea(shell.siteTabs(), packagesAreaServices(*services));

    // The onboarding as the runtimes area makes it, over an installer that does not download.
    test::FakeInstaller installer;
    runtimes::SystemDependencyChecker checker(services->managers().executor());
    ShellSettings& settings = services->shellSettings();
    // Set after the areas are wired, so this factory is the one in place when the windows start.
    // It captures the installer, the checker and the settings by reference; they are declared
    // before the windows and so outlive the view.
    shell.screens().onboardingView = [&](QWidget* parent) -> QWidget* {
        return new runtimes::views::OnboardingView({services->modelContext(), services->appState(),
                                                    services->notificationCenter(), checker, installer,
                                                    [&settings] { settings.setOnboardingCompleted(true); }},
                                                   runtimes::views::OnboardingDelays{50, 50, 50}, parent);
    };
    NoopStartupServices noop;
    NoopCaddyService noCaddy;
    AppLifecycle lifecycle(StartupServices{noop, noop, noop, noop, noCaddy, noop, services->updater()},
                           settings, services->modelContext());
    ShellContext context{
        services->modelContext(), services->appState(), settings,       services->notificationCenter(),
        services->workspace(),    services->updater(),  shell.badges(), shell.screens()};
    AppWindows windows(*qApp, context, lifecycle, AppWindows::Options{});
    windows.start();
    ASSERT_TRUE(windows.onboardingWindow());
    QAccessibleInterface* onboarding = QAccessible::queryAccessibleInterface(windows.onboardingWindow());
    pressWhenReady(onboarding, u"Get Started"_s);
    pressWhenReady(onboarding, u"Skip for Now"_s);
    pressWhenReady(onboarding, u"Install Ruby 3.4.4"_s);
    // The installer has a current environment only once the button press has reached it. From here
    // the test plays the installer's part: it makes the bin folder first, then reports Installed,
    // so the folder exists by the time the status is announced.
    ASSERT_TRUE(waitUntil([&] { return installer.current != nullptr; }));
    QDir().mkpath(*installer.current->binPath(services->runtimeInstallRoot())); // what the install leaves
    installer.finish(InstallationStatus::Installed);
    pressWhenReady(onboarding, u"Continue"_s);
    pressWhenReady(onboarding, u"Start Using Velmora"_s);
    ASSERT_TRUE(waitUntil([&] { return windows.mainWindow() && windows.mainWindow()->isVisible(); }));

    QAccessibleInterface* main = QAccessible::queryAccessibleInterface(windows.mainWindow());
    // Sidebar entries are tree items and are chosen with the toggle action, unlike the buttons,
    // which take the press action.
    act(findAccessible(main, QAccessible::TreeItem, u"Manage Sites"_s),
        QAccessibleActionInterface::toggleAction());
    ASSERT_EQ(services->appState().selectedTab(), AppState::AppTab::Sites);

    // A project folder with a Procfile, added as a site through the wizard.
    const QString project = home.file(u"code/blog"_s);
    // The process sleeps far longer than the waits below, so the site does not end by itself while
    // the test looks at it.
    test::writeFile(project + u"/Procfile"_s, "web: sleep 1000\n");
    act(findAccessible(main, QAccessible::Button, u"Add Site"_s), kPressJourney);
    QAccessibleInterface* wizard = nullptr;
    // The wizard is searched for in the whole application because it is a dialog of its own, not a
    // part of the main window's tree. The lambda both stores the pointer and tests it.
    ASSERT_TRUE(
        waitUntil([&] { return (wizard = test::findInApplication(QAccessible::Dialog, u"Add Site"_s)); }));
    act(findAccessible(wizard, QAccessible::Button, u"Link existing project"_s), kPressJourney);
    act(findAccessible(wizard, QAccessible::Button, u"Next"_s), kPressJourney);
    // The answer has to be set before the press, because the press is what opens the file dialog.
    ui::FileDialog::setNextFileName(project);
    act(findAccessible(wizard, QAccessible::Button, u"Choose project folder"_s), kPressJourney);
    // Nothing types the name: the wizard takes it from the chosen folder, so code/blog gives
    // "blog".
    ASSERT_TRUE(waitUntil([&] {
        QAccessibleInterface* name = findAccessible(wizard, QAccessible::EditableText, u"Project Name"_s);
        return name && name->text(QAccessible::Value) == u"blog"_s;
    }));
    // The Ruby picker, read by its label, chosen by keyboard in its open list.
    QAccessibleInterface* ruby = findAccessible(wizard, QAccessible::ComboBox, u"Ruby Environment"_s);
    ASSERT_NE(ruby, nullptr);
    EXPECT_EQ(ruby->text(QAccessible::Value), u"Select Ruby Environment"_s);
    act(ruby, QAccessibleActionInterface::showMenuAction());
    // The keys below go to whichever widget has the focus, so the list must be open first. Down
    // and Return then pick the Ruby that the onboarding installed.
    ASSERT_TRUE(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(ruby->text(QAccessible::Value), u"Ruby 3.4.4"_s);
    pressWhenReady(wizard, u"Create Site"_s);
    QAccessibleInterface* list = nullptr;
    QAccessibleInterface* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        list = findAccessible(main, QAccessible::List, u"Sites"_s);
        return (row = findAccessible(list, QAccessible::ListItem, u"blog"_s)) != nullptr;
    }));
    // The new site has to be in the loopback manager, which shows that the wizard worked over the
    // replaced services. The pointer is kept to compare with the selected site later.
    ASSERT_EQ(serving.sites.sites().size(), 1);
    ProjectSite* site = serving.sites.sites().first();

    // Start it from its row: Caddy and the Procfile's process run.
    act(row, u"Start"_s);
    // Real processes are started here, hence the longer limit; on a timeout the raw status is
    // printed.
    ASSERT_TRUE(waitUntil([&] { return site->isRunning(); }, std::chrono::seconds(30)))
        << site->statusRawValue();
    EXPECT_TRUE(serving.caddy.isRunning());
    // The row's text is waited for separately, as it may follow the site's status with a delay.
    ASSERT_TRUE(waitUntil([&] { return row->text(QAccessible::Description) == u"RUNNING"_s; }));

    // Its page, then back to the list through the sidebar.
    act(row, u"View Site"_s);
    EXPECT_EQ(services->appState().selectedTab(), AppState::AppTab::SiteDetail);
    EXPECT_EQ(services->appState().selectedSite(), site);
    // The list leaves the tree while the site's page shows, so the list and the row are looked up
    // again after the return instead of reusing the old pointers.
    EXPECT_EQ(findAccessible(main, QAccessible::List, u"Sites"_s), nullptr);
    ASSERT_NE(findAccessible(main, QAccessible::ButtonMenu, u"Site Actions"_s), nullptr);
    act(findAccessible(main, QAccessible::TreeItem, u"Manage Sites"_s),
        QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(services->appState().selectedTab(), AppState::AppTab::Sites);
    list = findAccessible(main, QAccessible::List, u"Sites"_s);
    row = findAccessible(list, QAccessible::ListItem, u"blog"_s);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(QAccessible::Description), u"RUNNING"_s);

    // Stopped again from the row; the last site's stop also stops Caddy.
    act(row, u"Stop"_s);
    ASSERT_TRUE(waitUntil([&] { return site->status() == SiteStatus::Stopped; }, std::chrono::seconds(30)));
    // Caddy may go down only after the site already reads Stopped, so its end gets a wait of its
    // own.
    EXPECT_TRUE(waitUntil([&] { return !serving.caddy.isRunning(); }, std::chrono::seconds(15)));
}
