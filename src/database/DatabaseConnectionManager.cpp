/*
 * Keeps one shared adapter current and lends it to statements. A connect reads the settings and
 * opens an adapter in the background; the result is then installed and published, unless a newer
 * connect or a disconnect has overtaken it. Adapter and settings change together under one mutex
 * because work threads read them, while status, info and error message have no lock and stay on
 * the main thread.
 */
#include "database/DatabaseConnectionManager.h"

#include "database/BackgroundWork.h"
#include "database/DatabaseConfigReader.h"
#include "models/ProjectSite.h"

#include <QMutexLocker>

namespace velmora::database {

namespace {
// The adapter is set only when the outcome is a success. If the settings could not be read, config
// stays default-made.
struct Attempt {
    DatabaseResult<void> outcome;
    std::shared_ptr<DatabaseAdapter> adapter;
    DatabaseConnectionConfig config;
};
} // namespace

DatabaseConnectionManager::DatabaseConnectionManager(ProjectPathSource projectPath, TaskOwner& queue,
                                                     QObject* parent)
    : QObject(parent)
    , m_projectPath(std::move(projectPath))
    , m_queue(queue) {}

DatabaseConnectionManager::~DatabaseConnectionManager() {
    disconnect();
}

DatabaseConnectionManager::ProjectPathSource
DatabaseConnectionManager::projectPathOf(const ProjectSite& site) {
    // The guard turns null when the site is destroyed, so a later connect gets an empty path
    // instead of following a dangling pointer.
    QPointer<const ProjectSite> guard(&site);
    return [guard] { return guard ? guard->projectPath() : QString(); };
}

std::shared_ptr<DatabaseAdapter> DatabaseConnectionManager::adapter() const {
    QMutexLocker lock(&m_adapterMutex);
    return m_adapter;
}

std::optional<DatabaseConnectionConfig> DatabaseConnectionManager::connectionConfig() const {
    QMutexLocker lock(&m_adapterMutex);
    return m_config;
}

// The new adapter is not stored in any manager, so a manager's disconnect() does not close it.
DatabaseResult<std::shared_ptr<DatabaseAdapter>> openConnection(const DatabaseConnectionConfig& config) {
    std::shared_ptr<DatabaseAdapter> adapter = DatabaseAdapterFactory::createAdapter(config.adapterType());
    auto outcome = adapter->connect(config);
    if (!outcome)
        return DatabaseResult<std::shared_ptr<DatabaseAdapter>>::failure(outcome.error());
    return adapter;
}

void DatabaseConnectionManager::connect(Completion done) {
    setStatus({ConnectionStatus::State::Connecting, {}});
    setErrorMessage(std::nullopt);
    // Asked for here and copied into the job, so the worker touches neither the manager nor the
    // site.
    const QString projectPath = m_projectPath();
    // A newer connect (or a disconnect) overtakes this attempt; its adapter is then dropped.
    const JobTracker::Ticket attempt = m_attempts.start();

    std::function<Attempt()> work = [projectPath] {
        auto config = loadDatabaseConnectionConfig(projectPath);
        if (!config)
            return Attempt{DatabaseResult<void>::failure(config.error()), nullptr, {}};
        auto adapter = DatabaseAdapterFactory::createAdapter(config.value().adapterType());
        auto outcome = adapter->connect(config.value());
        return Attempt{outcome, outcome ? adapter : nullptr, config.value()};
    };
    // The ticket is captured as current because the parameter is also called attempt. An overtaken
    // attempt changes no state, yet done still receives its outcome.
    std::function<void(Attempt)> deliver = [this, current = attempt, done](Attempt attempt) {
        if (current.isCurrent()) {
            if (attempt.outcome) {
                {
                    QMutexLocker lock(&m_adapterMutex);
                    m_adapter = attempt.adapter; // the one replaced closes as its last user lets go
                    m_config = attempt.config;
                }
                // The lock has ended by now: a slot that calls adapter() would otherwise wait on a
                // mutex its own thread holds. Info comes before status, so a listener to Connected
                // finds it filled in.
                setDatabaseInfo(attempt.adapter->connectionInfo());
                setStatus({ConnectionStatus::State::Connected, {}});
            } else {
                const QString message = attempt.outcome.error().message();
                setErrorMessage(message);
                setStatus({ConnectionStatus::State::Error, message});
            }
        }
        if (done)
            done(attempt.outcome);
    };
    runInBackground(m_queue, this, std::move(work), std::move(deliver));
}

void DatabaseConnectionManager::disconnect() {
    // Cancelled first, so an attempt still in flight cannot install its adapter after this call.
    m_attempts.cancel();
    std::shared_ptr<DatabaseAdapter> old;
    {
        QMutexLocker lock(&m_adapterMutex);
        old.swap(m_adapter);
        m_config.reset();
    }
    // Closed outside the lock, so adapter() on another thread returns null at once instead of
    // waiting for the close.
    if (old)
        old->disconnect();
    setStatus({ConnectionStatus::State::Disconnected, {}});
    setDatabaseInfo(std::nullopt);
    setErrorMessage(std::nullopt);
}

DatabaseResult<QueryResult> DatabaseConnectionManager::executeQuery(const QString& sql,
                                                                    const QVariantList& values,
                                                                    const QueryControl& control) const {
    // The local reference keeps the adapter alive for the whole statement, even if a connect
    // replaces it meanwhile, and the mutex is not held while the statement runs.
    const auto connected = adapter();
    if (!connected)
        return DatabaseResult<QueryResult>::failure(DatabaseAdapterError::notConnected());
    return connected->executeQuery(sql, values, control);
}

DatabaseResult<CompactResult> DatabaseConnectionManager::executeCompactQuery(const QString& sql,
                                                                           const QueryControl& control) const {
    const auto connected = adapter();
    if (!connected)
        return DatabaseResult<CompactResult>::failure(DatabaseAdapterError::notConnected());
    return connected->executeCompactQuery(sql, control);
}

void DatabaseConnectionManager::setStatus(ConnectionStatus status) {
    if (m_status == status)
        return;
    m_status = std::move(status);
    emit connectionStatusChanged();
}

void DatabaseConnectionManager::setDatabaseInfo(std::optional<DatabaseConnectionInfo> info) {
    // Emits on every call, even from empty to empty; the other two setters skip equal values.
    m_databaseInfo = std::move(info);
    emit databaseInfoChanged();
}

void DatabaseConnectionManager::setErrorMessage(std::optional<QString> message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

} // namespace velmora::database
