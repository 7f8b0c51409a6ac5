/*
 * Finds projects in the watched folders and turns them into sites. Three triggers lead to a scan:
 * startDiscovery, a change seen by the watcher, and the periodic timer. Each scan reads folders on
 * the queue through readFolder and posts the facts back to the manager, where processProject
 * decides and createDiscoveredSite stores the site and hands it over. The watched list is the
 * state both sides share, so it is read and replaced under the mutex. Problems are logged and end
 * work on that folder or project, not on the rest.
 */
#include "sites/lifecycle/SiteDiscoveryManager.h"

#include "models/RuntimeEnvironment.h"
#include "platform/SystemLog.h"
#include "platform/MainThread.h"
#include "sites/lifecycle/SiteCatalog.h"

#include <QDir>
#include <QFileInfo>

namespace velmora::sites {

namespace {

void log(const QString& line) {
    SystemLog::log(line);
}

// Gives ["/a", "/b"] for two paths and [] for none; used for log lines.
QString quotedList(const QStringList& paths) {
    QStringList quoted;
    for (const QString& p : paths)
        quoted << QLatin1Char('"') + p + QLatin1Char('"');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Keeps the incoming order, so the name order from environmentsByName still holds when a runtime
// is selected.
QList<RuntimeEnvironment*> ofType(const QList<RuntimeEnvironment*>& all, RuntimeType type) {
    QList<RuntimeEnvironment*> kept;
    for (RuntimeEnvironment* env : all)
        if (env->runtimeType() == type)
            kept << env;
    return kept;
}

} // namespace

SiteDiscoveryManager::SiteDiscoveryManager(SiteCatalog& catalog, SettingsReader settings, HomePaths home,
                                           QObject* parent)
    : QObject(parent)
    , m_catalog(catalog)
    , m_settings(std::move(settings))
    , m_home(std::move(home))
    , m_queue(std::make_unique<TaskOwner>(QStringLiteral("com.velmora.site-discovery"))) {}

// The queue's destructor waits for a running scan; its results are then dropped with this object.
SiteDiscoveryManager::~SiteDiscoveryManager() = default;

// Returns a copy made under the lock, so callers can loop over it while the list is being
// replaced.
QStringList SiteDiscoveryManager::watchedDirectories() const {
    std::lock_guard lock(m_mutex);
    return m_watchedDirectories;
}

void SiteDiscoveryManager::updateWatchedDirectories() {
    const QStringList folders = parseDiscoveryPaths(m_settings().paths, m_home.home());
    {
        // Settings are read and parsed before the lock is taken, and it is released before
        // logging, so a scan waits no longer than the assignment takes.
        std::lock_guard lock(m_mutex);
        m_watchedDirectories = folders;
    }
    log(QStringLiteral("🔍 Updated watched directories: ") + quotedList(folders));
}

// Scans once and sets up neither watcher nor timer; startWatching does that, but leaves its first
// scan to the timer or a change.
void SiteDiscoveryManager::startDiscovery() {
    if (!m_settings().enabled) {
        log(QStringLiteral("🔍 Automatic site discovery is disabled"));
        return;
    }
    updateWatchedDirectories();
    log(QStringLiteral("🔍 Starting automatic site discovery in ") +
        QString::number(watchedDirectories().size()) + QStringLiteral(" directories"));
    scanAll();
}

void SiteDiscoveryManager::startWatching() {
    const SiteDiscoverySettings settings = m_settings();
    if (!settings.enabled) {
        log(QStringLiteral("🔍 Automatic site discovery is disabled, not starting watchers"));
        return;
    }
    // Dropping the old watcher and timer first makes a repeated call a clean restart: folders no
    // longer in the settings stop being watched.
    stopWatching();
    updateWatchedDirectories();
    const QStringList folders = watchedDirectories();
    // All folders are created before the first is watched. A path must exist to be watched, and
    // creating a folder inside one already watched would set off a needless rescan.
    for (const QString& folder : folders)
        ensureWatchedDirectoryExists(folder);
    for (const QString& folder : folders)
        watchDirectory(folder);
    startPeriodicScan(settings.intervalSeconds);
}

void SiteDiscoveryManager::ensureWatchedDirectoryExists(const QString& path) {
    // exists() follows links and is false for a link whose target is gone. The second test catches
    // that case, so no folder is created through a dangling link.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return;
    if (QDir().mkpath(path))
        log(QStringLiteral("✅ Created watched directory at ") + path);
    else
        log(QStringLiteral("❌ Failed to create watched directory at ") + path + QStringLiteral(": ") +
            QStringLiteral("could not create the folder"));
}

void SiteDiscoveryManager::watchDirectory(const QString& path) {
    // One watcher serves all folders and is created on first use, so the signal is connected once,
    // however many paths are added. It reports entries added to or removed from the folder itself,
    // not changes deeper down.
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this](const QString& changed) {
            log(QStringLiteral("📁 Directory changed, rescanning: ") + changed);
            scanDirectory(changed);
        });
    }
    // A folder watched twice (a duplicate entry of the setting) keeps one watcher.
    if (m_watcher->directories().contains(path))
        return;
    if (!QFileInfo(path).isDir() || !m_watcher->addPath(path)) {
        log(QStringLiteral("❌ Failed to open directory for watching: ") + path);
        return;
    }
    log(QStringLiteral("👀 Started watching directory: ") + path);
}

