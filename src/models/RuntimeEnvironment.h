#pragma once

#include "models/EnvironmentConfiguration.h"
#include "models/PersistentModel.h"
#include "models/RuntimeEnums.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace velmora {

class ProjectSite;
class InstallationTask;

// One Ruby or Node.js version that the application manages.
class RuntimeEnvironment;

// The values of an environment that a site's processes need, copied so they can cross threads.
struct RuntimeSnapshot {
    QString name;
    QString version;
    RuntimeType runtimeType = RuntimeType::Ruby;
    std::optional<QString> binPath;
    std::optional<QString> gemHome;
    std::optional<QString> nodeBinPath;
    std::optional<QString> nodeModulesPath;
    std::optional<PackageManager> packageManager; // of the configuration's Node.js part
    std::optional<QString> packageManagerPath;

    // Paths under `installRoot` (runtimeInstallRoot()).
    static RuntimeSnapshot of(const RuntimeEnvironment& environment, const QString& installRoot);
};

class RuntimeEnvironment : public PersistentModel {
    Q_OBJECT
public:
    RuntimeEnvironment(const QString& name, RuntimeType runtimeType, const QString& version,
                       const std::optional<QString>& projectPath = std::nullopt, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    void setName(const QString& v) { assign(m_name, v); }
    RuntimeType runtimeType() const { return m_runtimeType; }
    void setRuntimeType(RuntimeType v) { assign(m_runtimeType, v); }
    QString version() const { return m_version; }
    void setVersion(const QString& v) { assign(m_version, v); }
    VersionManager versionManager() const { return m_versionManager; }
    std::optional<QString> projectPath() const { return m_projectPath; }
    void setProjectPath(const std::optional<QString>& v) { assign(m_projectPath, v); }
    bool isActive() const { return m_isActive; }
    void setIsActive(bool v) { assign(m_isActive, v); }
    QDateTime createdAt() const { return m_createdAt; }
    QDateTime updatedAt() const { return m_updatedAt; }
    void setUpdatedAt(const QDateTime& v) { assign(m_updatedAt, v); }

    InstallationStatus installationStatus() const { return m_installationStatus; }
    void setInstallationStatus(InstallationStatus v) { assign(m_installationStatus, v); }
    std::optional<QDateTime> installationStartedAt() const { return m_installationStartedAt; }
    void setInstallationStartedAt(const std::optional<QDateTime>& v) { assign(m_installationStartedAt, v); }
    std::optional<QDateTime> installationCompletedAt() const { return m_installationCompletedAt; }
    void setInstallationCompletedAt(const std::optional<QDateTime>& v) {
        assign(m_installationCompletedAt, v);
    }
    std::optional<QString> installationError() const { return m_installationError; }
    void setInstallationError(const std::optional<QString>& v) { assign(m_installationError, v); }

    QByteArray configurationData() const { return m_configurationData; }
    void setConfigurationData(const QByteArray& v) { assign(m_configurationData, v); }
    // Decoded afresh on every read; writing encodes it and moves updatedAt.
    EnvironmentConfiguration configuration() const;
    void setConfiguration(const EnvironmentConfiguration& configuration);

    // Inverse of ProjectSite::environments() and InstallationTask::environment(), kept by those sides.
    const QList<ProjectSite*>& sites() const { return m_sites; }
    const QList<InstallationTask*>& installationTasks() const { return m_installationTasks; }

    bool isInstalled() const { return m_installationStatus == InstallationStatus::Installed; }
    bool isInstalling() const;

    QString rubySummary() const;
    QString nodeSummary() const;

    // Paths under the install root (runtimeInstallRoot()). They only compose strings and yield no
    // value for a record of the other runtime type.
    std::optional<QString> gemHome(const QString& installRoot) const;
    std::optional<QString> binPath(const QString& installRoot) const;
    std::optional<QString> nodePath(const QString& installRoot, const QString& component) const;
    std::optional<QString> nodeBinPath(const QString& installRoot) const {
        return nodePath(installRoot, QStringLiteral("bin"));
    }
    std::optional<QString> nodeModulesPath(const QString& installRoot) const {
        return nodePath(installRoot, QStringLiteral("lib/node_modules"));
    }
    std::optional<QString> packageManagerPath(const QString& installRoot) const;

    // The fetch of the active environments, sorted by name in natural (numeric-aware) order.
    struct FetchRequest {
        std::function<bool(const RuntimeEnvironment&)> predicate;
        std::function<bool(const RuntimeEnvironment&, const RuntimeEnvironment&)> sortBy;
    };
    static FetchRequest activeEnvironmentsDescriptor();

private:
    friend class ModelContext;
    friend struct StoreSchema;
    friend class ProjectSite;
    friend class InstallationTask;
    RuntimeEnvironment() = default;

    QUuid m_id;
    QString m_name;
    RuntimeType m_runtimeType = RuntimeType::Ruby;
    QString m_version;
    VersionManager m_versionManager = VersionManager::Velmora;
    std::optional<QString> m_projectPath;
    bool m_isActive = false;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    InstallationStatus m_installationStatus = InstallationStatus::Installed;
    std::optional<QDateTime> m_installationStartedAt;
    std::optional<QDateTime> m_installationCompletedAt;
    std::optional<QString> m_installationError;
    QByteArray m_configurationData;
    QList<ProjectSite*> m_sites;
    QList<InstallationTask*> m_installationTasks;
};

class HomePaths;
class UserDefaults;

// The folder under which runtime versions live: the velmoraInstallPath setting with "~" expanded
// (~/.velmora when unset).
QString runtimeInstallRoot(const UserDefaults& defaults, const HomePaths& home);

// Natural order of two names: case-insensitive, runs of digits compared by value.
bool naturalLess(const QString& a, const QString& b);

} // namespace velmora
