/*
 * Reads the description of the connected database's tables in the background and publishes the
 * list, the loading state and the last error through signals. loadTables runs fetchAllTables on
 * the connection manager's queue, and the delivery step publishes the outcome unless a newer load
 * has started. A failed load sets the error but keeps the tables of the previous one.
 */
#include "database/TableMetadataService.h"

#include "database/BackgroundWork.h"
#include "database/DatabaseConnectionManager.h"

#include <cstdio>

namespace velmora::database {

TableMetadataService::TableMetadataService(DatabaseConnectionManager& connectionManager, QObject* parent)
    : QObject(parent)
    , m_connectionManager(connectionManager) {}

DatabaseResult<std::vector<DatabaseTableInfo>>
TableMetadataService::fetchAllTables(const std::shared_ptr<DatabaseAdapter>& adapter) {
    using R = DatabaseResult<std::vector<DatabaseTableInfo>>;
    if (!adapter)
        return R::failure(DatabaseAdapterError::notConnected());
    auto names = adapter->fetchTableNames();
    // Only a failure to list the names fails the whole load; a single unreadable table does not
    // hide the others.
    if (!names)
        return R::failure(names.error());
    std::vector<DatabaseTableInfo> tables;
    for (const QString& name : names.value()) {
        auto info = adapter->fetchTableInfo(name);
        if (info) {
            tables.push_back(std::move(info).value());
            continue;
        }
        const QString line = QStringLiteral("Failed to load table info for ") + name + QStringLiteral(": ") +
                             info.error().message() + QLatin1Char('\n');
        std::fputs(line.toUtf8().constData(), stdout);
    }
    return tables;
}

void TableMetadataService::loadTables(Completion done) {
    setLoading(true);
    setErrorMessage(std::nullopt);
    const JobTracker::Ticket load = m_loads.start();
    using Tables = DatabaseResult<std::vector<DatabaseTableInfo>>;
    // The adapter is fetched now, on the calling thread, and the job keeps it alive; a null one
    // comes back as notConnected.
    std::function<Tables()> work = [adapter = m_connectionManager.adapter()] {
        return fetchAllTables(adapter);
    };
    std::function<void(Tables)> deliver = [this, load, done](Tables result) {
        // Leaves the loading state alone, since it now belongs to the newer load; `done` is not
        // called for this one.
        if (load.isStale())
            return;
        if (result) {
            m_tables = std::move(result).value();
            emit tablesChanged();
        } else {
            setErrorMessage(result.error().message());
        }
        setLoading(false);
        // Called last, so `done` already sees the new tables or error.
        if (done)
            done(result ? DatabaseResult<void>() : DatabaseResult<void>::failure(result.error()));
    };
    runInBackground(m_connectionManager.queue(), this, std::move(work), std::move(deliver));
}

void TableMetadataService::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void TableMetadataService::setErrorMessage(std::optional<QString> message) {
    if (m_errorMessage == message)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

} // namespace velmora::database
