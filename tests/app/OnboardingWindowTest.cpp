/*
 * Runs the onboarding view inside the application's own windows, from a first launch through to
 * the main window. The shell's screen factory is replaced, so the test keeps a pointer to the view
 * it builds and can click its buttons by name. Each click first waits for its button to exist and
 * be enabled, because a step may appear only after a delay or a check. The completed flag, the
 * first-launch state and the windows are compared before and after the last button.
 */
#include "ShellFixture.h"

#include "../runtimes/views/FakeEnvironmentInstaller.h"
#include "app/views/AppWindows.h"
#include "runtimes/views/OnboardingView.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using namespace velmora::runtimes::views;

namespace {

struct NoMigration : SettingsMigration {
    void migrateIfNeeded() override {}
};

// The real onboarding in the application's windows: a fresh home goes through it and ends in the
// main window with "onboardingCompleted" set.
TEST(OnboardingWindow, AFreshHomeGoesThroughTheOnboardingToTheMainWindow) {
    test::ShellFixture f;
    NoMigration migration;
    test::FakeInstaller installer;
    runtimes::SystemDependencyChecker checker(f.home.executor());
    AppLifecycle lifecycle(StartupServices{migration, f.noop, f.noop, f.noop, f.caddy, f.noop, f.updater},
                           f.settings, f.context());
    AppWindows::Options options;
    OnboardingView* view = nullptr;
    // Has to be set before start(), since the view is expected right after it. The lambda captures
    // locals by reference; they are declared before windows and so outlive it.
    f.shell.screens.onboardingView = [&](QWidget* parent) {
        view = new OnboardingView(OnboardingServices{f.context(), f.appState, f.notifications, checker,
                                                     installer,
                                                     [&f] { f.settings.setOnboardingCompleted(true); }},
                                  OnboardingDelays{50, 50, 50}, parent);
        return view;
    };
    f.appState.setIsFirstLaunch(true);
    AppWindows windows(*qApp, f.shell, lifecycle, options);
    windows.start();
    ASSERT_TRUE(view);
    ASSERT_TRUE(windows.onboardingWindow());
    EXPECT_FALSE(windows.mainWindow());
    EXPECT_EQ(windows.onboardingWindow()->size(), QSize(600, 500));

    // The button is looked up by name on every poll and again for the click, so no pointer is kept
    // from one step to the next. A failed ASSERT inside a lambda returns from the lambda alone,
    // not from the test.
    auto press = [&](const QString& name) {
        ASSERT_TRUE(test::waitUntil([&] { return view->button(name) && view->button(name)->isEnabled(); }))
            << name.toStdString();
        QTest::mouseClick(view->button(name), Qt::LeftButton);
    };
    press(QStringLiteral("Get Started"));
    press(QStringLiteral("Skip for Now"));
    press(QStringLiteral("Skip")); // this machine has the tool chain: the check moves on by itself
    // Skipping the steps does not count as finishing: the flag changes only through the callback
    // given to the view, which has not run yet.
    EXPECT_FALSE(f.settings.onboardingCompleted());
    press(QStringLiteral("Start Using Velmora"));
    EXPECT_TRUE(f.settings.onboardingCompleted());
    EXPECT_FALSE(f.appState.isFirstLaunch());
    // The switch may finish after the click returns. The old window may be gone or merely hidden,
    // so both are accepted.
    ASSERT_TRUE(test::waitUntil([&] {
        return windows.mainWindow() &&
               (!windows.onboardingWindow() || !windows.onboardingWindow()->isVisible());
    }));
    EXPECT_TRUE(windows.mainWindow()->isVisible());
    EXPECT_EQ(windows.mainWindow()->size(), QSize(1200, 800));
    // Both optional steps were skipped, so no installation may have begun.
    EXPECT_EQ(installer.starts, 0);
}

} // namespace