// Replaces any earlier timer. The timer also serves as the flag behind isWatching.
void SiteDiscoveryManager::startPeriodicScan(double intervalSeconds) {
    m_timer = std::make_unique<QTimer>();
    // A zero or negative interval from the settings would make a busy loop; one second is the least.
    m_timer->setInterval(std::max(1000, int(intervalSeconds * 1000.0)));
    connect(m_timer.get(), &QTimer::timeout, this, [this] {
        log(QStringLiteral("⏰ Periodic site discovery scan"));
        scanAll();
    });
    m_timer->start();
    log(QStringLiteral("⏰ Started periodic discovery timer (interval: ") +
        QString::number(intervalSeconds, 'f', 1) + QStringLiteral("s)"));
}

// Stops new triggers only; scans already on the queue still run and deliver their results.
void SiteDiscoveryManager::stopWatching() {
    m_watcher.reset();
    m_timer.reset();
    log(QStringLiteral("🛑 Stopped watching for site changes"));
}

// Reads all folders in one queue item but posts each folder's result separately, so early folders
// are processed without waiting for the later ones. A folder that cannot be read posts nothing
// here, so scanFinished is not emitted for it.
void SiteDiscoveryManager::scanAll() {
    QPointer<SiteDiscoveryManager> self(this);
    m_queue->async([self, this] {
        if (!self)
            return;
        // The list as it stands when the item runs.
        for (const QString& folder : watchedDirectories())
            if (auto projects = readFolder(folder))
                postTo(self, [projects = std::move(*projects), folder](SiteDiscoveryManager& m) {
                    m.processProjects(projects);
                    emit m.scanFinished(folder);
                });
    });
}

// Unlike scanAll, this posts back even when the folder could not be read, so each delivered scan
// ends in scanFinished and a listener is not left waiting.
void SiteDiscoveryManager::scanDirectory(const QString& path) {
    QPointer<SiteDiscoveryManager> self(this);
    m_queue->async([self, path] {
        auto projects = readFolder(path);
        postTo(self, [projects = std::move(projects), path](SiteDiscoveryManager& m) {
            if (projects)
                m.processProjects(*projects);
            emit m.scanFinished(path);
        });
    });
}

// None means the folder could not be read; an empty folder gives an empty list instead. Static, so
// it touches no member and needs no lock.
std::optional<QList<ProjectFacts>> SiteDiscoveryManager::readFolder(const QString& path) {
    if (!QFileInfo::exists(path)) {
        log(QStringLiteral("📁 Watched directory doesn't exist: ") + path);
        return std::nullopt;
    }
    const QDir dir(path);
    if (!dir.isReadable()) {
        log(QStringLiteral("❌ Failed to scan directory ") + path +
            QStringLiteral(": the folder cannot be read"));
        return std::nullopt;
    }
    // Hidden folders are included, plain files are not. Sorting by name fixes the order in which
    // new sites are created.
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    log(QStringLiteral("🔍 Found ") + QString::number(entries.size()) + QStringLiteral(" directories in ") +
        path);
    QList<ProjectFacts> projects;
    projects.reserve(entries.size());
    for (const QString& entry : entries)
        projects << readProjectFacts(path + QLatin1Char('/') + entry);
    return projects;
}

