/*
 * Builds the long-lived managers in one constructor and wires them to each other by reference,
 * then adds the site managers in createSiteLifecycle() once a site runner exists. Three small
 * adapters join parts with different interfaces: one gives site processes the capture server's
 * port, one shows that server to the service board, and one passes imported sites on to the site
 * manager and Caddy. A site added through the registry or through the catalog ends in the same two
 * addSite calls. A manager must outlive those that hold a reference to it, so teardown order
 * matters as much as creation order.
 */
#include "app/AppManagers.h"

#include "debug/DebugManager.h"

#include "mail/EmailStorageManager.h"
#include "mail/EmailStore.h"
#include "mail/RailsMailSettings.h"
#include "mail/SmtpCaptureServer.h"
#include "models/ModelContext.h"
#include "models/ProjectSite.h"
#include "platform/PrivilegedRunner.h"
#include "platform/Workspace.h"
#include "process/LogStream.h"
#include "process/ProcessManager.h"
#include "process/ShellManager.h"
#include "runtimes/InstallationManager.h"
#include "runtimes/RuntimeInstallation.h"
#include "serving/CaddyManager.h"
#include "serving/DNSMasqManager.h"
#include "serving/HostsFileManager.h"
#include "platform/MainThread.h"
#include "serving/SSLCertificateGenerator.h"
#include "serving/ServiceStatusManager.h"
#include "serving/ServingPaths.h"
#include "serving/ServingSettings.h"
#include "serving/SmtpCaptureService.h"
#include "settings/AppSettings.h"
#include "settings/LoginItem.h"
#include "settings/SettingsMigrationManager.h"
#include "settings/SimplifiedAppSettings.h"
#include "settings/SiteRegistry.h"
#include "settings/VelmoraConfigManager.h"
#include "sites/git/GitCommandRunner.h"
#include "sites/lifecycle/GitCloneManager.h"
#include "sites/lifecycle/RailsProjectGenerator.h"
#include "sites/lifecycle/SiteCatalog.h"
#include "sites/lifecycle/SiteDiscoveryManager.h"
#include "sites/lifecycle/SiteManager.h"

#include <QUrl>

