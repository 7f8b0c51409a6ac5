#pragma once

#include "platform/JobTracker.h"
#include "sites/git/GitRecords.h"

#include <QList>
#include <QObject>

#include <functional>
#include <optional>

namespace velmora::sites {

class GitCommandRunner;

// The git state of the sites' project folders, for the repository screens. Reads happen on the
// runner's queue; the list and the flags change on the main thread only.
class GitStore : public QObject {
    Q_OBJECT
public:
    // `projectPaths` gives the project folders of the sites, in the site list's order.
    GitStore(GitCommandRunner& runner, std::function<QStringList()> projectPaths, QObject* parent = nullptr);

    const QList<GitRepository>& repositories() const { return m_repositories; }
    const std::optional<GitRepository>& selectedRepository() const { return m_selectedRepository; }
    bool isScanning() const { return m_isScanning; }
    bool isLoading() const { return m_isLoading; }

    void setSelectedRepository(std::optional<GitRepository> repository);

    // Rebuilds the list from the sites' folders, one folder after another; folders without git
    // are left out. A newer load overtakes an older one still running.
    void loadRepositories();
    // Reads the repository's folder again and puts the new record in place of the entry with the
    // same id (and of the selection when it is that record).
    void refreshRepository(const GitRepository& repository);

signals:
    void repositoriesChanged();
    void selectedRepositoryChanged();
    void isScanningChanged(bool scanning);
    void isLoadingChanged(bool loading);

private:
    void setScanning(bool scanning);
    void setLoading(bool loading);
    void replaceEntry(const GitRepository& old, const GitRepository& fresh);

    GitCommandRunner& m_runner;
    std::function<QStringList()> m_projectPaths;
    QList<GitRepository> m_repositories;
    std::optional<GitRepository> m_selectedRepository;
    bool m_isScanning = false;
    bool m_isLoading = false;
    JobTracker m_loads;
    int m_refreshesRunning = 0;
};

} // namespace velmora::sites
