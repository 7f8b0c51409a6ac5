#pragma once

#include "platform/TaskOwner.h"
#include "serving/CaddyManagerError.h"
#include "serving/CaddyfileGenerator.h"
#include "serving/ServingPaths.h"
#include "serving/ServingSettings.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {
class CommandExecutor;
class ProjectSite;
} // namespace velmora

namespace velmora::serving {

class HostsFileManager;
class ServerProcess;
int runningCount(const QList<CaddySiteConfig>& configs);
using Progress = std::function<void(const QString& message, double fraction)>;

struct CaddyStatus {
    bool isRunning = false;
    std::optional<qint64> processId;
    int activeSites = 0;
    int totalSites = 0;
    QString configPath;
    QString dataPath;
};

// The one manager of the Caddy server: its paths, the sites it serves, the Caddy process and its
// configuration. Lives on the main thread; file work, installation and reloads run on its own
// serial queue and answer on the main thread. Caddy runs while the application runs: the manager
// stops it when it is destroyed. Its Caddy's admin endpoint is a Unix socket in a folder only the
// user may enter (~/.velmora/run, 0700), never a TCP port another account could reach; a Caddy
// an earlier run of this home left running (remembered by process id and configuration file) is
// ended before a new one starts, and no other Caddy is ever touched. A start stops, with the
// reason, when another program holds the HTTP or HTTPS port. When the HTTP/HTTPS ports need
// a right the Caddy executable lacks, the manager explains why (through the privilege prompt),
// then has the privileged runner place a root-owned copy of the system's Caddy with that right
// (/usr/local/lib/velmora/caddy) once; it runs that copy from then on and does not ask again.
class CaddyManager : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const CaddyOutcome&)>;
    // Shows a person why administrator rights are needed and answers whether to go on.
    using PrivilegePrompt =
        std::function<void(const QString& title, const QString& text, std::function<void(bool)> answer)>;

    CaddyManager(ServingPaths paths, ServingSettings settings, CommandExecutor& executor,
                 HostsFileManager& hosts, QObject* parent = nullptr);
    ~CaddyManager() override;

    const ServingPaths& paths() const { return m_paths; }
    QString caddyBinaryPath() const { return m_binaryPath; }
    // The admin endpoint of Velmora's Caddy as the Caddyfile names it ("unix//<socket>").
    QString adminAddress() const { return m_paths.adminAddress(); }
    QString adminSocket() const { return m_paths.adminSocket; }
    // Without a prompt the privileged runner's own password prompt is the only question.
    void setPrivilegePrompt(PrivilegePrompt prompt) { m_prompt = std::move(prompt); }
    static QString lowPortExplanation(const ServingPaths& paths);
    QString caddyConfigPath() const { return m_paths.caddyfile; }
    QString caddyDataPath() const { return m_paths.caddyDataDir; }
    bool isRunning() const { return m_isRunning; }
    const QList<QPointer<ProjectSite>>& sites() const { return m_sites; }
    std::optional<qint64> processId() const;

    // Installation.
    void installCaddy(Progress progress, Completion completion);
    void updateBinaryPath();

    // Configuration text, built from the current sites on the calling (main) thread.
    QList<CaddySiteConfig> siteConfigs() const;
    CaddyfileOptions caddyfileOptions() const;
    QString caddyfileText() const;    // the plain variant
    QString sslCaddyfileText() const; // the variant with local certificates
    Result<void, QString> generateCaddyfile();
    Result<void, QString> generateSSLCaddyfile();
    QString createDefaultTestPage();
    // `caddy validate` loads the configuration as a start would; `caddy adapt` only reads it, which
    // needs no ports, certificates or privileges.
    enum class ConfigCheck { Validate, Adapt };
    void validateConfiguration(const QString& text, Completion completion,
                               ConfigCheck check = ConfigCheck::Validate);
    // Checks the site's custom directives in the whole Caddyfile as it would be with the site served.
    void validateSiteConfiguration(ProjectSite* site, Completion completion);

    // The process. One start at a time, whoever asks: a start asked for while one is under way
    // (the set-up step's and the site manager's at launch) waits for it and shares its outcome, so
    // only one Caddy is ever started. A start while Caddy runs answers success at once.
    void startCaddy(Completion completion);
    void startCaddyIfNeeded(Completion completion);
    bool isStarting() const { return !m_startWaiters.isEmpty(); }
    // How long a started Caddy must stay up to count as started (1 s); tests shorten it.
    void setStartCheckDelay(std::chrono::milliseconds delay) { m_startCheckDelay = delay; }
    void stopCaddy(Completion completion);
    // Writes the Caddyfile and has Caddy load it. Requests that arrive while a reload runs are
    // served together by one more reload with the newest sites.
    // `certificatesChanged`: Caddy reads the certificate files again even when the configuration
    // is the same as before (a certificate made anew under the same name).
    void reloadConfiguration(Completion completion, bool certificatesChanged = false);

    // Sites.
    void addSite(ProjectSite* site, Completion completion = {});
    void updateSite(ProjectSite* site, Completion completion = {});
    // Takes the site out of the configuration (reloading a running Caddy).
    void removeSite(ProjectSite* site, Completion completion = {});
    void enableSSL(ProjectSite* site);
    void disableSSL(ProjectSite* site);
    CaddyStatus getStatus() const;
    void addSiteDomainsToHostsFile();
    void removeSiteDomainsFromHostsFile();

    // Caddy's own local certificates.
    bool certificateUtilitiesInstalled() const;
    bool installManagedCertificateUtilities();
    Result<void, QString> createCertificateUtilityScript();
    void installCertificateUtilities(std::function<void(bool)> completion);
    void enableSSLWithCertificateManagement(Completion completion);
    void scheduleRootCATrust(std::chrono::milliseconds delay = std::chrono::seconds(3));
    void trustCaddyRootCA();
    QStringList rootCACandidates() const;
    static QString certificateUtilityScript();

