#pragma once

#include "platform/TaskOwner.h"
#include "serving/CaddyManagerError.h"
#include "serving/CaddyfileGenerator.h"
#include "serving/ServingPaths.h"
#include "serving/ServingSettings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>

#include <functional>
#include <memory>
#include <optional>

namespace velmora {
class CommandExecutor;
class ProjectSite;
} // namespace velmora

namespace velmora::serving {

class HostsFileManager;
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
// stops it when it is destroyed, and a Caddy left running on the admin port by an earlier run is
// asked to stop through its admin interface before a new one starts.
class CaddyManager : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const CaddyOutcome&)>;

    CaddyManager(ServingPaths paths, ServingSettings settings, CommandExecutor& executor,
                 HostsFileManager& hosts, QObject* parent = nullptr);
    ~CaddyManager() override;

    const ServingPaths& paths() const { return m_paths; }
    QString caddyBinaryPath() const { return m_binaryPath; }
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
    void validateConfiguration(const QString& text, Completion completion);
    void validateSiteConfiguration(ProjectSite* site, Completion completion);

    // The process.
    void startCaddy(Completion completion);
    void startCaddyIfNeeded(Completion completion);
    void stopCaddy(Completion completion);
    // Writes the Caddyfile and has Caddy load it. Requests that arrive while a reload runs are
    // served together by one more reload with the newest sites.
    void reloadConfiguration(Completion completion);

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
    Result<void, QString> createCaddyDirectories();
    Result<void, QString> writeCaddyfile(const QString& text, const QString& logLine);
    CaddyOutcome reloadCaddy(const QByteArray& caddyfile) const;
    void runReload();
    void launchProcess(Completion completion);
    void stopLeftoverCaddy();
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
    QProcess* m_process = nullptr;
    bool m_isRunning = false;
    bool m_reloadRunning = false;
    QList<Completion> m_reloadWaiting; // served by the next reload
    // Declared last, so they go first: file work, starts and reloads one at a time; validations and
    // delayed trust side by side. A running validation (at most its 60 s time-out) is awaited.
    TaskOwner m_work{QStringLiteral("com.velmora.caddy"), TaskOwner::Kind::Serial, std::chrono::seconds(70)};
    TaskOwner m_checks{QStringLiteral("com.velmora.caddy.checks"), TaskOwner::Kind::Concurrent,
                       std::chrono::seconds(70)};
};

} // namespace velmora::serving
