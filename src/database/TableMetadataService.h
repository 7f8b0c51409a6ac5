#pragma once

#include "database/DatabaseAdapter.h"
#include "platform/JobTracker.h"

#include <QObject>

#include <functional>
#include <vector>

namespace velmora::database {

class DatabaseConnectionManager;

// Loads the description of every table of the connected database for the database screens.
class TableMetadataService : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const DatabaseResult<void>&)>;

    explicit TableMetadataService(DatabaseConnectionManager& connectionManager, QObject* parent = nullptr);

    const std::vector<DatabaseTableInfo>& tables() const { return m_tables; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }

    // Loads in the background; the published state and `done` change on the main thread. A load
    // overtaken by a newer one is dropped.
    void loadTables(Completion done = {});

    // Every readable table, sorted by name; a table that cannot be read is left out with a line on
    // standard output. Blocks: call it off the main thread.
    static DatabaseResult<std::vector<DatabaseTableInfo>>
    fetchAllTables(const std::shared_ptr<DatabaseAdapter>& adapter);

signals:
    void tablesChanged();
    void isLoadingChanged();
    void errorMessageChanged();

private:
    void setLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);

    DatabaseConnectionManager& m_connectionManager;
    std::vector<DatabaseTableInfo> m_tables;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    JobTracker m_loads; // a newer load drops the tables of an older one
};

} // namespace velmora::database
