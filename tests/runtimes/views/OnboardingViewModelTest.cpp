#include "OnboardingFixture.h"

#include "models/EnvironmentConfiguration.h"
#include "platform/Sqlite.h"
#include "platform/SystemLog.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace velmora;
using namespace velmora::runtimes::views;
using Step = OnboardingViewModel::Step;
using Dependency = runtimes::SystemDependencyChecker::SystemDependency;

namespace {

class OnboardingViewModelTest : public ::testing::Test {
protected:
    explicit OnboardingViewModelTest(bool missing = false)
        : f(missing)
        , model(f.services(), test::OnboardingFixture::delays) {}

    // Waits for the running prerequisite check to report.
    void waitForCheck() {
        ASSERT_TRUE(test::waitUntil([&] { return !model.isCheckingDependencies(); }));
    }
    void toEnvironmentStep() {
        model.goTo(Step::Permissions);
        model.goTo(Step::DependencyCheck);
        waitForCheck();
        ASSERT_TRUE(test::waitUntil([&] { return model.currentStep() == Step::Environment; }));
    }
    // Runs the event loop until a timer of `ms` started now has fired: by then, every step change
    // that the model scheduled earlier for the same time or less has come.
    void waitPast(int ms) {
        bool over = false;
        QTimer::singleShot(ms, &f.receiver, [&over] { over = true; });
        ASSERT_TRUE(test::waitUntil([&over] { return over; }));
    }

