#include "runtimes/views/OnboardingViewModel.h"

#include "models/AppState.h"
#include "models/EnvironmentConfiguration.h"
#include "models/ModelContext.h"
#include "models/RuntimeEnvironment.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemLog.h"
#include "runtimes/views/AddEnvironmentViewModel.h"

#include <QTimer>

namespace velmora::runtimes::views {

OnboardingViewModel::OnboardingViewModel(OnboardingServices services, OnboardingDelays delays,
                                         QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_delays(delays) {}

void OnboardingViewModel::setFlag(bool& flag, bool value) {
    if (flag == value)
        return;
    flag = value;
    emit changed();
}

void OnboardingViewModel::goTo(Step step) {
    if (step == m_step)
        return;
    m_step = step;
    m_stepWaits.cancel();
    emit stepChanged(step);
    emit changed();
    // The dependency step checks when it comes up, unless it already holds a result or is checking.
    if (step == Step::DependencyCheck && !m_checkResult && !m_isCheckingDependencies)
        checkDependencies();
}

// Nothing privileged happens here: the page explains why administrator rights are asked for later,
// when an installation needs them.
void OnboardingViewModel::requestPermissions() {
    if (m_isRequestingPermissions || m_permissionsGranted)
        return;
    setFlag(m_isRequestingPermissions, true);
    const JobTracker::Ticket step = m_stepWaits.latest();
    QTimer::singleShot(m_delays.grantMs, this, [this, step] {
        m_permissionsGranted = true;
        m_isRequestingPermissions = false;
        emit changed();
        QTimer::singleShot(m_delays.afterGrantMs, this, [this, step] {
            if (step.isCurrent()) // the user has not moved on meanwhile
                goTo(Step::DependencyCheck);
        });
    });
}

void OnboardingViewModel::checkDependencies() {
    const JobTracker::Ticket check = m_checks.start();
    setFlag(m_isCheckingDependencies, true);
    m_services.checker.checkAsync(this, [this, check](const CheckResult& result) {
        if (check.isCurrent()) // a newer check is under way: its result counts
            checkFinished(result);
    });
}

void OnboardingViewModel::checkFinished(const CheckResult& result) {
    m_checkResult = result;
    m_isCheckingDependencies = false;
    emit changed();
    if (!result.missingDependencies.isEmpty())
        return;
    const JobTracker::Ticket step = m_stepWaits.latest(), check = m_checks.latest();
    QTimer::singleShot(m_delays.afterCheckMs, this, [this, step, check] {
        if (step.isCurrent() && check.isCurrent() && m_step == Step::DependencyCheck)
            goTo(Step::Environment);
    });
}

void OnboardingViewModel::installMissingDependencies() {
    if (!m_checkResult)
        return;
    const QList<SystemDependencyChecker::SystemDependency> missing = m_checkResult->missingDependencies;
    // apt-get runs on the checker's worker (it asks for the administrator's password and takes a
    // while); whatever the attempts return, a fresh check shows what is still missing.
    m_services.checker.installAsync(this, missing, [this](const QList<SystemDependencyChecker::SystemDependency>&) {
        checkDependencies();
    });
}

void OnboardingViewModel::createFirstEnvironment() {
    if (m_isCreatingEnvironment || m_environmentCreated)
        return;
    m_installationError.reset();
    setFlag(m_isCreatingEnvironment, true);
    QMetaObject::invokeMethod(
        this, [this] { startFirstEnvironment(); }, Qt::QueuedConnection);
}

// The record of an earlier attempt that did not get going (a failed save or start, or a failed
// installation) is tried again rather than joined by a second "Ruby 3.4.4".
RuntimeEnvironment* OnboardingViewModel::firstEnvironmentRecord() {
    if (m_environment) {
        m_environment->setInstallationStatus(InstallationStatus::Pending);
        m_environment->setInstallationError(std::nullopt);
        return m_environment;
    }
    auto* environment = new RuntimeEnvironment(environmentName(), RuntimeType::Ruby, environmentVersion());
    EnvironmentConfiguration configuration;
    configuration.ruby = RubyConfiguration{};
    environment->setConfiguration(configuration);
    environment->setInstallationStatus(InstallationStatus::Pending);
    m_services.context.insert(environment);
    m_environment = environment;
    connect(environment, &PersistentModel::changed, this, &OnboardingViewModel::followInstallation);
    return environment;
}

void OnboardingViewModel::startFirstEnvironment() {
    RuntimeEnvironment* environment = firstEnvironmentRecord();
    if (auto saved = m_services.context.save(); !saved)
        return creationFailed(saved.error().message);
    if (auto started = m_services.installer.startInstallation(*environment, m_services.context); !started)
        return creationFailed(started.error());
    emit changed(); // the page follows the installation's task from now on
    followInstallation(); // an installation that finished within the call
}

void OnboardingViewModel::creationFailed(const QString& error) {
    SystemLog::log(QStringLiteral("Failed to create Ruby environment: ") + error);
    QMetaObject::invokeMethod(
        this, [this] { setFlag(m_isCreatingEnvironment, false); }, Qt::QueuedConnection);
}

// "Ready" is the installation's own outcome: installed, or failed with its error shown.
void OnboardingViewModel::followInstallation() {
    if (!m_isCreatingEnvironment || !m_environment)
        return;
    switch (m_environment->installationStatus()) {
    case InstallationStatus::Installed:
        m_environmentCreated = true;
        m_isCreatingEnvironment = false;
        if (m_services.activate)
            m_services.activate(*m_environment);
        emit changed();
        return;
    case InstallationStatus::Failed:
        m_installationError =
            m_environment->installationError().value_or(QStringLiteral("Installation failed"));
        m_isCreatingEnvironment = false;
        emit changed();
        return;
    case InstallationStatus::Pending:
    case InstallationStatus::Installing:
    case InstallationStatus::Verifying:
        return;
    }
}

InstallationTask* OnboardingViewModel::installationTask() const {
    return m_environment && m_isCreatingEnvironment ? m_services.installer.activeTask(*m_environment) : nullptr;
}

void OnboardingViewModel::completeOnboarding() {
    if (m_services.markCompleted)
        m_services.markCompleted();
    m_services.appState.setIsFirstLaunch(false);
    m_services.notifications.post(QStringLiteral("onboardingCompleted"));
}

} // namespace velmora::runtimes::views
