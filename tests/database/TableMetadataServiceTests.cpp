/*
 * Checks that table structures are collected through an adapter and published with a loading flag
 * and an error message. The first test calls the static fetch on an adapter that fails for one
 * table. The second goes through a connection manager, loading once before it is connected and
 * once after, and waits for each callback.
 */
#include "database/TableMetadataService.h"

#include "database/DatabaseConnectionManager.h"
#include "database/SQLiteAdapter.h"

#include "DatabaseTestSupport.h"
#include "platform/TaskOwner.h"

using namespace velmora::database;
using velmora::test::DatabaseProject;
using velmora::test::waitUntil;

namespace {

// A real SQLite adapter of which one table cannot be read.
class FlakyAdapter : public SQLiteAdapter {
public:
    // Fails for "c" alone and leaves the other tables to the real reading, so the bad table sits
    // between good ones.
    DatabaseResult<DatabaseTableInfo> fetchTableInfo(const QString& table) override {
        if (table == QLatin1String("c"))
            return DatabaseResult<DatabaseTableInfo>::failure(
                DatabaseAdapterError::queryFailed(QStringLiteral("damaged")));
        return SQLiteAdapter::fetchTableInfo(table);
    }
};

} // namespace

TEST(TableMetadataService, LoadsEveryReadableTable) {
    DatabaseProject project;
    // Created from e down to a, so a result in creation order would not pass as sorted.
    project.makeDatabase(QStringLiteral("db.sqlite3"),
                         QStringLiteral("CREATE TABLE e (x); CREATE TABLE d (x); CREATE TABLE c (x); "
                                        "CREATE TABLE b (x); CREATE TABLE a (x);"));
    auto adapter = std::make_shared<FlakyAdapter>();
    ASSERT_TRUE(adapter->connect({.database = project.file(QStringLiteral("db.sqlite3"))}).ok());
    auto tables = TableMetadataService::fetchAllTables(adapter);
    ASSERT_TRUE(tables.ok());
    QStringList names;
    for (const auto& t : tables.value())
        names << t.name;
    // The unreadable c is left out without failing the load, and the tables after it are still
    // read.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d"),
                                  QStringLiteral("e")}));
}

TEST(TableMetadataService, PublishesLoadsAndFailures) {
    DatabaseProject project;
    project.makeDatabase(QStringLiteral("db.sqlite3"),
                         QStringLiteral("CREATE TABLE users (id INTEGER PRIMARY KEY, "
                                        "created_at, updated_at); CREATE TABLE posts (x);"));
    project.writeDatabaseYml("development:\n  database: db.sqlite3\n");
    velmora::TaskOwner queue(QStringLiteral("test.metadata"), velmora::TaskOwner::Kind::Concurrent);
    DatabaseConnectionManager manager([&project] { return project.path(); }, queue);
    TableMetadataService service(manager);

    // Empty means the callback has not come yet, which a plain bool could not tell from a failed
    // load.
    std::optional<DatabaseResult<void>> outcome;
    service.loadTables([&outcome](const DatabaseResult<void>& r) { outcome = r; });
    // Checked before any waiting, so the flag has to be set by the call itself.
    EXPECT_TRUE(service.isLoading());
    ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->ok());
    EXPECT_EQ(service.errorMessage(), QStringLiteral("Not connected to database"));
    EXPECT_FALSE(service.isLoading());
    EXPECT_TRUE(service.tables().empty());

    bool connected = false;
    manager.connect([&connected](const DatabaseResult<void>& r) { connected = r.ok(); });
    ASSERT_TRUE(waitUntil([&connected] { return connected; }));
    // Cleared so that the next wait cannot be satisfied by the answer of the first load.
    outcome.reset();
    service.loadTables([&outcome](const DatabaseResult<void>& r) { outcome = r; });
    ASSERT_TRUE(waitUntil([&outcome] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    // A successful load has to clear the message left by the failed one.
    EXPECT_FALSE(service.errorMessage());
    ASSERT_EQ(service.tables().size(), 2u);
    EXPECT_EQ(service.tables()[0].name, QStringLiteral("posts"));
    // Sorted by name, users comes second. Its two timestamp columns declare no type, so they must
    // be recognised by their names.
    EXPECT_TRUE(service.tables()[1].hasTimestamps);
    EXPECT_EQ(service.tables()[1].primaryKey, QStringLiteral("id"));
}
