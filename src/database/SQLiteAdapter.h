#pragma once

#include "database/DatabaseAdapter.h"

#include <QMutex>

#include <memory>

struct sqlite3;

namespace velmora::database {

// The adapter of SQLite database files, on the SQLite C library. The connection is opened in the
// library's serialized mode, and each statement holds the connection's own mutex from prepare to
// finalize, so the services may run statements from several threads at once. Read-only statements
// that ask for it (QueryControl::readOnly) run on a pooled read connection of their own.
class SQLiteAdapter : public DatabaseAdapter {
public:
    SQLiteAdapter();
    ~SQLiteAdapter() override;

    DatabaseAdapterType adapterType() const override { return DatabaseAdapterType::Sqlite; }
    std::optional<DatabaseConnectionInfo> connectionInfo() const override;
    bool isConnected() const override;

    // Opens an existing database file; a missing file is an error, never created.
    DatabaseResult<void> connect(const DatabaseConnectionConfig& config) override;
    void disconnect() override;
    DatabaseResult<QueryResult> executeQuery(const QString& sql, const QVariantList& values = {},
                                             const QueryControl& control = {}) override;
    DatabaseResult<CompactResult> executeCompactQuery(const QString& sql, const QueryControl& control = {}) override;
    DatabaseResult<QStringList> fetchTableNames() override;
    DatabaseResult<DatabaseTableInfo> fetchTableInfo(const QString& table) override;
    DatabaseResult<std::vector<ColumnInfo>> fetchColumns(const QString& table) override;
    DatabaseResult<std::vector<IndexInfo>> fetchIndexes(const QString& table) override;
    DatabaseResult<std::vector<ForeignKeyInfo>> fetchForeignKeys(const QString& table) override;
    DatabaseResult<TableStatistics> fetchTableStatistics(const QString& table) override;
    bool isInTransaction() const override;

    class Connection;

private:
    std::shared_ptr<Connection> connection() const;
    DatabaseResult<std::vector<std::pair<QString, QString>>> storedStatements(const QString& table);

    mutable QMutex m_mutex; // guards the two members below, never held while a statement runs
    std::shared_ptr<Connection> m_connection;
    std::optional<DatabaseConnectionInfo> m_info;
};

// Runs the first statement of the text on an open handle. Exposed for the benchmarks, which compare
// it with the plain library.
DatabaseResult<QueryResult> runSqliteStatement(sqlite3* db, const QString& sql, const QVariantList& values,
                                               const QueryControl& control);
// The same, keeping the rows in the compact form.
DatabaseResult<CompactResult> runCompactSqliteStatement(sqlite3* db, const QString& sql, const QueryControl& control);

} // namespace velmora::database
