#pragma once

#include "deploy/DeploymentTarget.h"
#include "models/DomainAlias.h"
#include "models/PersistentModel.h"
#include "models/ProjectType.h"
#include "models/RuntimeEnvironment.h"
#include "models/SiteStatus.h"
#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

class RuntimeEnvironment;

// What the record knows of a secret: not read yet, read (possibly empty), or unknown because the
// read failed. An unknown secret is never written over or deleted by a save.
enum class SecretState { NotLoaded, Known, Unknown };

// A value copy of what running a site needs, safe to hand to a background queue.
struct SiteSnapshot {
    QUuid id;
    QString name;
    QString projectPath;
    QString domain;
    QStringList aliases;
    int httpPort = 0;
    int httpsPort = 0;
    bool hasSSL = false;
    ProjectType projectType = ProjectType::Generic;
    QList<ProjectProcess> processes;
    ProcfileType procfileType = ProcfileType::Procfile;
    std::optional<QString> rubyVersion;
    std::optional<QString> nodeVersion;
    std::optional<RuntimeSnapshot> rubyRuntime;
    std::optional<RuntimeSnapshot> nodeRuntime;
};

// One site: a local project folder served under a .test domain on a local port.
class ProjectSite : public PersistentModel {
    Q_OBJECT
public:
    // The domain is derived from the name when none is given. The HTTP port is left 0 (none yet):
    // the context gives the site a port from the port manager when the site joins it.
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
    // The two tokens are secrets: they live in the secure store, never in the store file. The
    // record only holds what the context read (ModelContext::loadSecrets); a token that is not
    // known reads as empty, and secretState() tells why.
    QString hatchboxDeployToken() const { return m_deployToken.value; }
    void setHatchboxDeployToken(const QString& v) { setSecret(m_deployToken, v); }
    QString hatchboxBearerToken() const { return m_bearerToken.value; }
    void setHatchboxBearerToken(const QString& v) { setSecret(m_bearerToken, v); }
    SecretState deployTokenState() const { return m_deployToken.state; }
    SecretState bearerTokenState() const { return m_bearerToken.state; }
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

    // The values a background job needs of the site (see SiteRunner): records stay on the main thread.
    // A value copy for background work; runtime paths lie under `installRoot`.
    SiteSnapshot snapshot(const QString& installRoot = {}) const;

    ValidationResult validateCustomCaddyConfig() const;
    // The fragment with its placeholders filled in; the certificates lie in `sslDir`
    // (HomePaths::sslDir()).
    std::optional<QString> renderCustomCaddyConfig(const QString& sslDir) const;
    bool hasValidCustomCaddyConfig() const;
    std::optional<ProcfileType> detectProcfileType() const;

    static ProjectType detect(const QString& projectPath, const QList<RuntimeEnvironment*>& environments);

    // Secure-store addressing of the two tokens.
    static QString secretService();
    QString deployTokenAccount() const;
    QString bearerTokenAccount() const;

private:
    friend class ModelContext;
    friend struct StoreSchema;
    ProjectSite() = default;

    // A token as far as the record knows it.
    struct Secret {
        SecretState state = SecretState::NotLoaded;
        QString value;
        bool changed = false;     // edited since the last save
        bool inOldColumn = false; // still held in the store file's old column
    };
    void setSecret(Secret& secret, const QString& value);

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
    bool m_linksChanged = false; // the environment links differ from the stored ones
    QString m_deploymentType = QStringLiteral("none");
    QString m_hatchboxAppId;
    QString m_hatchboxAccountId;
    Secret m_deployToken;
    Secret m_bearerToken;
    bool m_hatchboxEnabled = false;
    bool m_kamalEnabled = false;
    QString m_customCaddyConfig;
    bool m_useCustomCaddyConfig = false;
};

} // namespace velmora