    test::OnboardingFixture f;
    OnboardingViewModel model;
};

class OnboardingWithMissingTools : public OnboardingViewModelTest {
protected:
    OnboardingWithMissingTools()
        : OnboardingViewModelTest(true) {}
};

TEST_F(OnboardingViewModelTest, AFreshFlowStartsAtTheWelcomeWithNothingDone) {
    EXPECT_EQ(model.currentStep(), Step::Welcome);
    EXPECT_FALSE(model.isRequestingPermissions());
    EXPECT_FALSE(model.permissionsGranted());
    EXPECT_FALSE(model.isCheckingDependencies());
    EXPECT_FALSE(model.dependencyCheckResult().has_value());
    EXPECT_FALSE(model.isCreatingEnvironment());
    EXPECT_FALSE(model.environmentCreated());
}

TEST_F(OnboardingViewModelTest, GrantingIsBusyThenGrantedThenMovesOnAndChecksOnce) {
    LogCapture log;
    model.goTo(Step::Permissions);
    model.requestPermissions();
    EXPECT_TRUE(model.isRequestingPermissions());
    model.requestPermissions(); // the button is disabled while busy; a second call changes nothing
    // What the flow shows at each change, seen as it happens rather than at the next look, which
    // a busy machine may delay past the pauses.
    std::optional<Step> stepAtGrant, stepAtCheckResult;
    bool checkingOnArrival = false;
    QObject::connect(&model, &OnboardingViewModel::changed, &f.receiver, [&] {
        if (model.permissionsGranted() && !stepAtGrant)
            stepAtGrant = model.currentStep();
        if (model.currentStep() == Step::DependencyCheck && model.isCheckingDependencies())
            checkingOnArrival = true;
        if (model.dependencyCheckResult() && !model.isCheckingDependencies() && !stepAtCheckResult)
            stepAtCheckResult = model.currentStep();
    });
    ASSERT_TRUE(test::waitUntil([&] { return model.permissionsGranted(); }));
    EXPECT_FALSE(model.isRequestingPermissions());
    EXPECT_EQ(stepAtGrant, Step::Permissions); // the short pause before the next step
    ASSERT_TRUE(test::waitUntil([&] { return model.currentStep() == Step::Environment; }));
    EXPECT_TRUE(checkingOnArrival); // coming up starts the check
    ASSERT_TRUE(model.dependencyCheckResult().has_value());
    EXPECT_TRUE(model.dependencyCheckResult()->missingDependencies.isEmpty());
    EXPECT_EQ(stepAtCheckResult, Step::DependencyCheck); // shown for a moment, then the environment step
    EXPECT_EQ(log.lines().filter(QStringLiteral("Dependency check complete")).size(), 1);
}

TEST_F(OnboardingWithMissingTools, MissingToolsStayUntilContinueAndAGrantPendingMeanwhileDoesNotPullBack) {
    model.goTo(Step::Permissions);
    model.requestPermissions();
    model.goTo(Step::DependencyCheck); // "Skip for Now" while the grant is pending
    waitForCheck();
    EXPECT_EQ(model.dependencyCheckResult()->missingDependencies,
              (QList<Dependency>{Dependency::XcodeCommandLineTools, Dependency::Homebrew}));
    model.goTo(Step::Environment); // "Continue Anyway"
    ASSERT_TRUE(test::waitUntil([&] { return model.permissionsGranted(); }));
    // The pause after the grant runs out before this one, started later for the same time.
    bool pauseOver = false;
    QTimer::singleShot(test::OnboardingFixture::delays.afterGrantMs, &f.receiver, [&] { pauseOver = true; });
    ASSERT_TRUE(test::waitUntil([&] { return pauseOver; }));
    EXPECT_EQ(model.currentStep(), Step::Environment);
}

TEST_F(OnboardingWithMissingTools, InstallingMissingToolsPointsTheUserAtThemAndChecksAgain) {
    model.installMissingDependencies(); // nothing checked yet: nothing to do
    ASSERT_TRUE(test::deliverPostedEvents());
    EXPECT_TRUE(f.opened.isEmpty());
    EXPECT_FALSE(model.isCheckingDependencies());

    model.goTo(Step::DependencyCheck);
    waitForCheck();
    // The check that follows may start and end between two looks: its start is seen as it happens.
    bool checkedAgain = false;
    bool resultKept = false;
    QObject::connect(&model, &OnboardingViewModel::changed, &f.receiver, [&] {
        if (model.isCheckingDependencies() && !checkedAgain) {
            checkedAgain = true;
            resultKept = model.dependencyCheckResult().has_value(); // the earlier result stays until replaced
        }
    });
    model.installMissingDependencies();
    ASSERT_TRUE(test::waitUntil([&] { return checkedAgain && !model.isCheckingDependencies(); }));
    EXPECT_EQ(f.opened, QList<QUrl>{QUrl(QStringLiteral("https://brew.sh"))});
    EXPECT_TRUE(resultKept);
    EXPECT_EQ(model.dependencyCheckResult()->missingDependencies.size(), 2);
    // A clean check would move on after its pause; this one stays past that pause.
    waitPast(test::OnboardingFixture::delays.afterCheckMs);
    EXPECT_EQ(model.currentStep(), Step::DependencyCheck);
}

TEST_F(OnboardingViewModelTest, TheFirstEnvironmentIsReadyWhenItsInstallationSaysSo) {
    toEnvironmentStep();
    model.createFirstEnvironment();
    EXPECT_TRUE(model.isCreatingEnvironment());
    ASSERT_TRUE(test::waitUntil([&] { return f.installer.starts == 1; }));
    const QList<RuntimeEnvironment*> stored = f.environments();
    ASSERT_EQ(stored.size(), 1);
    RuntimeEnvironment& environment = *stored.first();
    EXPECT_EQ(environment.name(), QStringLiteral("Ruby 3.4.4"));
    EXPECT_EQ(environment.runtimeType(), RuntimeType::Ruby);
    EXPECT_EQ(environment.version(), QStringLiteral("3.4.4"));
    EXPECT_FALSE(environment.projectPath().has_value());
    EXPECT_TRUE(environment.configuration().ruby.has_value());
    EXPECT_FALSE(environment.configuration().ruby->gemsetName.has_value());
    EXPECT_FALSE(environment.configuration().nodejs.has_value());
    EXPECT_FALSE(environment.hasChanges());

    // However long the installation takes, the step waits for it: past every pause of the flow.
    waitPast(std::max({test::OnboardingFixture::delays.grantMs, test::OnboardingFixture::delays.afterGrantMs,
                       test::OnboardingFixture::delays.afterCheckMs}));
    EXPECT_TRUE(model.isCreatingEnvironment());
    EXPECT_FALSE(model.environmentCreated());
    f.installer.finish(InstallationStatus::Verifying);
    EXPECT_FALSE(model.environmentCreated());
    f.installer.finish(InstallationStatus::Installed);
    EXPECT_TRUE(model.environmentCreated());
    EXPECT_FALSE(model.isCreatingEnvironment());
    model.createFirstEnvironment(); // the button is gone once ready
    ASSERT_TRUE(test::deliverPostedEvents());
    EXPECT_EQ(f.installer.starts, 1);
}

TEST_F(OnboardingViewModelTest, AFailedInstallationShowsItsErrorAndARetryReusesTheRecord) {
    toEnvironmentStep();
    model.createFirstEnvironment();
    ASSERT_TRUE(test::waitUntil([&] { return f.installer.starts == 1; }));
    f.installer.finish(InstallationStatus::Failed, QStringLiteral("ruby-install exited with status 1"));
    EXPECT_FALSE(model.isCreatingEnvironment());
    EXPECT_FALSE(model.environmentCreated());
    EXPECT_EQ(model.installationError(), std::optional(QStringLiteral("ruby-install exited with status 1")));

    model.createFirstEnvironment();
    EXPECT_FALSE(model.installationError().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return f.installer.starts == 2; }));
    EXPECT_EQ(f.environments().size(), 1);
    EXPECT_FALSE(f.environments().first()->installationError().has_value());
    f.installer.finish(InstallationStatus::Installed);
    EXPECT_TRUE(model.environmentCreated());
}

