#include "models/ModelContext.h"

#include "platform/SecureStore.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFileInfo>

namespace velmora {

namespace {

const char16_t* const kSchema = uR"(
CREATE TABLE organizations(
  id TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  color TEXT NOT NULL,
  is_expanded INTEGER NOT NULL DEFAULT 1,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL);
CREATE TABLE runtime_environments(
  id TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  runtime_type TEXT NOT NULL,
  version TEXT NOT NULL,
  version_manager TEXT NOT NULL,
  project_path TEXT,
  is_active INTEGER NOT NULL DEFAULT 0,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  installation_status TEXT NOT NULL,
  installation_started_at REAL,
  installation_completed_at REAL,
  installation_error TEXT,
  configuration_data BLOB NOT NULL);
CREATE TABLE project_sites(
  id TEXT PRIMARY KEY NOT NULL,
  name TEXT NOT NULL,
  project_path TEXT NOT NULL,
  domain TEXT NOT NULL,
  aliases TEXT NOT NULL DEFAULT '[]',
  http_port INTEGER NOT NULL,
  https_port INTEGER NOT NULL,
  has_ssl INTEGER NOT NULL DEFAULT 0,
  auto_start INTEGER NOT NULL DEFAULT 0,
  created_at REAL NOT NULL,
  updated_at REAL NOT NULL,
  status_raw_value INTEGER NOT NULL DEFAULT 0,
  organization_id TEXT,
  project_type_raw_value TEXT NOT NULL DEFAULT 'generic',
  deployment_type TEXT NOT NULL DEFAULT 'none',
  hatchbox_app_id TEXT NOT NULL DEFAULT '',
  hatchbox_account_id TEXT NOT NULL DEFAULT '',
  hatchbox_deploy_token TEXT NOT NULL DEFAULT '',
  hatchbox_bearer_token TEXT NOT NULL DEFAULT '',
  hatchbox_enabled INTEGER NOT NULL DEFAULT 0,
  kamal_enabled INTEGER NOT NULL DEFAULT 0,
  custom_caddy_config TEXT NOT NULL DEFAULT '',
  use_custom_caddy_config INTEGER NOT NULL DEFAULT 0);
CREATE TABLE site_environments(
  site_id TEXT NOT NULL REFERENCES project_sites(id) ON DELETE CASCADE,
  environment_id TEXT NOT NULL REFERENCES runtime_environments(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  PRIMARY KEY(site_id, environment_id));
CREATE INDEX site_environments_by_environment ON site_environments(environment_id);
CREATE TABLE installation_tasks(
  id TEXT PRIMARY KEY NOT NULL,
  environment_id TEXT NOT NULL,
  current_phase TEXT NOT NULL,
  progress REAL NOT NULL DEFAULT 0,
  current_message TEXT NOT NULL,
  started_at REAL NOT NULL,
  completed_at REAL,
  error_message TEXT,
  steps_data BLOB NOT NULL,
  environment_ref TEXT REFERENCES runtime_environments(id) ON DELETE CASCADE);
CREATE INDEX installation_tasks_by_environment ON installation_tasks(environment_ref);
)";

const QStringList kTables{QStringLiteral("organizations"), QStringLiteral("runtime_environments"),
                          QStringLiteral("project_sites"), QStringLiteral("site_environments"),
                          QStringLiteral("installation_tasks")};

StoreError storeError(StoreError::Kind kind, const QString& what, const SqliteError& e) {
    return StoreError{kind, what + QStringLiteral(": ") + e.message};
}

using OpenResult = Result<std::unique_ptr<ModelStore>, StoreError>;

// Creates the schema in a new file, or checks that an existing file is ours and current.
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
    auto tableCount = db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (!tableCount)
        return Result<void, StoreError>::failure(
            storeError(StoreError::Kind::NotAStore, QStringLiteral("Cannot read the store at ") + path,
                       tableCount.error()));
    if (current == 0) {
        if (tableCount.value().toInt() != 0)
            return Result<void, StoreError>::failure(
                StoreError{StoreError::Kind::NotAStore,
                           QStringLiteral("The file at ") + path +
                               QStringLiteral(" holds another database and is left unchanged")});
        SqliteTransaction tx(db);
        auto created = db.exec(QString::fromUtf16(kSchema));
        if (created)
            created = db.exec(QStringLiteral("PRAGMA user_version = ") +
                              QString::number(ModelStore::kSchemaVersion));
        if (created)
            created = tx.commit();
        if (!created)
            return Result<void, StoreError>::failure(
                storeError(StoreError::Kind::MigrationFailed,
                           QStringLiteral("Cannot create the store at ") + path, created.error()));
        return {};
    }
    for (const QString& table : kTables) {
        auto stmt =
            db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"));
        if (!stmt)
            return Result<void, StoreError>::failure(storeError(
                StoreError::Kind::NotAStore, QStringLiteral("Cannot read the store"), stmt.error()));
        stmt.value().bind(1, table);
        auto step = stmt.value().step();
        if (!step || step.value() != SqliteStatement::Step::Row || stmt.value().int64(0) != 1)
            return Result<void, StoreError>::failure(
                StoreError{StoreError::Kind::NotAStore, QStringLiteral("The store at ") + path +
                                                            QStringLiteral(" lacks the table ") + table +
                                                            QStringLiteral(" and is left unchanged")});
    }
    return {};
}

// No process survives a restart of the application, so a site that was starting, running or
// stopping when it quit is stopped now. Tokens that an earlier store kept in its own columns move
// to the secure store; a column is blanked only once its token is safely there.
Result<void, StoreError> repairAfterRestart(SqliteDatabase& db) {
    auto reset = db.exec(QStringLiteral("UPDATE project_sites SET status_raw_value = 0 "
                                        "WHERE status_raw_value IN (1, 2, 3)"));
    if (!reset)
        return Result<void, StoreError>::failure(storeError(
            StoreError::Kind::MigrationFailed, QStringLiteral("Cannot reset site states"), reset.error()));

    struct Column {
        const char16_t* name;
        const char16_t* suffix;
    };
    for (const Column& column : {Column{u"hatchbox_deploy_token", u".deployToken"},
                                 Column{u"hatchbox_bearer_token", u".bearerToken"}}) {
        const QString name = QString::fromUtf16(column.name);
        auto select =
            db.prepare(QStringLiteral("SELECT id, ") + name + QStringLiteral(" FROM project_sites WHERE ") +
                       name + QStringLiteral(" <> ''"));
        if (!select)
            return Result<void, StoreError>::failure(storeError(
                StoreError::Kind::MigrationFailed, QStringLiteral("Cannot read tokens"), select.error()));
        QList<QPair<QString, QString>> found;
        while (select.value().step().valueOr(SqliteStatement::Step::Done) == SqliteStatement::Step::Row)
            found.append({select.value().text(0), select.value().text(1)});
        for (const auto& [id, token] : found) {
            const QString account = id + QString::fromUtf16(column.suffix);
            auto written = SecureStore::shared().write(ProjectSite::secretService(), account, token);
            if (!written) {
                SystemLog::log(QStringLiteral("Could not move a Hatchbox token of site ") + id +
                               QStringLiteral(" to the secure store: ") + written.error());
                continue;
            }
            auto blank = db.prepare(QStringLiteral("UPDATE project_sites SET ") + name +
                                    QStringLiteral(" = '' WHERE id = ?"));
            if (blank) {
                blank.value().bind(1, id);
                (void)blank.value().run();
            }
        }
    }
    return {};
}

} // namespace

