#pragma once

#include "models/RuntimeEnums.h"
#include "platform/JobTracker.h"
#include "platform/Result.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora {
class InstallationTask;
class ModelContext;
class RuntimeEnvironment;
} // namespace velmora

namespace velmora::runtimes::views {

// What the add-environment wizard needs of the runtime installation.
class EnvironmentInstaller {
public:
    virtual ~EnvironmentInstaller() = default;
    // The installable versions of a runtime in catalogue order, delivered on the receiver's thread.
    virtual void fetchVersions(RuntimeType type, QObject* receiver, std::function<void(QStringList)> done) = 0;
    virtual bool isVersionInstalled(RuntimeType type, const QString& version) = 0;
    // The display names of the missing build prerequisites of Ruby, delivered on the receiver's thread.
    virtual void checkPrerequisites(QObject* receiver, std::function<void(QStringList)> done) = 0;
    virtual Result<void, QString> startInstallation(RuntimeEnvironment& environment, ModelContext& context) = 0;
    virtual void markInstalled(RuntimeEnvironment& environment, ModelContext& context) = 0;
    // The running installation's task, whose steps a screen can follow; null when none runs.
    virtual InstallationTask* activeTask(const RuntimeEnvironment&) { return nullptr; }
};

// The wizard's state: the chosen runtime, name, version, gemset or package manager, the versions
// on offer, whether the version must be installed, and the three steps.
class AddEnvironmentViewModel : public QObject {
    Q_OBJECT
public:
    enum class Step { SelectRuntime, ConfigureEnvironment, Installation };

    explicit AddEnvironmentViewModel(EnvironmentInstaller& installer, QObject* parent = nullptr);

    Step currentStep() const { return m_step; }
    std::optional<RuntimeType> selectedRuntimeType() const { return m_runtime; }
    void setSelectedRuntimeType(std::optional<RuntimeType> type);
    QString name() const { return m_name; }
    void setName(const QString& name);
    QString selectedVersion() const { return m_version; }
    void setSelectedVersion(const QString& version);
    QStringList availableVersions() const { return m_versions; }
    QList<VersionManager> availableManagers() const { return m_managers; }
    QString gemsetName() const { return m_gemset; }
    void setGemsetName(const QString& name);
    PackageManager packageManager() const { return m_packageManager; }
    void setPackageManager(PackageManager manager);
    std::optional<QString> installationError() const { return m_error; }
    bool needsInstallation() const { return m_needsInstallation; }

    QString stepTitle() const;
    QString primaryButtonTitle() const;
    bool canProceed() const;

    void previousStep();
    // The primary button: the next step, or at the last one the environment created and `dismiss`
    // called once it is saved (and its installation handed over).
    void nextStep(ModelContext& context, const std::function<void()>& dismiss);
    void updateAvailableManagers();
    void loadAvailableVersions();
    void checkInstallationNeeded();
    void createAndInstall(ModelContext& context, const std::function<void()>& dismiss);
    RuntimeEnvironment* createEnvironment(ModelContext& context);

signals:
    void changed();

private:
    void setStep(Step step);

    EnvironmentInstaller& m_installer;
    Step m_step = Step::SelectRuntime;
    std::optional<RuntimeType> m_runtime;
    QString m_name;
    QString m_version;
    QStringList m_versions;
    QList<VersionManager> m_managers;
    QString m_gemset;
    PackageManager m_packageManager = PackageManager::Npm;
    std::optional<QString> m_error;
    bool m_needsInstallation = false;
    JobTracker m_versionFetches;
};

QString runtimeName(std::optional<RuntimeType> type, const QString& fallback);

} // namespace velmora::runtimes::views
