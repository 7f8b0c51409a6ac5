#include "database/SQLiteAdapter.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <sqlite3.h>

#include <vector>

namespace velmora::database {

namespace {

constexpr int kBusyTimeoutMs = 2000;
constexpr size_t kIdleReaders = 4;

// Opens an existing file; SQLITE_OPEN_CREATE is never passed, so a mistyped path is reported
// rather than left behind as a new empty database.
sqlite3* openHandle(const QString& path, int flags, QString* error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return nullptr;
    }
    if (!db) {
        *error = QStringLiteral("Failed to create SQLite connection");
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Sorts and groupings on unindexed columns build their temporary b-trees in memory: on a large
    // table that is several times faster than spilling them to temporary files.
    sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr);
    return db;
}

} // namespace

// One open database: the shared read-write handle and a few idle read-only handles. Statements
// keep it alive through a shared pointer, so a disconnect never closes a handle under a running
// statement; the last holder closes everything.
class SQLiteAdapter::Connection {
public:
    Connection(sqlite3* db, QString path)
        : m_db(db)
        , m_path(std::move(path)) {}
    ~Connection() {
        for (sqlite3* reader : m_idle)
            sqlite3_close_v2(reader);
        sqlite3_close_v2(m_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }

    sqlite3* takeReader(QString* error) {
        {
            QMutexLocker lock(&m_mutex);
            if (!m_idle.empty()) {
                sqlite3* reader = m_idle.back();
                m_idle.pop_back();
                return reader;
            }
        }
        return openHandle(m_path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, error);
    }

    void giveBack(sqlite3* reader) {
        QMutexLocker lock(&m_mutex);
        if (m_idle.size() < kIdleReaders)
            m_idle.push_back(reader);
        else
            sqlite3_close_v2(reader);
    }

private:
    sqlite3* m_db;
    QString m_path;
    QMutex m_mutex;
    std::vector<sqlite3*> m_idle;
};

SQLiteAdapter::SQLiteAdapter() = default;

SQLiteAdapter::~SQLiteAdapter() {
    disconnect();
}

std::optional<DatabaseConnectionInfo> SQLiteAdapter::connectionInfo() const {
    QMutexLocker lock(&m_mutex);
    return m_info;
}

bool SQLiteAdapter::isConnected() const {
    QMutexLocker lock(&m_mutex);
    return m_connection != nullptr;
}

bool SQLiteAdapter::isInTransaction() const {
    const std::shared_ptr<Connection> conn = connection();
    return conn && sqlite3_get_autocommit(conn->handle()) == 0;
}

std::shared_ptr<SQLiteAdapter::Connection> SQLiteAdapter::connection() const {
    QMutexLocker lock(&m_mutex);
    return m_connection;
}

DatabaseResult<void> SQLiteAdapter::connect(const DatabaseConnectionConfig& config) {
    using R = DatabaseResult<void>;
    if (config.adapterType() != DatabaseAdapterType::Sqlite)
        return R::failure(DatabaseAdapterError::unsupportedAdapter(config.adapter));
    disconnect();

    QString error;
    sqlite3* db = openHandle(config.database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, &error);
    if (!db)
        return R::failure(
            DatabaseAdapterError::connectionFailed(error + QStringLiteral(": ") + config.database));
    auto connection = std::make_shared<Connection>(db, config.database);

    // The library opens any file lazily; reading the schema here reports a file that is no
    // database (or a damaged one) at connect time rather than at the first table.
    auto probe = runSqliteStatement(db, QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, {});
    if (!probe)
        return R::failure(DatabaseAdapterError::connectionFailed(probe.error().detail));
    auto version = runSqliteStatement(db, QStringLiteral("SELECT sqlite_version()"), {}, {});
    if (!version)
        return R::failure(version.error());

    DatabaseConnectionInfo info;
    info.adapter = config.adapter;
    info.database = config.database;
    if (!version.value().rows.empty() && version.value().rows.front().value(0).typeId() == QMetaType::QString)
        info.version = version.value().rows.front().value(0).toString();
    const QFileInfo file(config.database);
    info.serverInfo = QVariantMap{{QStringLiteral("file_path"), config.database},
                                  {QStringLiteral("file_size"), qint64(file.exists() ? file.size() : 0)}};

    QMutexLocker lock(&m_mutex);
    m_connection = std::move(connection);
    m_info = std::move(info);
    return {};
}

void SQLiteAdapter::disconnect() {
    std::shared_ptr<Connection> old;
    QMutexLocker lock(&m_mutex);
    old.swap(m_connection);
    m_info.reset();
    lock.unlock();
    // `old` closes the handles here unless a running statement still holds them.
}

DatabaseResult<QueryResult> SQLiteAdapter::executeQuery(const QString& sql, const QVariantList& values,
                                                        const QueryControl& control) {
    const std::shared_ptr<Connection> conn = connection();
    if (!conn)
        return DatabaseResult<QueryResult>::failure(DatabaseAdapterError::notConnected());
    if (!control.readOnly)
        return runSqliteStatement(conn->handle(), sql, values, control);

    QString error;
    sqlite3* reader = conn->takeReader(&error);
    if (!reader)
        return DatabaseResult<QueryResult>::failure(DatabaseAdapterError::queryFailed(error));
    auto result = runSqliteStatement(reader, sql, values, control);
    conn->giveBack(reader);
    return result;
}

DatabaseResult<CompactResult> SQLiteAdapter::executeCompactQuery(const QString& sql, const QueryControl& control) {
    const std::shared_ptr<Connection> conn = connection();
    if (!conn)
        return DatabaseResult<CompactResult>::failure(DatabaseAdapterError::notConnected());
    return runCompactSqliteStatement(conn->handle(), sql, control);
}

} // namespace velmora::database