TEST_F(OnboardingViewModelTest, AStoreThatCannotSaveOrAStartThatFailsIsLoggedAndLeavesTheStepIdle) {
    toEnvironmentStep();
    LogCapture log;
    {
        auto db = SqliteDatabase::open(f.home.paths().storePath());
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.value()
                        .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON runtime_environments "
                                             "BEGIN SELECT RAISE(ABORT, 'injected fault'); END"))
                        .ok());
    }
    model.createFirstEnvironment();
    ASSERT_TRUE(test::waitUntil([&] { return !model.isCreatingEnvironment(); }));
    EXPECT_TRUE(log.containsPart(QStringLiteral("Failed to create Ruby environment: ")));
    EXPECT_EQ(f.installer.starts, 0);
    EXPECT_FALSE(model.environmentCreated());

    // With the store writable again a second press saves the same record; a refused start is logged.
    {
        auto db = SqliteDatabase::open(f.home.paths().storePath());
        ASSERT_TRUE(db.value().exec(QStringLiteral("DROP TRIGGER refuse")).ok());
    }
    log.clear();
    f.installer.startError = QStringLiteral("disk full");
    model.createFirstEnvironment();
    ASSERT_TRUE(test::waitUntil([&] { return f.installer.starts == 1 && !model.isCreatingEnvironment(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to create Ruby environment: disk full")));
    ASSERT_TRUE(model.environment());
    EXPECT_FALSE(model.environment()->hasChanges());
    EXPECT_EQ(f.environments().size(), 1);
}

TEST_F(OnboardingViewModelTest, CompletingSetsTheFlagClearsFirstLaunchAndPostsOnce) {
    f.appState.setIsFirstLaunch(true);
    model.goTo(Step::Complete);
    model.completeOnboarding();
    EXPECT_TRUE(f.home.defaults().boolValue(simplifiedkeys::onboardingCompleted));
    EXPECT_FALSE(f.appState.isFirstLaunch());
    EXPECT_EQ(f.completedNotifications, 1);
}

} // namespace
