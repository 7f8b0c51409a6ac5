#pragma once

#include "models/RuntimeEnvironment.h"
#include "platform/JobTracker.h"
#include "runtimes/SystemDependencyChecker.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {
class AppState;
class InstallationTask;
class ModelContext;
class NotificationCenter;
} // namespace velmora

namespace velmora::runtimes::views {

class EnvironmentInstaller;

// What the first-run onboarding needs of the application, handed in by its composition root.
struct OnboardingServices {
    ModelContext& context;
    AppState& appState;
    NotificationCenter& notifications;
    SystemDependencyChecker& checker;
    EnvironmentInstaller& installer;
    // Records "onboardingCompleted" in the settings.
    std::function<void()> markCompleted;
    // Makes the first Ruby the one the shims run, once it is installed; none: left as it is.
    std::function<void(RuntimeEnvironment&)> activate = {};
};

// The pauses of the flow; tests shorten them.
struct OnboardingDelays {
    int grantMs = 1000;      // the permission request's busy state
    int afterGrantMs = 500;  // from granted to the dependency step
    int afterCheckMs = 1500; // from a clean check to the environment step
};

// The state and the step machine of the first-run onboarding: welcome, permissions, the build
// prerequisites, the first Ruby environment and the closing page. Main thread only. A delayed step
// change applies only while the flow still stands where it was scheduled, and the environment step
// reports "ready" when the installation says so, not after a pause.
class OnboardingViewModel : public QObject {
    Q_OBJECT
public:
    enum class Step { Welcome, Permissions, DependencyCheck, Environment, Complete };
    using CheckResult = SystemDependencyChecker::DependencyCheckResult;

    static QString environmentName() { return QStringLiteral("Ruby 3.4.4"); }
    static QString environmentVersion() { return QStringLiteral("3.4.4"); }

    explicit OnboardingViewModel(OnboardingServices services, OnboardingDelays delays = {},
                                 QObject* parent = nullptr);

    Step currentStep() const { return m_step; }
    bool isRequestingPermissions() const { return m_isRequestingPermissions; }
    bool permissionsGranted() const { return m_permissionsGranted; }
    bool isCheckingDependencies() const { return m_isCheckingDependencies; }
    const std::optional<CheckResult>& dependencyCheckResult() const { return m_checkResult; }
    bool isCreatingEnvironment() const { return m_isCreatingEnvironment; }
    bool environmentCreated() const { return m_environmentCreated; }
    // Why the first environment's installation failed, while it stands failed.
    std::optional<QString> installationError() const { return m_installationError; }
    RuntimeEnvironment* environment() const { return m_environment.data(); }
    // The first environment's running installation, whose steps the page shows.
    InstallationTask* installationTask() const;

    // The step changes behind the buttons; entering the dependency step runs its first check.
    void goTo(Step step);
    void requestPermissions();
    void checkDependencies();
    void installMissingDependencies();
    void createFirstEnvironment();
    void completeOnboarding();

signals:
    void changed();
    void stepChanged(Step step);

private:
    void setFlag(bool& flag, bool value);
    void startFirstEnvironment();
    RuntimeEnvironment* firstEnvironmentRecord();
    void creationFailed(const QString& error);
    void followInstallation();
    void checkFinished(const CheckResult& result);

    OnboardingServices m_services;
    OnboardingDelays m_delays;
    Step m_step = Step::Welcome;
    bool m_isRequestingPermissions = false;
    bool m_permissionsGranted = false;
    bool m_isCreatingEnvironment = false;
    bool m_environmentCreated = false;
    bool m_isCheckingDependencies = false;
    std::optional<CheckResult> m_checkResult;
    std::optional<QString> m_installationError;
    QPointer<RuntimeEnvironment> m_environment;
    // Moved on every step change and every check: a delayed step or a check result that was
    // overtaken since it was scheduled is dropped.
    JobTracker m_stepWaits; // a move to another step makes the pending automatic moves stale
    JobTracker m_checks;
};

} // namespace velmora::runtimes::views
