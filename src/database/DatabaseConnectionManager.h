#pragma once

#include "database/DatabaseAdapter.h"
#include "platform/JobTracker.h"

#include <QMutex>
#include <QObject>

#include <functional>
#include <memory>

namespace velmora {
class TaskOwner;
class ProjectSite;
} // namespace velmora

namespace velmora::database {

// Owns the connection to one site's database for the database screens: reads the development
// settings of the site's config/database.yml, connects an adapter of the configured kind and
// publishes where the connection stands. Published state changes on the main thread only.
class DatabaseConnectionManager : public QObject {
    Q_OBJECT
public:
    struct ConnectionStatus {
        enum class State { Error, Disconnected, Connecting, Connected };
        State state = State::Disconnected;
        QString error; // the error's description, for State::Error

        friend bool operator==(const ConnectionStatus&, const ConnectionStatus&) = default;
    };
    using ProjectPathSource = std::function<QString()>;
    using Completion = std::function<void(const DatabaseResult<void>&)>;

    // The project folder is asked for on the main thread at every connect. Statements and the
    // connect itself run on `queue`, which must be a concurrent queue that outlives the manager.
    DatabaseConnectionManager(ProjectPathSource projectPath, TaskOwner& queue, QObject* parent = nullptr);
    ~DatabaseConnectionManager() override;

    // The site's project folder, read at connect time; the manager follows a moved project.
    static ProjectPathSource projectPathOf(const ProjectSite& site);

    ConnectionStatus connectionStatus() const { return m_status; }
    const std::optional<DatabaseConnectionInfo>& databaseInfo() const { return m_databaseInfo; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    std::shared_ptr<DatabaseAdapter> adapter() const;
    TaskOwner& queue() const { return m_queue; }
    // The settings the connected adapter was made from; none while not connected. A write that
    // must not join a transaction left open on the shared connection opens its own from them.
    std::optional<DatabaseConnectionConfig> connectionConfig() const;

    // Reads the configuration and connects a fresh adapter; `done` runs on the main thread.
    void connect(Completion done = {});
    void disconnect();

    // Runs one statement through the connected adapter. Blocks: call it off the main thread.
    DatabaseResult<QueryResult> executeQuery(const QString& sql, const QVariantList& values = {},
                                             const QueryControl& control = {}) const;
    // The same, keeping a possibly large result in the compact form. Blocks: call it off the main
    // thread; control.cancel() from any thread stops the statement.
    DatabaseResult<CompactResult> executeCompactQuery(const QString& sql, const QueryControl& control = {}) const;

signals:
    void connectionStatusChanged();
    void databaseInfoChanged();
    void errorMessageChanged();

private:
    void setStatus(ConnectionStatus status);
    void setDatabaseInfo(std::optional<DatabaseConnectionInfo> info);
    void setErrorMessage(std::optional<QString> message);

    ProjectPathSource m_projectPath;
    TaskOwner& m_queue;
    ConnectionStatus m_status;
    std::optional<DatabaseConnectionInfo> m_databaseInfo;
    std::optional<QString> m_errorMessage;
    JobTracker m_attempts; // a newer connect (or a disconnect) drops an older attempt's adapter

    mutable QMutex m_adapterMutex; // statements read the adapter from work threads
    std::shared_ptr<DatabaseAdapter> m_adapter;
    std::optional<DatabaseConnectionConfig> m_config;
};

// A fresh connection of its own to the database that `config` names. Blocks: call it off the main
// thread. It closes when its last user lets go.
DatabaseResult<std::shared_ptr<DatabaseAdapter>> openConnection(const DatabaseConnectionConfig& config);

} // namespace velmora::database
