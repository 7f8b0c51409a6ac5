/*
 * Maps adapter names to database kinds and kinds to adapter objects, and holds the parts that
 * adapters share. The server kinds are full objects whose connect, query and fetch calls return an
 * error result, so callers handle them like an ordinary failure. A statement and the thread that
 * may cancel it meet in QueryInterrupt, where one mutex orders arming, firing and disarming.
 */
#include "database/DatabaseAdapter.h"

#include "database/SQLiteAdapter.h"

namespace velmora::database {

// The empty string is reached only by a value outside the enum.
QString rawValue(DatabaseAdapterType type) {
    switch (type) {
    case DatabaseAdapterType::Sqlite:
        return QStringLiteral("sqlite3");
    case DatabaseAdapterType::Postgresql:
        return QStringLiteral("postgresql");
    case DatabaseAdapterType::Mysql:
        return QStringLiteral("mysql2");
    }
    return {};
}

// Searches through rawValue(), so both directions stay in step. Aliases are not accepted: "mysql"
// gives nullopt here, while adapterTypeOf() takes it as Mysql.
std::optional<DatabaseAdapterType> databaseAdapterTypeFromRaw(const QString& raw) {
    for (DatabaseAdapterType type : allDatabaseAdapterTypes)
        if (rawValue(type) == raw)
            return type;
    return std::nullopt;
}

// Ignores case, so "Postgres" gives Postgresql. An empty or misspelt name ends as Sqlite, so the
// result cannot tell whether a name was valid.
DatabaseAdapterType adapterTypeOf(const QString& adapterName) {
    const QString name = adapterName.toLower();
    if (name == QLatin1String("postgresql") || name == QLatin1String("postgres"))
        return DatabaseAdapterType::Postgresql;
    if (name == QLatin1String("mysql2") || name == QLatin1String("mysql"))
        return DatabaseAdapterType::Mysql;
    return DatabaseAdapterType::Sqlite;
}

QString DatabaseConnectionInfo::connectionDescription() const {
    if (adapterType() == DatabaseAdapterType::Sqlite)
        return database;
    QStringList parts;
    // Unset parts are left out together with their label: host "db" without a port gives "Host:
    // db, Database: shop".
    if (host)
        parts << QStringLiteral("Host: ") + *host;
    if (port)
        parts << QStringLiteral("Port: ") + QString::number(*port);
    parts << QStringLiteral("Database: ") + database;
    return parts.join(QStringLiteral(", "));
}

QString DatabaseAdapterError::message() const {
    switch (kind) {
    case Kind::UnsupportedAdapter:
        return QStringLiteral("Unsupported database adapter: ") + detail;
    case Kind::ConnectionFailed:
        return QStringLiteral("Failed to connect to database: ") + detail;
    case Kind::QueryFailed:
        return QStringLiteral("Query execution failed: ") + detail;
    case Kind::ConfigurationError:
        return QStringLiteral("Database configuration error: ") + detail;
    case Kind::NetworkError:
        return QStringLiteral("Network error: ") + detail;
    // This kind and the two below have fixed texts; a detail stored with them is not shown.
    case Kind::NotConnected:
        return QStringLiteral("Not connected to database");
    case Kind::AuthenticationFailed:
        return QStringLiteral("Database authentication failed");
    case Kind::TimeoutError:
        return QStringLiteral("Database operation timed out");
    }
    return detail;
}

// Fails without looking at the configuration or trying a connection.
DatabaseResult<void> ServerDatabaseAdapter::connect(const DatabaseConnectionConfig&) {
    return DatabaseResult<void>::failure(DatabaseAdapterError::configurationError(
        m_productName + QStringLiteral(" support not yet implemented")));
}

namespace {
// T appears only in the return type, so each caller has to name it.
template <typename T> DatabaseResult<T> notConnected() {
    return DatabaseResult<T>::failure(DatabaseAdapterError::notConnected());
}
} // namespace

DatabaseResult<QueryResult> ServerDatabaseAdapter::executeQuery(const QString&, const QVariantList&,
                                                                const QueryControl&) {
    return notConnected<QueryResult>();
}
DatabaseResult<QStringList> ServerDatabaseAdapter::fetchTableNames() {
    return notConnected<QStringList>();
}
DatabaseResult<DatabaseTableInfo> ServerDatabaseAdapter::fetchTableInfo(const QString&) {
    return notConnected<DatabaseTableInfo>();
}
DatabaseResult<std::vector<ColumnInfo>> ServerDatabaseAdapter::fetchColumns(const QString&) {
    return notConnected<std::vector<ColumnInfo>>();
}
DatabaseResult<std::vector<IndexInfo>> ServerDatabaseAdapter::fetchIndexes(const QString&) {
    return notConnected<std::vector<IndexInfo>>();
}
DatabaseResult<std::vector<ForeignKeyInfo>> ServerDatabaseAdapter::fetchForeignKeys(const QString&) {
    return notConnected<std::vector<ForeignKeyInfo>>();
}
DatabaseResult<TableStatistics> ServerDatabaseAdapter::fetchTableStatistics(const QString&) {
    return notConnected<TableStatistics>();
}

std::shared_ptr<DatabaseAdapter> DatabaseAdapterFactory::createAdapter(DatabaseAdapterType type) {
    switch (type) {
    case DatabaseAdapterType::Postgresql:
        return std::make_shared<PostgreSQLAdapter>();
    case DatabaseAdapterType::Mysql:
        return std::make_shared<MySQLAdapter>();
    case DatabaseAdapterType::Sqlite:
        // Leaves the switch for the shared return below, so even a value outside the enum yields
        // an adapter and the result is never null.
        break;
    }
    return std::make_shared<SQLiteAdapter>();
}

// Replaces an earlier callback. The callback later runs with the mutex held, so it must not call
// back into this object: std::mutex is not recursive and the thread would block itself.
void QueryInterrupt::arm(std::function<void()> interrupt) {
    std::lock_guard lock(m_mutex);
    m_interrupt = std::move(interrupt);
}

// Waits for a fire() in progress, so once this returns the callback is no longer running and what
// it refers to may go away.
void QueryInterrupt::disarm() {
    std::lock_guard lock(m_mutex);
    m_interrupt = nullptr;
}

bool QueryInterrupt::isArmed() const {
    std::lock_guard lock(m_mutex);
    return bool(m_interrupt);
}

// Does nothing when unarmed and is not remembered for a later arm(); such an early cancel survives
// only in the flag that QueryControl::cancel() sets first. The callback stays armed, so a second
// call runs it again.
void QueryInterrupt::fire() {
    std::lock_guard lock(m_mutex);
    if (m_interrupt)
        m_interrupt();
}

DatabaseResult<CompactResult> DatabaseAdapter::executeCompactQuery(const QString& sql, const QueryControl& control) {
    // No values are passed, so placeholders in the text get nothing bound here.
    auto result = executeQuery(sql, {}, control);
    if (!result)
        return DatabaseResult<CompactResult>::failure(result.error());
    return CompactResult::fromQueryResult(result.value());
}

QString quotedIdentifier(const QString& name) {
    QString inner = name;
    // Doubling comes before the outer quotes are added, or those would be doubled too: a"b becomes
    // "a""b".
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

} // namespace velmora::database
