#include "models/ModelStore.h"

#include "models/StoreSchema.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace velmora {

namespace {

StoreError storeError(StoreError::Kind kind, const QString& what, const SqliteError& e) {
    return StoreError{kind, what + QStringLiteral(": ") + e.message};
}

using OpenResult = Result<std::unique_ptr<ModelStore>, StoreError>;

// Creates the schema in a new file, or checks that an existing file is ours and current. A store of
// the current version is trusted to hold its tables: the load that follows reports one that does
// not, so an ordinary open runs one statement here.
Result<void, StoreError> prepareSchema(SqliteDatabase& db, const QString& path) {
    auto version = db.scalar(QStringLiteral("PRAGMA user_version"));
    if (!version)
        return Result<void, StoreError>::failure(
            storeError(StoreError::Kind::NotAStore, QStringLiteral("Cannot read the store at ") + path,
                       version.error()));
    const int current = version.value().toInt();
    if (current > ModelStore::kSchemaVersion)
        return Result<void, StoreError>::failure(
            StoreError{StoreError::Kind::NewerVersion,
                       QStringLiteral("The store at ") + path +
                           QStringLiteral(" was written by a newer version (schema ") +
                           QString::number(current) + QStringLiteral(") and is left unchanged")});
    if (current == ModelStore::kSchemaVersion)
        return {};
    auto tableCount = db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!tableCount)
        return Result<void, StoreError>::failure(
            storeError(StoreError::Kind::NotAStore, QStringLiteral("Cannot read the store at ") + path,
                       tableCount.error()));
    if (tableCount.value().toInt() != 0)
        return Result<void, StoreError>::failure(
            StoreError{StoreError::Kind::NotAStore,
                       QStringLiteral("The file at ") + path +
                           QStringLiteral(" holds another database and is left unchanged")});
    SqliteTransaction tx(db);
    auto created = db.exec(StoreSchema::createSql());
    if (created)
        created =
            db.exec(QStringLiteral("PRAGMA user_version = ") + QString::number(ModelStore::kSchemaVersion));
    if (created)
        created = tx.commit();
    if (created)
        created = db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    if (!created)
        return Result<void, StoreError>::failure(
            storeError(StoreError::Kind::MigrationFailed,
                       QStringLiteral("Cannot create the store at ") + path, created.error()));
    return {};
}

} // namespace

OpenResult ModelStore::open(const QString& path, SecureStore& secureStore, SitePortAllocator& ports) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return OpenResult::failure(
            StoreError{StoreError::Kind::CannotOpen, QStringLiteral("Cannot create the folder of ") + path});
    // The store lives on the thread that opened it (its context is a QObject there), and nothing
    // else reaches its connection: the connection's own lock would only add two calls to every
    // column read.
    auto opened = SqliteDatabase::open(path, SqliteDatabase::Mode::ReadWriteCreate,
                                       SqliteDatabase::Threading::OneThread);
    if (!opened)
        return OpenResult::failure(storeError(StoreError::Kind::CannotOpen,
                                              QStringLiteral("Cannot open the store at ") + path,
                                              opened.error()));

    std::unique_ptr<ModelStore> store(new ModelStore);
    store->m_path = path;
    store->m_db = std::move(opened.value());
    SqliteDatabase& db = store->m_db;
    // SQLite falls back to reading a file it may not write; every later save would then fail.
    if (sqlite3_db_readonly(db.handle(), "main") == 1)
        return OpenResult::failure(StoreError{StoreError::Kind::ReadOnly,
                                              QStringLiteral("The store at ") + path +
                                                  QStringLiteral(" is read-only and cannot be saved to")});

    // Reading the schema version first fails cleanly for a file that is not a database, before
    // anything would try to change it.
    if (auto checked = prepareSchema(db, path); !checked)
        return OpenResult::failure(checked.error());
    if (auto keys = db.exec(QStringLiteral("PRAGMA foreign_keys = ON")); !keys)
        return OpenResult::failure(storeError(StoreError::Kind::CannotOpen,
                                              QStringLiteral("Cannot configure the store"), keys.error()));

    store->m_context.reset(new ModelContext(&db, secureStore, ports));
    if (auto loaded = store->m_context->load(); !loaded)
        return OpenResult::failure(storeError(
            StoreError::Kind::NotAStore, QStringLiteral("Cannot load the store at ") + path, loaded.error()));
    // Every record is in memory now: the pages read for them go back, and later saves read the few
    // pages they change again.
    sqlite3_db_release_memory(db.handle());
    // Opening may wait for another program's write; later saves on the main thread do not.
    sqlite3_busy_timeout(db.handle(), int(ModelContext::kLockWait.count()));
    return OpenResult(std::move(store));
}

ModelStore::~ModelStore() {
    m_context.reset();
}

std::set<int> ModelStore::storedSitePorts() const {
    std::set<int> ports;
    for (const ProjectSite* site : m_context->fetch<ProjectSite>())
        ports.insert(site->httpPort());
    return ports;
}

} // namespace velmora
