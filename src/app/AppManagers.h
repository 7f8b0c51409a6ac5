#pragma once

#include "platform/HomePaths.h"
#include "process/SiteServices.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace velmora {

class AppSettings;
class CommandExecutor;
class LogStreamTable;
class LoginItem;
class ModelContext;
class NotificationCenter;
class PortManager;
class PrivilegedRunner;
class ProcessManager;
class SettingsMigrationManager;
class ShellManager;
class SiteRunner;
class SimplifiedAppSettings;
class UserDefaults;
class Workspace;

namespace mail {
class EmailStorageManager;
class EmailStore;
class SmtpCaptureServer;
} // namespace mail

namespace runtimes {
class RuntimeInstallation;
} // namespace runtimes

namespace debug {
class DebugManager;
} // namespace debug

class SiteRegistry;
class VelmoraConfigManager;

namespace sites {
class GitCloneManager;
class GitCommandRunner;
class RailsProjectGenerator;
class SiteDiscoveryManager;
class SiteManager;
class StoreSiteCatalog;
} // namespace sites

namespace serving {
class SSLCertificateGenerator;
class CaddyManager;
class DnsmasqProcess;
class HostsFileManager;
class ServiceStatusManager;
class SmtpCaptureService;
} // namespace serving

// What the managers are built from: the base services that AppServices made before them.
struct ManagerInputs {
    HomePaths paths;
    UserDefaults& defaults;
    NotificationCenter& notifications;
    PortManager& ports;
    PrivilegedRunner& runner;
    Workspace& workspace;
    CommandExecutor& executor;
    ModelContext& context;
    QString executablePath;
};

// The application's long-lived managers, made in dependency order after the store and released in
// reverse: the command runner, settings, shell integration, site processes, mail capture, local web
// serving and runtime installation.
class AppManagers {
public:
    explicit AppManagers(const ManagerInputs& in);
    ~AppManagers();
    AppManagers(const AppManagers&) = delete;
    AppManagers& operator=(const AppManagers&) = delete;

    CommandExecutor& executor() { return m_executor; }
    sites::GitCommandRunner& gitRunner() { return *m_gitRunner; }
    AppSettings& appSettings() { return *m_appSettings; }
    SimplifiedAppSettings& settings() { return *m_settings; }
    SettingsMigrationManager& migration() { return *m_migration; }
    LoginItem& loginItem() { return *m_loginItem; }
    ShellManager& shell() { return *m_shell; }
    LogStreamTable& logStreams() { return *m_logStreams; }
    ProcessManager& processManager() { return *m_processManager; }
    mail::EmailStorageManager& mailStorage() { return *m_mailStorage; }
    mail::SmtpCaptureServer& smtpServer() { return *m_smtpServer; }
    mail::EmailStore& emailStore() { return *m_emailStore; }
    serving::HostsFileManager& hosts() { return *m_hosts; }
    serving::CaddyManager& caddy() { return *m_caddy; }
    serving::SSLCertificateGenerator& certificates() { return *m_certificates; }
    // The control center's board, made when its screen is first built: until then nothing measures
    // the services every five seconds.
    serving::ServiceStatusManager& serviceBoard();
    bool hasServiceBoard() const { return m_board != nullptr; }
    serving::SmtpCaptureService& smtpService(); // the capture server as the service board sees it
    runtimes::RuntimeInstallation& runtimes() { return *m_runtimes; }
    sites::SiteManager& siteManager() { return *m_siteManager; }
    sites::SiteDiscoveryManager& discovery() { return *m_discovery; }
    sites::GitCloneManager& cloneManager() { return *m_cloneManager; }
    sites::RailsProjectGenerator& railsGenerator() { return *m_railsGenerator; }
    VelmoraConfigManager& configManager() { return *m_configManager; }
    debug::DebugManager& debugManager() { return *m_debugSessions; }

    // The site manager comes last: it drives the site runner, which the composition root makes
    // after the process manager. It loads the stored sites, so auto-start sees every one.
    void createSiteLifecycle(SiteRunner& runner, ModelContext& context, const HomePaths& paths);
    // Released before the site runner it drives.
    void releaseSiteLifecycle();

private:
    class MailSettings;
    class SmtpService;

    CommandExecutor& m_executor;
    PrivilegedRunner& m_runner;
    UserDefaults& m_defaults;
    std::unique_ptr<AppSettings> m_appSettings;
    std::unique_ptr<SimplifiedAppSettings> m_settings;
    std::unique_ptr<SettingsMigrationManager> m_migration;
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<ShellManager> m_shell;
    std::unique_ptr<LogStreamTable> m_logStreams;
    std::unique_ptr<mail::EmailStorageManager> m_mailStorage;
    std::unique_ptr<mail::SmtpCaptureServer> m_smtpServer;
    std::unique_ptr<mail::EmailStore> m_emailStore;
    std::unique_ptr<MailSettings> m_mailSettings;
    std::unique_ptr<debug::DebugManager> m_debugSessions;
    std::unique_ptr<ProcessManager> m_processManager;
    std::unique_ptr<serving::HostsFileManager> m_hosts;
    std::unique_ptr<serving::CaddyManager> m_caddy;
    std::unique_ptr<serving::DnsmasqProcess> m_dnsmasq;
    std::unique_ptr<SmtpService> m_smtpService;
    std::function<std::unique_ptr<serving::ServiceStatusManager>()> m_makeBoard;
    std::unique_ptr<serving::ServiceStatusManager> m_board;
    std::unique_ptr<runtimes::RuntimeInstallation> m_runtimes;
    std::unique_ptr<serving::SSLCertificateGenerator> m_certificates;
    std::unique_ptr<sites::SiteManager> m_siteManager;
    std::unique_ptr<sites::StoreSiteCatalog> m_catalog;
    std::unique_ptr<sites::SiteDiscoveryManager> m_discovery;
    std::unique_ptr<sites::GitCommandRunner> m_gitRunner;
    std::unique_ptr<sites::GitCloneManager> m_cloneManager;
    std::unique_ptr<sites::RailsProjectGenerator> m_railsGenerator;
    std::unique_ptr<SiteRegistry> m_siteRegistry;
    std::unique_ptr<VelmoraConfigManager> m_configManager;
};

} // namespace velmora