OpenResult ModelStore::open(const QString& path) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return OpenResult::failure(
            StoreError{StoreError::Kind::CannotOpen, QStringLiteral("Cannot create the folder of ") + path});
    auto opened = SqliteDatabase::open(path);
    if (!opened)
        return OpenResult::failure(storeError(StoreError::Kind::CannotOpen,
                                              QStringLiteral("Cannot open the store at ") + path,
                                              opened.error()));

    std::unique_ptr<ModelStore> store(new ModelStore);
    store->m_path = path;
    store->m_db = std::move(opened.value());
    SqliteDatabase& db = store->m_db;

    // Reading the schema version first fails cleanly for a file that is not a database, before the
    // journal mode would try to change anything in it.
    if (auto checked = prepareSchema(db, path); !checked)
        return OpenResult::failure(checked.error());
    if (auto wal = db.exec(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON")); !wal)
        return OpenResult::failure(storeError(StoreError::Kind::CannotOpen,
                                              QStringLiteral("Cannot configure the store"), wal.error()));
    if (auto repaired = repairAfterRestart(db); !repaired)
        return OpenResult::failure(repaired.error());

    store->m_context.reset(new ModelContext(&db));
    if (auto loaded = store->m_context->load(); !loaded)
        return OpenResult::failure(storeError(
            StoreError::Kind::NotAStore, QStringLiteral("Cannot load the store at ") + path, loaded.error()));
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
