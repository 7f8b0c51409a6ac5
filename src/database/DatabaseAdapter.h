#pragma once

#include "database/CompactResult.h"
#include "database/DatabaseRecords.h"
#include "platform/Result.h"

#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace velmora::database {

enum class DatabaseAdapterType { Sqlite, Postgresql, Mysql };

inline constexpr std::array<DatabaseAdapterType, 3> allDatabaseAdapterTypes{
    DatabaseAdapterType::Sqlite, DatabaseAdapterType::Postgresql, DatabaseAdapterType::Mysql};

// The adapter names of Rails database configurations: "sqlite3", "postgresql", "mysql2".
QString rawValue(DatabaseAdapterType type);
// Exact, case-sensitive match of a raw value.
std::optional<DatabaseAdapterType> databaseAdapterTypeFromRaw(const QString& raw);
// The kind an adapter name stands for; names of no known kind count as SQLite.
DatabaseAdapterType adapterTypeOf(const QString& adapterName);

struct DatabaseConnectionConfig {
    QString adapter = QStringLiteral("sqlite3");
    QString database; // for SQLite the path of the database file
    std::optional<QString> host;
    std::optional<int64_t> port;
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> sslmode;
    std::optional<QString> encoding;
    std::optional<int64_t> pool;
    std::optional<int64_t> timeout;

    DatabaseAdapterType adapterType() const { return adapterTypeOf(adapter); }
    friend bool operator==(const DatabaseConnectionConfig&, const DatabaseConnectionConfig&) = default;
};

struct DatabaseConnectionInfo {
    QString adapter;
    QString database;
    std::optional<QString> host;
    std::optional<int64_t> port;
    std::optional<QString> version;
    std::optional<QVariantMap> serverInfo; // SQLite: "file_path" (text), "file_size" (qint64)

    DatabaseAdapterType adapterType() const { return adapterTypeOf(adapter); }
    // The file path for SQLite; "Host: h, Port: p, Database: d" for a server.
    QString connectionDescription() const;
};

struct DatabaseAdapterError {
    enum class Kind {
        UnsupportedAdapter,
        ConnectionFailed,
        QueryFailed,
        ConfigurationError,
        NetworkError,
        NotConnected,
        AuthenticationFailed,
        TimeoutError,
    };
    Kind kind = Kind::QueryFailed;
    QString detail;

    static DatabaseAdapterError unsupportedAdapter(QString d) {
        return {Kind::UnsupportedAdapter, std::move(d)};
    }
    static DatabaseAdapterError connectionFailed(QString d) { return {Kind::ConnectionFailed, std::move(d)}; }
    static DatabaseAdapterError queryFailed(QString d) { return {Kind::QueryFailed, std::move(d)}; }
    static DatabaseAdapterError configurationError(QString d) {
        return {Kind::ConfigurationError, std::move(d)};
    }
    static DatabaseAdapterError notConnected() { return {Kind::NotConnected, {}}; }

    QString message() const;
    friend bool operator==(const DatabaseAdapterError&, const DatabaseAdapterError&) = default;
};

template <typename T> using DatabaseResult = Result<T, DatabaseAdapterError>;

// Lets a caller stop a statement that has become pointless (a count for a page the user has
// already left). Checked while the statement steps; a stopped statement fails with the engine's
// "interrupted" message.
// The adapter arms it with a way to stop the statement at once (sqlite3_interrupt) while that
// statement runs, and disarms it before the connection can run another one, so a late cancel never
// reaches somebody else's statement.
class QueryInterrupt {
public:
    void arm(std::function<void()> interrupt);
    void disarm();
    void fire();
    // Whether a statement runs under it now.
    bool isArmed() const;

private:
    mutable std::mutex m_mutex;
    std::function<void()> m_interrupt;
};

struct QueryControl {
    std::shared_ptr<std::atomic_bool> cancelled = std::make_shared<std::atomic_bool>(false);
    // Reads may run on a connection of their own, so a long count or sort never waits behind, or
    // holds up, the statements of the shared connection.
    bool readOnly = false;
    std::shared_ptr<QueryInterrupt> interrupt = std::make_shared<QueryInterrupt>();

    void cancel() const {
        cancelled->store(true);
        interrupt->fire();
    }
    bool isCancelled() const { return cancelled->load(); }
};

