#pragma once

#include "platform/TaskOwner.h"
#include "platform/HomePaths.h"
#include "sites/lifecycle/ProjectDetection.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

namespace velmora::sites {

class SiteCatalog;

struct SiteDiscoverySettings {
    bool enabled = true;
    QString paths = QStringLiteral("~/Velmora"); // comma-separated folders
    int intervalSeconds = 30;
};

// Turns project folders that appear in the watched folders into sites. The folders are read on
// the serial discovery queue; what a scan found is handed to the main thread, where the sites are
// checked, created and handed over one folder after another, so a rescan never duplicates a site.
class SiteDiscoveryManager : public QObject {
    Q_OBJECT
public:
    using SettingsReader = std::function<SiteDiscoverySettings()>;

    SiteDiscoveryManager(SiteCatalog& catalog, SettingsReader settings, HomePaths home,
                         QObject* parent = nullptr);
    ~SiteDiscoveryManager() override;

    QStringList watchedDirectories() const;
    void updateWatchedDirectories();
    // The start-up scan of every watched folder.
    void startDiscovery();
    // Watchers on every watched folder (made when missing) and the periodic rescan.
    void startWatching();
    void stopWatching();

    void ensureWatchedDirectoryExists(const QString& path);
    void watchDirectory(const QString& path);
    void startPeriodicScan(double intervalSeconds);

    // Puts one scan of the folder on the discovery queue.
    void scanDirectory(const QString& path);
    bool isWatching() const { return m_timer != nullptr; }
    QStringList watchedPaths() const { return m_watcher ? m_watcher->directories() : QStringList(); }

signals:
    // A scan's work on the main thread has ended (for tests and the status line).
    void scanFinished(const QString& path);

private:
    void scanAll();
    // On the discovery queue: the facts of every sub-folder, or none when the folder cannot be read.
    static std::optional<QList<ProjectFacts>> readFolder(const QString& path);
    void processProjects(const QList<ProjectFacts>& projects);
    void processProject(const ProjectFacts& facts);
    void createDiscoveredSite(const ProjectFacts& facts, RuntimeEnvironment* ruby,
                              const QList<RuntimeEnvironment*>& environments);

    SiteCatalog& m_catalog;
    SettingsReader m_settings;
    HomePaths m_home;
    mutable std::mutex m_mutex; // guards m_watchedDirectories, read by the queue's work items
    QStringList m_watchedDirectories;
    std::unique_ptr<QFileSystemWatcher> m_watcher;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<TaskOwner> m_queue; // last member: its scans end before the rest goes
};

} // namespace velmora::sites
