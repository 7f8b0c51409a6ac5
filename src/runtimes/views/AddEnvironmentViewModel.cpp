/*
 * Holds the answers given in a three-step wizard and turns them into a saved RuntimeEnvironment.
 * The setters store a value and emit changed(), the one signal from which a view reads the whole
 * state again. nextStep() drives the flow: leaving the runtime step loads the versions, leaving
 * the configuration step asks the installer whether the chosen version is present, and the last
 * step creates the record and hands it to the installer. Version lists and missing prerequisites
 * arrive later, in callbacks that write the same fields and emit changed() again.
 */
#include "runtimes/views/AddEnvironmentViewModel.h"

#include "models/ModelContext.h"
#include "models/RuntimeEnvironment.h"
#include "runtimes/EnvironmentFactory.h"
#include "runtimes/SystemDependencyChecker.h"

#include <QPointer>

namespace velmora::runtimes::views {

// The fallback stands in only while no type is chosen. Every type other than Ruby reads as
// Node.js, so a further RuntimeType needs its own branch here.
QString runtimeName(std::optional<RuntimeType> type, const QString& fallback) {
    if (!type)
        return fallback;
    return *type == RuntimeType::Ruby ? QStringLiteral("Ruby") : QStringLiteral("Node.js");
}

AddEnvironmentViewModel::AddEnvironmentViewModel(EnvironmentInstaller& installer, QObject* parent)
    : QObject(parent),
      m_installer(installer) {}

// An equal value returns before the signal, so a view that writes back what it was just told
// starts no further refresh; the setters below work the same way. The version and its list stay as
// they are until nextStep() loads the list of the new type.
void AddEnvironmentViewModel::setSelectedRuntimeType(std::optional<RuntimeType> type) {
    if (type == m_runtime)
        return;
    m_runtime = type;
    emit changed();
}
void AddEnvironmentViewModel::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}
void AddEnvironmentViewModel::setSelectedVersion(const QString& version) {
    if (version == m_version)
        return;
    m_version = version;
    emit changed();
}
void AddEnvironmentViewModel::setGemsetName(const QString& name) {
    if (name == m_gemset)
        return;
    m_gemset = name;
    emit changed();
}
void AddEnvironmentViewModel::setPackageManager(PackageManager manager) {
    if (manager == m_packageManager)
        return;
    m_packageManager = manager;
    emit changed();
}

void AddEnvironmentViewModel::setStep(Step step) {
    m_step = step;
    emit changed();
}

QString AddEnvironmentViewModel::stepTitle() const {
    switch (m_step) {
    case Step::SelectRuntime:
        return QStringLiteral("Choose Runtime");
    case Step::ConfigureEnvironment:
        return QStringLiteral("Configure ") + runtimeName(m_runtime, QStringLiteral("Environment"));
    case Step::Installation:
        break;
    }
    // With Ruby chosen this gives "Install Ruby", with nothing chosen "Install Runtime".
    return QStringLiteral("Install ") + runtimeName(m_runtime, QStringLiteral("Runtime"));
}

QString AddEnvironmentViewModel::primaryButtonTitle() const {
    if (m_step != Step::Installation)
        return QStringLiteral("Continue");
    return m_needsInstallation ? QStringLiteral("Install & Create") : QStringLiteral("Create Environment");
}

// The last step does not block: missing prerequisites are reported through installationError() and
// leave the button enabled.
bool AddEnvironmentViewModel::canProceed() const {
    switch (m_step) {
    case Step::SelectRuntime:
        return m_runtime.has_value();
    case Step::ConfigureEnvironment:
        return !m_name.isEmpty() && !m_version.isEmpty();
    case Step::Installation:
        break;
    }
    return true;
}

void AddEnvironmentViewModel::previousStep() {
    if (m_step == Step::Installation)
        setStep(Step::ConfigureEnvironment);
    else if (m_step == Step::ConfigureEnvironment)
        setStep(Step::SelectRuntime);
}