struct TableStatistics {
    int64_t rowCount = 0;
    int64_t sizeInBytes = 0;
    QString sizeText;
};

// One database kind. Every operation blocks and may be called from any thread except the main
// thread; the services run them on a work queue. One instance is shared by the connection
// manager, the table metadata service and the record service.
class DatabaseAdapter {
public:
    virtual ~DatabaseAdapter() = default;

    virtual DatabaseAdapterType adapterType() const = 0;
    virtual std::optional<DatabaseConnectionInfo> connectionInfo() const = 0;
    virtual bool isConnected() const = 0;

    virtual DatabaseResult<void> connect(const DatabaseConnectionConfig& config) = 0;
    virtual void disconnect() = 0;
    // Runs the first statement of the text with the values bound to its placeholders in order.
    virtual DatabaseResult<QueryResult> executeQuery(const QString& sql, const QVariantList& values = {},
                                                     const QueryControl& control = {}) = 0;
    // The same for a result that may be large: the rows go straight into the compact form. The
    // default reads them value by value through executeQuery().
    virtual DatabaseResult<CompactResult> executeCompactQuery(const QString& sql, const QueryControl& control = {});
    virtual DatabaseResult<QStringList> fetchTableNames() = 0;
    virtual DatabaseResult<DatabaseTableInfo> fetchTableInfo(const QString& table) = 0;
    virtual DatabaseResult<std::vector<ColumnInfo>> fetchColumns(const QString& table) = 0;
    virtual DatabaseResult<std::vector<IndexInfo>> fetchIndexes(const QString& table) = 0;
    virtual DatabaseResult<std::vector<ForeignKeyInfo>> fetchForeignKeys(const QString& table) = 0;
    virtual DatabaseResult<TableStatistics> fetchTableStatistics(const QString& table) = 0;
    // Whether a statement run through executeQuery()/executeCompactQuery() opened a transaction
    // that is not committed or rolled back yet.
    virtual bool isInTransaction() const { return false; }
};

// The adapters of server databases, which this version does not support: connecting answers so,
// and every other operation reports that no connection is open.
class ServerDatabaseAdapter : public DatabaseAdapter {
public:
    DatabaseAdapterType adapterType() const override { return m_type; }
    std::optional<DatabaseConnectionInfo> connectionInfo() const override { return std::nullopt; }
    bool isConnected() const override { return false; }

    DatabaseResult<void> connect(const DatabaseConnectionConfig& config) override;
    void disconnect() override {}
    DatabaseResult<QueryResult> executeQuery(const QString&, const QVariantList&,
                                             const QueryControl&) override;
    DatabaseResult<QStringList> fetchTableNames() override;
    DatabaseResult<DatabaseTableInfo> fetchTableInfo(const QString&) override;
    DatabaseResult<std::vector<ColumnInfo>> fetchColumns(const QString&) override;
    DatabaseResult<std::vector<IndexInfo>> fetchIndexes(const QString&) override;
    DatabaseResult<std::vector<ForeignKeyInfo>> fetchForeignKeys(const QString&) override;
    DatabaseResult<TableStatistics> fetchTableStatistics(const QString&) override;

protected:
    ServerDatabaseAdapter(DatabaseAdapterType type, QString productName)
        : m_type(type)
        , m_productName(std::move(productName)) {}

private:
    DatabaseAdapterType m_type;
    QString m_productName;
};

class MySQLAdapter : public ServerDatabaseAdapter {
public:
    MySQLAdapter()
        : ServerDatabaseAdapter(DatabaseAdapterType::Mysql, QStringLiteral("MySQL")) {}
};

class PostgreSQLAdapter : public ServerDatabaseAdapter {
public:
    PostgreSQLAdapter()
        : ServerDatabaseAdapter(DatabaseAdapterType::Postgresql, QStringLiteral("PostgreSQL")) {}
};

struct DatabaseAdapterFactory {
    // A new, separate, unconnected adapter on every call.
    static std::shared_ptr<DatabaseAdapter> createAdapter(DatabaseAdapterType type);
};

// A table, column or index name written as an SQL identifier: in double quotes, inner quotes doubled.
QString quotedIdentifier(const QString& name);

} // namespace velmora::database
