/*
 * Keeps the list of sites Caddy serves and turns it into the Caddyfile. Adding, removing or
 * updating a site changes the list first and then, if Caddy is running, asks for a reload;
 * otherwise the caller's completion is called at once. The configuration text is built from a
 * fresh snapshot of the sites, so a site's properties must be set before the change is announced.
 * The list holds weak pointers, because sites may be deleted elsewhere, and its readers skip the
 * dead ones. Installing Caddy and editing the hosts file are handed to helpers that report back
 * through callbacks.
 */
#include "serving/CaddyManager.h"

#include "models/ProjectSite.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"
#include "serving/CaddyInstaller.h"
#include "serving/DefaultTestPage.h"
#include "serving/HostsFileManager.h"
#include "serving/ServerProcess.h"

#include <QDir>
#include <QFileInfo>

namespace velmora::serving {

// What detail holds depends on the code: a site's name for the two site errors, a reason for
// others, and nothing that is shown for the remaining ones.
QString CaddyManagerError::message() const {
    switch (code) {
    case Code::ConfigReloadFailed:
        return QStringLiteral("Failed to reload Caddy configuration: ") + detail;
    case Code::ConfigValidationFailed:
        return QStringLiteral("Invalid Caddy configuration: ") + detail;
    case Code::SiteAlreadyExists:
        return QStringLiteral("Site '") + detail + QStringLiteral("' already exists");
    case Code::SiteNotFound:
        return QStringLiteral("Site '") + detail + QStringLiteral("' not found");
    case Code::CaddyInstallationFailed:
        return QStringLiteral("Failed to install Caddy: ") + detail;
    case Code::CaddyNotFound:
        return QStringLiteral("Caddy binary not found");
    case Code::CaddyStartFailed:
        return detail.isEmpty() ? QStringLiteral("Failed to start Caddy server")
                                : QStringLiteral("Failed to start Caddy server: ") + detail;
    case Code::CaddyNotRunning:
        return QStringLiteral("Caddy server is not running");
    case Code::ConfigGenerationFailed:
        return QStringLiteral("Failed to generate Caddy configuration");
    }
    // The switch has no default, so a compiler can warn when a new code lacks a message; a value
    // outside the enum ends here with empty text.
    return {};
}

// The binary is resolved from the member m_paths, as the parameter has already been moved from.
// This needs m_paths to be declared before m_binaryPath in the class. Failures to create the
// folders do not stop construction.
CaddyManager::CaddyManager(ServingPaths paths, ServingSettings settings, CommandExecutor& executor,
                           HostsFileManager& hosts, QObject* parent)
    : QObject(parent)
    , m_paths(std::move(paths))
    , m_settings(std::move(settings))
    , m_executor(executor)
    , m_hosts(hosts)
    , m_binaryPath(resolveCaddyBinary(m_paths)) {
    QDir().mkpath(m_paths.velmoraRoot);
    QDir().mkpath(m_paths.binDir);
    (void)createCaddyDirectories();
}

void CaddyManager::setRunning(bool running) {
    if (m_isRunning == running)
        return;
    m_isRunning = running;
    // Emitted after the member is set, so a slot that asks the manager sees the new state.
    emit isRunningChanged(running);
}

// Hands the completion to postToMain instead of calling it here, which lets background work use
// it. An empty completion is allowed.
void CaddyManager::respond(Completion completion, CaddyOutcome outcome) {
    postToMain(QPointer<CaddyManager>(this), [completion = std::move(completion), outcome] {
        if (completion)
            completion(outcome);
    });
}

// Without a managed binary the path found at construction stays in use.
void CaddyManager::updateBinaryPath() {
    if (!QFileInfo::exists(m_paths.caddyBinary))
        return;
    m_binaryPath = m_paths.caddyBinary;
    SystemLog::log(QStringLiteral("Updated Caddy binary path to managed location: ") + m_binaryPath);
}

void CaddyManager::installCaddy(Progress progress, Completion completion) {
    const auto report = [progress](const QString& message, double fraction) {
        if (progress)
            progress(message, fraction);
    };
    QPointer<CaddyManager> self(this);
    // The job reads the paths, settings and executor through this, so the manager must outlive it.
    // Progress is called directly from the job, whereas the end result goes back through postTo.
    m_work.async([this, self, report, completion] {
        report(QStringLiteral("Preparing Caddy installation..."), 0.0);
        // An existing managed binary ends the job with success at once; nothing is downloaded and
        // m_binaryPath is not touched.
        if (QFileInfo::exists(m_paths.caddyBinary))
            return respond(completion, {});
        report(QStringLiteral("Downloading Caddy..."), 0.1);
        CaddyInstaller installer(m_paths, m_settings, m_executor);
        CaddyOutcome outcome = installer.perform(report);
        if (outcome)
            report(QStringLiteral("Caddy installation complete!"), 1.0);
        // The path is updated before the completion runs, so a completion that starts Caddy
        // already gets the new binary.
        postTo(self, [completion, outcome](CaddyManager& manager) {
            if (outcome)
                manager.updateBinaryPath();
            if (completion)
                completion(outcome);
        });
    });
}

// Copies what the generators need out of the live site objects. Stopped sites are included and
// marked by their running flag.
QList<CaddySiteConfig> CaddyManager::siteConfigs() const {
    QList<CaddySiteConfig> configs;
    for (const QPointer<ProjectSite>& site : m_sites) {
        if (!site)
            continue;
        // The values are matched by position, so their order must follow the fields of
        // CaddySiteConfig. A site without a valid custom configuration passes nullopt.
        configs.append({site->name(), site->domain(), site->validDomains(), site->httpPort(), site->hasSSL(),
                        site->isRunning(),
                        site->hasValidCustomCaddyConfig() ? site->renderCustomCaddyConfig(m_paths.sslDir)
                                                          : std::nullopt});
    }
    return configs;
}

CaddyfileOptions CaddyManager::caddyfileOptions() const {
    CaddyfileOptions options;
    options.adminAddress = adminAddress();
    options.httpPort = m_paths.httpPort;
    options.httpsPort = m_paths.httpsPort;
    options.bindAddresses = m_paths.bindAddresses;
    options.rootFolder = m_paths.defaultPageDir;
    options.sslDir = m_paths.sslDir;
    // A wildcardHostName of "demo" gives *.ny1.demo.test.
    options.wildcardHost = QStringLiteral("*.ny1.") + m_settings.wildcardHostName + QStringLiteral(".test");
    options.configPath = m_paths.caddyfile;
    return options;
}

QString CaddyManager::caddyfileText() const {
    return caddyfile::plain(siteConfigs(), caddyfileOptions());
}

QString CaddyManager::sslCaddyfileText() const {
    return caddyfile::withLocalCerts(siteConfigs(), caddyfileOptions());
}

// The test page is created first, because the configuration names its folder as the root folder.
// Success is logged here; a failure is left to the caller.
Result<void, QString> CaddyManager::writeCaddyfile(const QString& text, const QString& logLine) {
    createDefaultTestPage();
    // Every start and every reload writes it anew from the sites before Caddy reads it.
    auto written = writeFileAtomically(m_paths.caddyfile, text.toUtf8(), std::nullopt, WriteDurability::Regenerated);
    if (written)
        SystemLog::log(logLine);
    return written;
}

int runningCount(const QList<CaddySiteConfig>& configs) {
    return static_cast<int>(
        std::count_if(configs.cbegin(), configs.cend(), [](const auto& c) { return c.running; }));
}

// The snapshot is taken once, so the number in the log belongs to the same sites as the written
// text.
Result<void, QString> CaddyManager::generateCaddyfile() {
    const auto configs = siteConfigs();
    return writeCaddyfile(caddyfile::plain(configs, caddyfileOptions()),
                          QStringLiteral("Generated Caddyfile with ") +
                              QString::number(runningCount(configs)) +
                              QStringLiteral(" sites and *.test fallback"));
}

Result<void, QString> CaddyManager::generateSSLCaddyfile() {
    const auto configs = siteConfigs();
    return writeCaddyfile(caddyfile::withLocalCerts(configs, caddyfileOptions()),
                          QStringLiteral("Generated Caddyfile with SSL support and ") +
                              QString::number(runningCount(configs)) + QStringLiteral(" sites"));
}

QString CaddyManager::createDefaultTestPage() {
    const QString folder = m_paths.defaultPageDir;
    QDir().mkpath(folder);
    // An existing page is never overwritten, so changes made to it survive. A failed write is only
    // logged, and the folder is returned either way.
    if (!QFileInfo::exists(m_paths.defaultPage)) {
        auto written = writeFileAtomically(m_paths.defaultPage, defaultTestPageHtml().toUtf8());
        SystemLog::log(written ? QStringLiteral("Created default test page at: ") + m_paths.defaultPage
                               : QStringLiteral("Failed to create default test page: ") + written.error());
    }
    return folder;
}

Result<void, QString> CaddyManager::createCaddyDirectories() {
    const QString config = QFileInfo(m_paths.caddyfile).absolutePath();
    // mkpath also succeeds for a folder that already exists, so repeated calls do no harm. The
    // first failure ends the loop.
    for (const QString& dir : {config, m_paths.caddyDataDir})
        if (!QDir().mkpath(dir))
            return Result<void, QString>::failure(QStringLiteral("Cannot create ") + dir);
    SystemLog::log(QStringLiteral("Created Caddy directories:"));
    SystemLog::log(QStringLiteral("  Config: ") + config);
    SystemLog::log(QStringLiteral("  Data: ") + m_paths.caddyDataDir);
    return {};
}

// Shared by addSite and updateSite, which look a site up by name rather than by pointer. An update
// may therefore put a different object with the same name in the old one's place. Dead entries
// never match.
void CaddyManager::changeSite(ProjectSite* site, bool add, Completion completion) {
    qsizetype index = -1;
    for (qsizetype i = 0; i < m_sites.size(); ++i)
        if (m_sites[i] && m_sites[i]->name() == site->name()) {
            index = i;
            break;
        }
    // Adding needs an unknown name and updating a known one. Adding "blog" when it sits at index 0
    // gives changed = false: the list stays as it is and the caller gets success, not an error.
    const bool changed = add ? index < 0 : index >= 0;
    if (add && changed)
        m_sites.append(site);
    else if (!add && changed)
        m_sites[index] = site;
    // Updating a known site counts as a change even with the same pointer, since its properties
    // may differ. The completion is moved into the reload, so it must not be used after this.
    if (changed && m_isRunning)
        return reloadConfiguration(std::move(completion));
    if (completion)
        completion({});
}

void CaddyManager::addSite(ProjectSite* site, Completion completion) {
    changeSite(site, true, std::move(completion));
}

void CaddyManager::removeSite(ProjectSite* site, Completion completion) {
    const qsizetype before = m_sites.size();
    // Unlike changeSite this compares pointers, so another object with the same name stays.
    // Entries of deleted sites are swept out as well, and their removal alone is enough to cause a
    // reload below.
    m_sites.removeIf([site](const QPointer<ProjectSite>& known) { return !known || known == site; });
    if (m_sites.size() != before && m_isRunning)
        return reloadConfiguration(std::move(completion));
    if (completion)
        completion({});
}

void CaddyManager::updateSite(ProjectSite* site, Completion completion) {
    changeSite(site, false, std::move(completion));
}

void CaddyManager::enableSSL(ProjectSite* site) {
    // Set before updateSite, because a reload reads the flag from the site when it builds the
    // configuration.
    site->setHasSSL(true);
    // Copied now, as the site may be deleted before the completion runs.
    const QString name = site->name();
    updateSite(site, [name](const CaddyOutcome& outcome) {
        SystemLog::log(outcome ? QString(QStringLiteral("Enabled SSL for site: ") + name +
                                         QStringLiteral(" - Using custom SSL certificates"))
                               : QString(QStringLiteral("Failed to enable SSL for site ") + name +
                                         QStringLiteral(": ") + outcome.error().message()));
    });
}

void CaddyManager::disableSSL(ProjectSite* site) {
    // The flag is not put back if the reload fails; the failure is only logged.
    site->setHasSSL(false);
    const QString name = site->name();
    updateSite(site, [name](const CaddyOutcome& outcome) {
        SystemLog::log(outcome ? QString(QStringLiteral("Disabled SSL for site: ") + name)
                               : QString(QStringLiteral("Failed to disable SSL for site ") + name +
                                         QStringLiteral(": ") + outcome.error().message()));
    });
}

// The running flag and the process id come from different sources: setRunning keeps the first, the
// process object answers for the second.
CaddyStatus CaddyManager::getStatus() const {
    CaddyStatus status;
    status.isRunning = m_isRunning;
    status.processId = processId();
    for (const QPointer<ProjectSite>& site : m_sites)
        if (site && site->isRunning())
            ++status.activeSites;
    status.totalSites = static_cast<int>(m_sites.size());
    status.configPath = m_paths.caddyfile;
    status.dataPath = m_paths.caddyDataDir;
    return status;
}

std::optional<qint64> CaddyManager::processId() const {
    return m_process ? m_process->processId() : std::nullopt;
}

// Takes the main domain of each live site, running or not, and leaves out names that cannot be
// served, so they do not reach the hosts file.
static QStringList primaryDomains(const QList<QPointer<ProjectSite>>& sites) {
    QStringList domains;
    for (const QPointer<ProjectSite>& site : sites)
        if (site && isServableDomain(site->domain()))
            domains.append(site->domain());
    return domains;
}

void CaddyManager::syncHostsFile(bool add) {
    const QStringList domains = primaryDomains(m_sites);
    if (domains.isEmpty())
        return;
    // The first function does the change, the second logs its result. Both hold their own copy of
    // the domains, so later changes to m_sites do not affect the work or the message.
    HostsFileAsyncOperation(
        m_hosts,
        [domains, add](HostsFileManager& m) {
            return add ? m.addDomains(domains) : m.removeDomains(domains);
        },
        [domains, add](const HostsResult<bool>& r) {
            const QString verb = add ? QStringLiteral("add") : QStringLiteral("remove");
            if (!r)
                return SystemLog::log(QStringLiteral("Warning: Failed to ") + verb +
                                      QStringLiteral(" domains ") +
                                      (add ? QStringLiteral("to") : QStringLiteral("from")) +
                                      QStringLiteral(" hosts file: ") + r.error().message());
            // The number is how many domains were asked for, not how many lines changed.
            SystemLog::log((add ? QStringLiteral("Added ") : QStringLiteral("Removed ")) +
                           QString::number(domains.size()) +
                           (add ? QStringLiteral(" domains to hosts file: ")
                                : QStringLiteral(" domains from hosts file: ")) +
                           domains.join(QStringLiteral(", ")));
        })
        .execute(this);
}

void CaddyManager::addSiteDomainsToHostsFile() {
    syncHostsFile(true);
}

// The domains are read from m_sites at the time of the call, so a site already taken off the list
// keeps its entry. Call this before removeSite.
void CaddyManager::removeSiteDomainsFromHostsFile() {
    syncHostsFile(false);
}

} // namespace velmora::serving