namespace velmora {

// The mail step of a site's start and stop: the capture server's port and the settings block of a
// Rails project. Called from the process manager's background work, so the port is kept apart.
class AppManagers::MailSettings : public SiteMailSettings {
public:
    // The port is read once here and again on each runningChanged signal, so smtpPort() answers
    // from the atomic without touching the server.
    explicit MailSettings(mail::SmtpCaptureServer& server)
        : m_port(server.port()) {
        // The connection ends with this object (its context), which goes before the server.
        QObject::connect(&server, &mail::SmtpCaptureServer::runningChanged, &m_context,
                         [this, &server](bool) { m_port = server.port(); });
    }
    int smtpPort() const override { return m_port; }
    void configureSiteSMTP(const SiteRef& site, const QVariantMap& settings) override {
        // Works on a copy because the caller's map is const. A port already in the map is
        // replaced: with 2525 in settings and m_port at 1025, the values passed on hold 1025.
        QVariantMap values = settings;
        values[QStringLiteral("port")] = m_port.load();
        mail::rails_mail::configureSite(site.name, site.projectPath, values);
    }
    void removeSiteSMTPConfiguration(const SiteRef& site) override {
        mail::rails_mail::removeSiteConfiguration(site.name, site.projectPath);
    }

private:
    std::atomic<int> m_port;
    // Declared after m_port so that it is destroyed first: the connection is cut before the atomic
    // its handler writes to goes away.
    QObject m_context;
};

// Sites imported from a velmora.yml: made in the store like any other, then handed to the site
// manager's list and to Caddy, so start-up, stop-all and the web server know them at once.
class ManagedSiteRegistry : public SiteRegistry {
public:
    // Keeps references to the site manager and to Caddy, so both must outlive the registry;
    // releaseSiteLifecycle() drops the registry before either of them.
    ManagedSiteRegistry(ModelContext& context, sites::SiteManager& sites, serving::CaddyManager& caddy)
        : m_store(context)
        , m_sites(sites)
        , m_caddy(caddy) {}
    QList<ProjectSite*> sites() const override { return m_store.sites(); }
    Result<ProjectSite*, QString> createSite(const QString& name, const QString& projectPath,
                                             RuntimeEnvironment* rubyEnvironment,
                                             const QString& domain) override {
        // The store decides first. On failure neither list is touched and the caller gets the
        // store's error unchanged; on success the same pointer goes to both lists.
        auto created = m_store.createSite(name, projectPath, rubyEnvironment, domain);
        if (created) {
            m_sites.addSite(created.value());
            m_caddy.addSite(created.value());
        }
        return created;
    }

private:
    StoreSiteRegistry m_store;
    sites::SiteManager& m_sites;
    serving::CaddyManager& m_caddy;
};

// The capture server as the service board sees it.
class AppManagers::SmtpService : public serving::SmtpCaptureService {
public:
    explicit SmtpService(mail::SmtpCaptureServer& server)
        : m_server(server) {}
    bool isRunning() const override { return m_server.isRunning(); }
    int port() const override { return m_server.port(); }
    Result<void, QString> start() override {
        // The server fails with its own error value while the board's interface wants text, so the
        // value is turned into a message here.
        if (auto started = m_server.start(); !started)
            return Result<void, QString>::failure(mail::smtpCaptureServerErrorMessage(started.error()));
        return {};
    }
    void stop() override { m_server.stop(); }

private:
    mail::SmtpCaptureServer& m_server;
};

// The inputs struct may be a temporary, so nothing kept here may refer to the struct itself, only
// to the services it names, which must outlive this object. The site managers stay null until
// createSiteLifecycle() runs, and their accessors must not be called before that.
AppManagers::AppManagers(const ManagerInputs& in)
    : m_executor(in.executor)
    , m_runner(in.runner)
    , m_defaults(in.defaults) {
    m_appSettings = std::make_unique<AppSettings>(in.defaults);
    m_settings = std::make_unique<SimplifiedAppSettings>(in.defaults, in.notifications, in.paths);
    m_migration = std::make_unique<SettingsMigrationManager>(in.defaults, *m_appSettings, *m_settings);
    m_loginItem = std::make_unique<LoginItem>(in.paths, in.executablePath);
    // An unset SHELL is passed as no value, while one that is set but empty is passed as an empty
    // string, so the two cases stay distinct.
    m_shell = std::make_unique<ShellManager>(
        in.paths, m_executor,
        qEnvironmentVariableIsSet("SHELL") ? std::optional(qEnvironmentVariable("SHELL")) : std::nullopt);
    m_logStreams = std::make_unique<LogStreamTable>();

    // The storage comes first because the capture server and the email store are both constructed
    // on it.
    m_mailStorage =
        std::make_unique<mail::EmailStorageManager>(in.paths, mail::EmailStorageManager::Opening::OnQueue);
    m_smtpServer = std::make_unique<mail::SmtpCaptureServer>(
        mail::SmtpCaptureServer::Services{*m_mailStorage, in.notifications, &in.ports});
    m_emailStore = std::make_unique<mail::EmailStore>(*m_mailStorage, in.notifications);
    // Listens to the capture server from its constructor on, so it follows the server; the process
    // manager below is built with it, so it must also exist before that.
    m_mailSettings = std::make_unique<MailSettings>(*m_smtpServer);
    m_debugSessions = std::make_unique<debug::DebugManager>(in.notifications);
    m_processManager = std::make_unique<ProcessManager>(ProcessManager::Services{
        in.ports, *m_logStreams, *m_mailSettings, *m_debugSessions, m_shell->rubyRehasher(),
        in.paths.varDir() + QStringLiteral("/site-processes")});

    const serving::ServingPaths servingPaths = serving::ServingPaths::forHome(in.paths, in.runner.paths());
    // Loaded once. Caddy and the board's factory work from this same copy, so a board made much
    // later still starts from the values read here.
    const serving::ServingSettings servingSettings = serving::ServingSettings::load(in.defaults);
    m_hosts = std::make_unique<serving::HostsFileManager>(in.runner.paths().hostsFile, in.runner);
    m_caddy = std::make_unique<serving::CaddyManager>(servingPaths, servingSettings, m_executor, *m_hosts);
    m_dnsmasq = std::make_unique<serving::DnsmasqProcess>(servingPaths);
    m_smtpService = std::make_unique<SmtpService>(*m_smtpServer);
    // Names the workspace itself, because the lambdas below are kept after the inputs struct is
    // gone.
    Workspace& workspace = in.workspace;
    // Holds the recipe for the board until serviceBoard() asks for it. The paths and settings are
    // captured by value because they are locals of this constructor; the managers are reached
    // through this when the recipe runs, so it may run only while they are alive.
    m_makeBoard = [this, &workspace, servingPaths, servingSettings] {
        return std::make_unique<serving::ServiceStatusManager>(
            serving::ServiceStatusManager::Services{
                *m_caddy, *m_smtpService, *m_dnsmasq, m_executor, m_runner,
                [&workspace](const QString& path) { (void)workspace.openFile(path); }},
            servingPaths, servingSettings);
    };

    m_runtimes = std::make_unique<runtimes::RuntimeInstallation>(runtimes::RuntimeInstallation::Dependencies{
        in.defaults,
        *m_settings,
        m_executor,
        *m_shell,
        in.paths,
        [&workspace](const QUrl& url) { (void)workspace.openUrl(url); },
        std::nullopt,
        std::nullopt,
        {},
        &m_runner});
    runtimes::InstallationManager::recoverInterruptedTasks(in.context);
}

// The first call builds the board and later calls return the same one. Code that only wants to
// know whether a board exists must ask hasServiceBoard(), since calling this would create it.
serving::ServiceStatusManager& AppManagers::serviceBoard() {
    if (!m_board)
        m_board = m_makeBoard();
    return *m_board;
}

serving::SmtpCaptureService& AppManagers::smtpService() {
    return *m_smtpService;
}

// Call it once the constructor has finished and the runner exists. The steps follow the
// references: certificates before the site manager, the site manager before the catalog and
// registry, the catalog before discovery, and the registry before the configuration manager.
void AppManagers::createSiteLifecycle(SiteRunner& runner, ModelContext& context, const HomePaths& paths) {
    m_certificates =
        std::make_unique<serving::SSLCertificateGenerator>(m_caddy->paths(), m_executor, m_runner);
    // The Caddy manager is the Caddyfile's one writer: a new certificate asks it for a reload.
    m_certificates->setCaddyReloadRequest([caddy = QPointer<serving::CaddyManager>(m_caddy.get())] {
        // The QPointer clears itself if the Caddy manager is destroyed first, so the callback
        // holds no dangling pointer. Whether Caddy runs is asked inside the posted function, so a
        // server stopped in the meantime is not reloaded.
        postTo(caddy, [](serving::CaddyManager& manager) {
            if (manager.isRunning())
                manager.reloadConfiguration({}, true);
        });
    });
    m_siteManager = std::make_unique<sites::SiteManager>(*m_caddy, runner, *m_hosts, *m_certificates);
    // Fills the list from the store before the catalog and the registry exist, so sites they add
    // later join the stored ones.
    m_siteManager->setSites(context.fetch<ProjectSite>());
    sites::SiteManager* siteList = m_siteManager.get();
    serving::CaddyManager* caddy = m_caddy.get();
    // The callback tells the site manager and Caddy about a site and always reports success. It
    // holds raw pointers, which stay valid because the catalog is released before both.
    m_catalog = std::make_unique<sites::StoreSiteCatalog>(
        context, [siteList, caddy](ProjectSite* site) -> Result<void, QString> {
            siteList->addSite(site);
            caddy->addSite(site);
            return {};
        });
    AppSettings* settings = m_appSettings.get();
    m_discovery = std::make_unique<sites::SiteDiscoveryManager>(
        *m_catalog,
        [settings] {
            // Read from the settings object at each call, so discovery gets the current values and
            // not those from start-up.
            return sites::SiteDiscoverySettings{settings->enableAutomaticSiteDiscovery(),
                                                settings->siteDiscoveryPaths(),
                                                settings->siteDiscoveryInterval()};
        },
        paths);
    // Used by the clone manager and, through gitRunner(), by the deployment manager outside this
    // class, so both must be gone before it is released.
    m_gitRunner = std::make_unique<sites::GitCommandRunner>(m_executor);
    m_cloneManager =
        std::make_unique<sites::GitCloneManager>(*m_gitRunner, paths, QStringLiteral("https://github.com/"));
    m_railsGenerator = std::make_unique<sites::RailsProjectGenerator>(m_executor, paths);
    m_siteRegistry = std::make_unique<ManagedSiteRegistry>(context, *m_siteManager, *m_caddy);
    m_configManager = std::make_unique<VelmoraConfigManager>(*m_siteRegistry, *m_settings, m_defaults);
}

// Runs twice at quit: AppServices calls it before it drops the site runner, and the destructor
// calls it again. The second pass finds null pointers, on which reset() does nothing.
void AppManagers::releaseSiteLifecycle() {
    m_configManager.reset();
    m_siteRegistry.reset();
    m_railsGenerator.reset();
    m_cloneManager.reset();
    m_gitRunner.reset();
    m_discovery.reset();
    m_catalog.reset();
    m_siteManager.reset();
    m_certificates.reset();
}

// Must be defined in this file, where the nested adapter classes are complete, because unique_ptr
// needs the full type to delete its object.
AppManagers::~AppManagers() {
    // Reverse order of creation. The process manager's end stops every site's processes.
    releaseSiteLifecycle();
    m_runtimes.reset();
    // The board was given Caddy, the capture service and dnsmasq, so it goes before all three. It
    // may never have been made, which reset() accepts.
    m_board.reset();
    m_smtpService.reset();
    m_dnsmasq.reset();
    // Caddy was constructed with the hosts file manager, so it is released first.
    m_caddy.reset();
    m_hosts.reset();
    m_processManager.reset();
    m_debugSessions.reset();
    m_mailSettings.reset();
    m_emailStore.reset();
    m_smtpServer.reset();
    m_mailStorage.reset();
    m_logStreams.reset();
    m_shell.reset();
    m_loginItem.reset();
    m_migration.reset();
    m_settings.reset();
    m_appSettings.reset();
}

} // namespace velmora
