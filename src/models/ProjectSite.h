#pragma once

#include "deploy/DeploymentTarget.h"
#include "models/DomainAlias.h"
#include "models/PersistentModel.h"
#include "models/ProjectType.h"
#include "models/SiteStatus.h"
#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora {

class RuntimeEnvironment;

// One site: a local project folder served under a .test domain on a local port.
class ProjectSite : public PersistentModel {
    Q_OBJECT
public:
    using Completion = std::function<void(const Result<void, QString>&)>;

    // The domain is derived from the name when none is given; the HTTP port comes from the port
    // manager (3000, unrecorded, when none is free).
    ProjectSite(const QString& name, const QString& projectPath,
                const std::optional<QString>& domain = std::nullopt,
                const std::optional<QString>& organizationId = std::nullopt, QObject* parent = nullptr);

    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    void setName(const QString& v) { assign(m_name, v); }
    QString projectPath() const { return m_projectPath; }
    void setProjectPath(const QString& v) { assign(m_projectPath, v); }
    QString domain() const { return m_domain; }
    void setDomain(const QString& v) { assign(m_domain, v); }
    QStringList aliases() const { return m_aliases; }
    void setAliases(const QStringList& v) { assign(m_aliases, v); }
    int httpPort() const { return m_httpPort; }
    void setHttpPort(int v) { assign(m_httpPort, v); }
    int httpsPort() const { return m_httpsPort; }
    void setHttpsPort(int v) { assign(m_httpsPort, v); }
    bool hasSSL() const { return m_hasSSL; }
    void setHasSSL(bool v) { assign(m_hasSSL, v); }
    bool autoStart() const { return m_autoStart; }
    void setAutoStart(bool v) { assign(m_autoStart, v); }
    QDateTime createdAt() const { return m_createdAt; }
    QDateTime updatedAt() const { return m_updatedAt; }
    void setUpdatedAt(const QDateTime& v) { assign(m_updatedAt, v); }
    int statusRawValue() const { return m_statusRawValue; }
    void setStatusRawValue(int v) { assign(m_statusRawValue, v); }
    std::optional<QString> organizationId() const { return m_organizationId; }
    void setOrganizationId(const std::optional<QString>& v) { assign(m_organizationId, v); }
    QString projectTypeRawValue() const { return m_projectTypeRawValue; }
    void setProjectTypeRawValue(const QString& v) { assign(m_projectTypeRawValue, v); }
    QString deploymentType() const { return m_deploymentType; }
    void setDeploymentType(const QString& v) { assign(m_deploymentType, v); }
    QString hatchboxAppId() const { return m_hatchboxAppId; }
    void setHatchboxAppId(const QString& v) { assign(m_hatchboxAppId, v); }
    QString hatchboxAccountId() const { return m_hatchboxAccountId; }
    void setHatchboxAccountId(const QString& v) { assign(m_hatchboxAccountId, v); }
    // The two tokens are secrets: they live in the secure store, never in the store file.
    QString hatchboxDeployToken() const;
    void setHatchboxDeployToken(const QString& v);
    QString hatchboxBearerToken() const;
    void setHatchboxBearerToken(const QString& v);
    bool hatchboxEnabled() const { return m_hatchboxEnabled; }
    void setHatchboxEnabled(bool v) { assign(m_hatchboxEnabled, v); }
    bool kamalEnabled() const { return m_kamalEnabled; }
    void setKamalEnabled(bool v) { assign(m_kamalEnabled, v); }
    QString customCaddyConfig() const { return m_customCaddyConfig; }
    void setCustomCaddyConfig(const QString& v) { assign(m_customCaddyConfig, v); }
    bool useCustomCaddyConfig() const { return m_useCustomCaddyConfig; }
    void setUseCustomCaddyConfig(bool v) { assign(m_useCustomCaddyConfig, v); }

    // The runtime environments the site runs on; the environments' sites() follow.
    const QList<RuntimeEnvironment*>& environments() const { return m_environments; }
    void setEnvironments(const QList<RuntimeEnvironment*>& environments);

    // Not stored: filled in by the process resolution.
    QList<ProjectProcess> processes;
    ProcfileType procfileType = ProcfileType::Procfile;

    SiteStatus status() const;
    void setStatus(SiteStatus status) { setStatusRawValue(rawValue(status)); }
    bool isRunning() const { return m_statusRawValue == rawValue(SiteStatus::Running); }
    ProjectType projectType() const;
    void setProjectType(ProjectType type);
    RuntimeEnvironment* rubyRuntime() const;
    RuntimeEnvironment* nodeRuntime() const;
    QStringList allDomains() const;
    QStringList validDomains() const;

    void addEnvironment(RuntimeEnvironment* environment);
    void updateProjectType();
    bool addAlias(const QString& alias);
    bool removeAlias(const QString& alias);
    std::optional<DeploymentTarget> hatchboxDeploymentTarget() const;
    std::optional<DeploymentTarget> kamalDeploymentTarget() const;

    // Run state. Never block: the process work runs on a background queue, and the final state and
    // the completion arrive on the main thread.
    void start(Completion completion);
    void start(const ProjectProcess& process, Completion completion);
    void stop(Completion completion);
    void restart(Completion completion);

    ValidationResult validateCustomCaddyConfig() const;
    std::optional<QString> renderCustomCaddyConfig() const;
    bool hasValidCustomCaddyConfig() const;
    std::optional<ProcfileType> detectProcfileType() const;

    static ProjectType detect(const QString& projectPath, const QList<RuntimeEnvironment*>& environments);

    // Secure-store addressing of the two tokens.
    static QString secretService();
    QString deployTokenAccount() const;
    QString bearerTokenAccount() const;

private:
    friend class ModelContext;
    ProjectSite() = default;

    void startWith(std::function<Result<void, QString>()> work, Completion completion);
    QString readSecret(const QString& account) const;

    QUuid m_id;
    QString m_name;
    QString m_projectPath;
    QString m_domain;
    QStringList m_aliases;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    bool m_hasSSL = false;
    bool m_autoStart = false;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    int m_statusRawValue = 0;
    std::optional<QString> m_organizationId;
    QString m_projectTypeRawValue = QStringLiteral("generic");
    QList<RuntimeEnvironment*> m_environments;
    QString m_deploymentType = QStringLiteral("none");
    QString m_hatchboxAppId;
    QString m_hatchboxAccountId;
    // Secrets read lazily from the secure store; written back when the context saves.
    mutable std::optional<QString> m_deployToken;
    mutable std::optional<QString> m_bearerToken;
    bool m_secretsDirty = false;
    bool m_hatchboxEnabled = false;
    bool m_kamalEnabled = false;
    QString m_customCaddyConfig;
    bool m_useCustomCaddyConfig = false;
};

} // namespace velmora
