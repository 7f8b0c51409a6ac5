/*
 * Checks that AppState's first-launch answer rests on flags in the user defaults, not on the
 * object, and that its tab property signals only real changes. Two states share one TempHome's
 * defaults, which is how the first check reaches the second.
 */
#include "models/AppState.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmora;

TEST(AppState, FirstLaunchIsDecidedOnceAndRemembered) {
    test::TempHome home;
    AppState first;
    // Making the state reads and writes no settings; the application runs the check.
    EXPECT_FALSE(home.defaults().contains(QStringLiteral("alreadyLaunched")));
    first.checkFirstLaunch(home.defaults());
    EXPECT_TRUE(first.isFirstLaunch());
    EXPECT_TRUE(home.defaults().boolValue(QStringLiteral("alreadyLaunched")));

    AppState second;
    second.checkFirstLaunch(home.defaults());
    EXPECT_FALSE(second.isFirstLaunch());
}

TEST(AppState, CompletedOnboardingIsNotAFirstLaunch) {
    test::TempHome home;
    // This flag alone rules out a first launch, though alreadyLaunched is still unset; the check
    // then writes alreadyLaunched as well.
    home.defaults().set(QStringLiteral("onboardingCompleted"), true);
    AppState state;
    state.checkFirstLaunch(home.defaults());
    EXPECT_FALSE(state.isFirstLaunch());
    EXPECT_TRUE(home.defaults().boolValue(QStringLiteral("alreadyLaunched")));
}

TEST(AppState, PropertiesSignalOnlyRealChanges) {
    test::TempHome home;
    AppState state;
    QSignalSpy spy(&state, &AppState::selectedTabChanged);
    state.setSelectedTab(AppState::AppTab::Sites);
    state.setSelectedTab(AppState::AppTab::Sites);
    EXPECT_EQ(spy.count(), 1);
}
