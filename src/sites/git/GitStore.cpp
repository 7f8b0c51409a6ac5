/*
 * Runs repository reads on the runner and puts the results into the list, the selection and the
 * two flags. The job lambdas capture just copied paths, not the store; members change in the
 * functions that receive the finished result. A full load replaces the list, while a refresh swaps
 * a single entry.
 */
#include "sites/git/GitStore.h"

#include "sites/git/GitCommandRunner.h"

namespace velmora::sites {

GitStore::GitStore(GitCommandRunner& runner, std::function<QStringList()> projectPaths, QObject* parent)
    : QObject(parent)
    , m_runner(runner)
    , m_projectPaths(std::move(projectPaths)) {}

void GitStore::setSelectedRepository(std::optional<GitRepository> repository) {
    m_selectedRepository = std::move(repository);
    emit selectedRepositoryChanged();
}

void GitStore::loadRepositories() {
    setScanning(true);
    const JobTracker::Ticket load = m_loads.start();
    const QStringList paths = m_projectPaths(); // taken once: later changes do not affect this load
    m_runner.async<QList<GitRepository>>(
        this,
        [paths](const GitCommandRunner& runner) {
            QList<GitRepository> found;
            for (const QString& path : paths)
                if (auto repository = runner.getRepositoryInfo(path))
                    found.append(std::move(*repository));
            return found;
        },
        [this, load](QList<GitRepository> found) {
            // The scanning flag is left on here as well, because the newer load is still to finish
            // and will clear it.
            if (load.isStale())
                return; // a newer load has been asked for and will publish its own list
            m_repositories = std::move(found);
            emit repositoriesChanged();
            setScanning(false);
        });
}

void GitStore::refreshRepository(const GitRepository& repository) {
    ++m_refreshesRunning;
    setLoading(true);
    const QString path = repository.path();
    m_runner.async<std::optional<GitRepository>>(
        this, [path](const GitCommandRunner& runner) { return runner.getRepositoryInfo(path); },
        [this, repository](std::optional<GitRepository> fresh) {
            // If the folder no longer gives a repository, the old entry stays in the list.
            if (fresh)
                replaceEntry(repository, *fresh);
            // Refreshes may overlap: with two running, the first to finish takes the count from 2
            // to 1 and loading stays on until the second is done.
            if (--m_refreshesRunning == 0)
                setLoading(false);
        });
}

// Matches by the old record's id, since a newly made record has an id of its own. If a load has
// replaced the list meanwhile, no entry matches and nothing changes.
void GitStore::replaceEntry(const GitRepository& old, const GitRepository& fresh) {
    for (qsizetype i = 0; i < m_repositories.size(); ++i) {
        if (m_repositories.at(i).id() != old.id())
            continue;
        m_repositories.replace(i, fresh);
        emit repositoriesChanged();
        if (m_selectedRepository && m_selectedRepository->id() == old.id())
            setSelectedRepository(fresh);
        return;
    }
}

void GitStore::setScanning(bool scanning) {
    if (m_isScanning == scanning)
        return;
    m_isScanning = scanning;
    emit isScanningChanged(scanning);
}

void GitStore::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged(loading);
}

} // namespace velmora::sites