void SiteDiscoveryManager::processProjects(const QList<ProjectFacts>& projects) {
    for (const ProjectFacts& facts : projects)
        processProject(facts);
}

// Checks for an existing site right before creating one. If two queued scans both saw the same new
// folder, the first creates the site and the second stops at the check.
void SiteDiscoveryManager::processProject(const ProjectFacts& facts) {
    switch (facts.kind) {
    case DiscoveredKind::None:
        return;
    case DiscoveredKind::Rails:
        log(QStringLiteral("🛤️ Detected Rails project at ") + facts.path);
        break;
    case DiscoveredKind::Ruby:
        log(QStringLiteral("💎 Detected Ruby project at ") + facts.path);
        break;
    case DiscoveredKind::Procfile:
        log(QStringLiteral("📋 Detected project with Procfile at ") + facts.path);
        break;
    }
    const auto existing = m_catalog.hasSiteAt(facts.path);
    // If the lookup itself failed, the project is left alone, since it is unknown whether a site
    // exists.
    if (!existing) {
        log(QStringLiteral("❌ Failed to check for existing site: ") + existing.error());
        return;
    }
    if (existing.value()) {
        log(QStringLiteral("📍 Site already exists for project: ") + facts.folder);
        return;
    }
    const auto environments = m_catalog.environmentsByName();
    if (!environments) {
        log(QStringLiteral("❌ Failed to fetch Ruby environments: ") + environments.error());
        return;
    }
    const RuntimeChoice ruby = selectRubyRuntime(facts, ofType(environments.value(), RuntimeType::Ruby));
    // A Ruby environment is required for each kind that gets this far, including projects
    // recognised by their Procfile alone.
    if (!ruby.environment) {
        log(QStringLiteral("⚠️ No suitable Ruby environment found for project: ") + facts.folder);
        return;
    }
    log(ruby.logLine);
    createDiscoveredSite(facts, ruby.environment, environments.value());
}

// Takes the full environment list already fetched by processProject, so the Node.js choice needs
// no second fetch.
void SiteDiscoveryManager::createDiscoveredSite(const ProjectFacts& facts, RuntimeEnvironment* ruby,
                                                const QList<RuntimeEnvironment*>& environments) {
    // The domain comes from the folder name. A folder that yields none is skipped before anything
    // is stored.
    const auto domain = discoveredDomain(facts.folder);
    if (!domain) {
        log(QStringLiteral("⚠️ Skipping project ") + facts.path + QStringLiteral(": ") + domain.error());
        return;
    }
    log(QStringLiteral("🚀 Auto-creating site: ") + facts.folder + QStringLiteral(" at ") + facts.path);
    // Node.js is optional: with no choice the pointer is null and createSite leaves it out.
    const RuntimeChoice node = selectNodeRuntime(facts, ofType(environments, RuntimeType::NodeJs));
    if (!node.logLine.isEmpty())
        log(node.logLine);
    auto site = m_catalog.createSite(facts.folder, facts.path, domain.value(), ruby, node.environment);
    if (!site) {
        log(QStringLiteral("❌ Failed to save auto-discovered site: ") + site.error());
        return;
    }
    // Runs after the save, so a web server error is logged but does not undo the site; the closing
    // log line appears either way.
    const auto handed = m_catalog.handOver(site.value());
    if (!handed)
        log(QStringLiteral("❌ Failed to add auto-discovered site to Caddy: ") + handed.error());
    else
        log(QStringLiteral("✅ Added auto-discovered site to Caddy: ") + facts.folder);
    log(QStringLiteral("✅ Auto-discovered site created: ") + facts.folder);
}

} // namespace velmora::sites
