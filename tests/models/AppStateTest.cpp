#include "models/AppState.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmora;

TEST(AppState, FirstLaunchIsDecidedOnceAndRemembered) {
    test::TempHome home;
    AppState first;
    EXPECT_TRUE(first.isFirstLaunch());
    EXPECT_TRUE(UserDefaults::standard().boolValue(QStringLiteral("alreadyLaunched")));
    EXPECT_EQ(first.selectedTab(), AppState::AppTab::Environments);
    EXPECT_EQ(first.selectedSite(), nullptr);
    EXPECT_FALSE(first.showingPreferences());
    EXPECT_FALSE(first.showingAbout());
    EXPECT_EQ(first.siteDetailInitialTab(), AppState::SiteDetailTab::Overview);

    AppState second;
    EXPECT_FALSE(second.isFirstLaunch());
}

TEST(AppState, CompletedOnboardingIsNotAFirstLaunch) {
    test::TempHome home;
    UserDefaults::standard().set(QStringLiteral("onboardingCompleted"), true);
    AppState state;
    EXPECT_FALSE(state.isFirstLaunch());
    EXPECT_TRUE(UserDefaults::standard().boolValue(QStringLiteral("alreadyLaunched")));
}

TEST(AppState, PropertiesSignalOnlyRealChanges) {
    test::TempHome home;
    AppState state;
    QSignalSpy spy(&state, &AppState::selectedTabChanged);
    state.setSelectedTab(AppState::AppTab::Sites);
    state.setSelectedTab(AppState::AppTab::Sites);
    EXPECT_EQ(spy.count(), 1);
}