signals:
    void isRunningChanged(bool running);

private:
    void setRunning(bool running);
    void joinStart(Completion completion, bool installWhenMissing);
    void beginStart();
    void finishStart(const CaddyOutcome& outcome);
    Result<void, QString> createCaddyDirectories();
    Result<void, QString> writeCaddyfile(const QString& text, const QString& logLine);
    CaddyOutcome reloadCaddy(const QByteArray& config, const QByteArray& contentType = "text/caddyfile",
                             bool force = false) const;
    std::optional<QByteArray> adaptedCaddyfile(const QString& binary, const QMap<QString, QString>& environment) const;
    void runReload();
    void launchProcess(Completion completion);
    void stopLeftoverCaddy();
    Result<void, QString> checkPorts() const;
    Result<void, QString> prepareAdminSocket() const;
    bool needsLowPortRight() const;
    void ensureLowPortRight(Completion completion);
    void grantLowPorts(const QStringList& domains, Completion completion);
    void processEnded(ServerProcess* process);
    void changeSite(ProjectSite* site, bool add, Completion completion);
    void syncHostsFile(bool add);
    void reloadIfRunning(Completion completion);
    void respond(Completion completion, CaddyOutcome outcome);

    ServingPaths m_paths;
    ServingSettings m_settings;
    CommandExecutor& m_executor;
    HostsFileManager& m_hosts;
    QString m_binaryPath;
    QList<QPointer<ProjectSite>> m_sites;
    QPointer<ServerProcess> m_process;
    QString m_processOutput; // the recent output of the Caddy being started, for its failure reason
    PrivilegePrompt m_prompt;
    bool m_isRunning = false;
    bool m_reloadRunning = false;
    bool m_reloadForce = false; // the waiting reload must reread the certificates
    QList<Completion> m_startWaiters; // the callers of the start under way, the first one included
    std::chrono::milliseconds m_startCheckDelay{1000};
    QList<Completion> m_reloadWaiting; // served by the next reload
    // Declared last, so they go first: file work, starts and reloads one at a time; validations and
    // delayed trust side by side. A running validation (at most its 60 s time-out) is awaited.
    TaskOwner m_work{QStringLiteral("com.velmora.caddy"), TaskOwner::Kind::Serial, std::chrono::seconds(70)};
    TaskOwner m_checks{QStringLiteral("com.velmora.caddy.checks"), TaskOwner::Kind::Concurrent,
                       std::chrono::seconds(70)};
};

} // namespace velmora::serving