// The step being left decides the work. canProceed() is not consulted here, so the caller has to
// do that first; the wizard does it by disabling its button.
void AddEnvironmentViewModel::nextStep(ModelContext& context, const std::function<void()>& dismiss) {
    switch (m_step) {
    case Step::SelectRuntime:
        // The page opens at once and the version list fills in when the fetch replies.
        setStep(Step::ConfigureEnvironment);
        updateAvailableManagers();
        return;
    case Step::ConfigureEnvironment:
        // Checked before the step changes, so that the installation page first appears with
        // m_needsInstallation already settled for the chosen version.
        checkInstallationNeeded();
        setStep(Step::Installation);
        return;
    case Step::Installation:
        createAndInstall(context, dismiss);
        return;
    }
}

void AddEnvironmentViewModel::updateAvailableManagers() {
    if (!m_runtime)
        return;
    m_managers = {VersionManager::Velmora}; // the one manager serves both runtimes
    emit changed();
    loadAvailableVersions();
}

// A list that arrives after another runtime was chosen (and loaded) is dropped.
void AddEnvironmentViewModel::loadAvailableVersions() {
    if (!m_runtime)
        return;
    const JobTracker::Ticket fetch = m_versionFetches.start();
    m_installer.fetchVersions(*m_runtime, this, [this, fetch](const QStringList& versions) {
        if (fetch.isStale())
            return;
        m_versions = versions;
        // A version that the new list also offers is kept, otherwise the first one is taken.
        // Holding "3.3.0" when the list is "22.1", "20.5" selects "22.1". An empty list clears the
        // version, which canProceed() then refuses.
        if (!m_versions.contains(m_version))
            m_version = m_versions.isEmpty() ? QString() : m_versions.first();
        emit changed();
    });
}

void AddEnvironmentViewModel::checkInstallationNeeded() {
    if (!m_runtime)
        return;
    m_needsInstallation = !m_installer.isVersionInstalled(*m_runtime, m_version);
    emit changed();
    // Build prerequisites matter only when a Ruby is about to be installed; Node.js and versions
    // already present end here.
    if (*m_runtime != RuntimeType::Ruby || !m_needsInstallation)
        return;
    m_installer.checkPrerequisites(this, [this](const QStringList& missing) {
        if (missing.isEmpty())
            return;
        m_error = QStringLiteral("Missing system dependencies: ") + missing.join(QStringLiteral(", ")) +
                  QStringLiteral(". Please install ") +
                  SystemDependencyChecker::displayName(SystemDependencyChecker::SystemDependency::XcodeCommandLineTools) +
                  QStringLiteral(" first.");
        emit changed();
    });
}

// Needs a chosen runtime, which the assertion checks in debug builds only; createAndInstall()
// returns early without one.
RuntimeEnvironment* AddEnvironmentViewModel::createEnvironment(ModelContext& context) {
    Q_ASSERT_X(m_runtime, "createEnvironment", "Runtime type must be selected");
    RuntimeEnvironment* environment = nullptr;
    if (*m_runtime == RuntimeType::NodeJs) {
        environment = EnvironmentFactory::createNodeEnvironment(m_name, m_version, m_packageManager, std::nullopt);
    } else {
        environment = new RuntimeEnvironment(m_name, RuntimeType::Ruby, m_version);
        EnvironmentConfiguration configuration;
        configuration.ruby = RubyConfiguration{};
        // An empty field means no gemset was asked for, so gemsetName keeps its default.
        if (!m_gemset.isEmpty())
            configuration.ruby->gemsetName = m_gemset;
        environment->setConfiguration(configuration);
        environment->setInstallationStatus(InstallationStatus::Pending);
    }
    context.insert(environment);
    (void)context.save(); // a failed save leaves the record inserted; the next save writes it
    return environment;
}

// The record is created first because both installer calls work on it. A start that fails is noted
// on the environment itself, not in m_error, and dismiss still runs, so the wizard closes either
// way.
void AddEnvironmentViewModel::createAndInstall(ModelContext& context, const std::function<void()>& dismiss) {
    if (!m_runtime)
        return;
    RuntimeEnvironment* environment = createEnvironment(context);
    if (!m_needsInstallation) {
        m_installer.markInstalled(*environment, context);
    } else if (auto started = m_installer.startInstallation(*environment, context); !started) {
        environment->setInstallationStatus(InstallationStatus::Failed);
        environment->setInstallationError(started.error());
        (void)context.save();
    }
    if (dismiss)
        dismiss();
}

} // namespace velmora::runtimes::views
