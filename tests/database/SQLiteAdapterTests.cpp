/*
 * Exercises the SQLite adapter against a real database file: connecting, running statements with
 * bound values, cancelling, and reading table structure. gtest builds a new fixture for each test,
 * and its SetUp prepares table t and connects, so every test body starts with an open adapter.
 * Statements meant to succeed mostly go through run(), which records a failure and carries on.
 * Tests that expect an error call the adapter directly and check the message, kind or detail of
 * what comes back.
 */
#include "database/SQLiteAdapter.h"

#include "DatabaseTestSupport.h"

#include <QFile>

#include <sqlite3.h>

#include <thread>

using namespace velmora::database;
using velmora::test::DatabaseProject;

namespace {

class SQLiteAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Later tests count on this content: three rows for the row counts, and the NULL in the
        // second row for telling a missing value from a text.
        project.makeDatabase(QStringLiteral("db.sqlite3"),
                             QStringLiteral("CREATE TABLE t (x INTEGER, y TEXT);"
                                            "INSERT INTO t VALUES (1, 'one'), (2, NULL), (3, 'three');"));
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an
        // adapter that did not open.
        ASSERT_TRUE(adapter.connect(config(QStringLiteral("db.sqlite3"))).ok());
    }
    // Only builds a path; neither the file nor its folder has to exist, which the connect test
    // uses to ask for missing ones.
    DatabaseConnectionConfig config(const QString& relative) const {
        return {.adapter = QStringLiteral("sqlite3"), .database = project.file(relative)};
    }
    // The ASSERT macros cannot be used in a function that returns a value, so a failure is
    // recorded with EXPECT and an empty result lets the caller go on.
    QueryResult run(const QString& sql, const QVariantList& values = {}) {
        auto result = adapter.executeQuery(sql, values);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message().toStdString());
        return result.ok() ? result.value() : QueryResult{};
    }

    // Members are destroyed in reverse order, so the adapter goes before the project whose
    // database file it has open.
    DatabaseProject project;
    SQLiteAdapter adapter;
};

} // namespace

TEST_F(SQLiteAdapterTest, ConnectionInfoCarriesVersionPathAndSize) {
    const auto info = adapter.connectionInfo();
    ASSERT_TRUE(info);
    // The expected version is asked of the linked library at run time, so the test holds for
    // whichever SQLite is installed.
    EXPECT_EQ(info->version, QString::fromLatin1(sqlite3_libversion()));
    EXPECT_EQ(info->database, project.file(QStringLiteral("db.sqlite3")));
    EXPECT_EQ(info->serverInfo->value(QStringLiteral("file_path")).toString(),
              project.file(QStringLiteral("db.sqlite3")));
    EXPECT_EQ(info->serverInfo->value(QStringLiteral("file_size")).toLongLong(),
              QFileInfo(project.file(QStringLiteral("db.sqlite3"))).size());
    EXPECT_TRUE(adapter.isConnected());
    // A closed adapter has to show it in three ways: the flag, the absent info, and a NotConnected
    // error for a query.
    adapter.disconnect();
    EXPECT_FALSE(adapter.isConnected());
    EXPECT_FALSE(adapter.connectionInfo());
    EXPECT_EQ(adapter.executeQuery(QStringLiteral("SELECT 1")).error().kind,
              DatabaseAdapterError::Kind::NotConnected);
}

TEST_F(SQLiteAdapterTest, ConnectNeverCreatesAMissingFile) {
    // A second adapter that has never connected, since the fixture's own one is open and would
    // spoil the isConnected checks.
    SQLiteAdapter other;
    auto missing = other.connect(config(QStringLiteral("nope/dev.sqlite3")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, DatabaseAdapterError::Kind::ConnectionFailed);
    EXPECT_TRUE(missing.error().message().startsWith(
        QStringLiteral("Failed to connect to database: unable to open database file")));
    EXPECT_FALSE(QFile::exists(project.file(QStringLiteral("nope/dev.sqlite3"))));
    // Here the folder exists and only the file is missing. SQLite could create it if the open
    // allowed that, so the check for the file afterwards matters more than in the case above.
    EXPECT_FALSE(other.connect(config(QStringLiteral("absent.sqlite3"))).ok());
    EXPECT_FALSE(QFile::exists(project.file(QStringLiteral("absent.sqlite3"))));
    EXPECT_FALSE(other.isConnected());

    // A folder, and a file that is not a database, fail at connect.
    EXPECT_EQ(other.connect({.database = project.path()}).error().kind,
              DatabaseAdapterError::Kind::ConnectionFailed);
    // SQLite reads the file header on first access and not when opening, so a bare open of these
    // 4096 bytes would succeed. The error can appear at connect only if connecting also touches
    // the content.
    velmora::test::writeFile(project.file(QStringLiteral("garbage.db")), QByteArray(4096, 'x'));
    auto garbage = other.connect(config(QStringLiteral("garbage.db")));
    ASSERT_FALSE(garbage.ok());
    EXPECT_EQ(garbage.error().message(),
              QStringLiteral("Failed to connect to database: file is not a database"));
    EXPECT_FALSE(other.isConnected());

    // An unknown adapter name is reported without the "Failed to connect to database" prefix that
    // the failures above carry.
    auto unsupported =
        other.connect({.adapter = QStringLiteral("postgresql"), .database = QStringLiteral("x")});
    EXPECT_EQ(unsupported.error().message(), QStringLiteral("Unsupported database adapter: postgresql"));
}

TEST_F(SQLiteAdapterTest, ResultsKeepColumnsByPositionAndNullsAsInvalid) {
    // Neither expression comes from a declared column, so both types fall back to "text", even for
    // the integer 1. Column x further down is declared INTEGER and gives "integer".
    const QueryResult r = run(QStringLiteral("SELECT 1 AS a, NULL AS b"));
    ASSERT_EQ(r.columns.size(), 2u);
    EXPECT_EQ(r.columns[0].dataType, QStringLiteral("text"));
    EXPECT_EQ(r.columns[1].dataType, QStringLiteral("text"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], QVariant(qint64(1)));
    EXPECT_FALSE(r.rows[0][1].isValid());
    // A SELECT that returns one row reports 1 here, although it changes nothing.
    EXPECT_EQ(r.affectedRows, 1);

    // Two result columns of one name keep their own values.
    const QueryResult dup = run(QStringLiteral("SELECT x, y AS x FROM t ORDER BY rowid"));
    ASSERT_EQ(dup.rows.size(), 3u);
    // Ordered by rowid, the second row is (2, NULL). Cells stored by column name would collide on
    // "x" and lose either the 2 or the NULL.
    EXPECT_EQ(dup.rows[1][0], QVariant(qint64(2)));
    EXPECT_FALSE(dup.rows[1][1].isValid());
    EXPECT_EQ(dup.rows[0][1], QVariant(QStringLiteral("one")));
    EXPECT_EQ(dup.columns[0].dataType, QStringLiteral("integer"));
}

TEST_F(SQLiteAdapterTest, ValuesAreBoundByKind) {
    // Columns without a declared type do no conversion in SQLite, so what is read back shows how
    // each value was bound.
    run(QStringLiteral("CREATE TABLE v (i, d, s, b, n, f)"));
    // The quote in the text would break SQL put together by pasting, and the blob begins with a
    // zero byte, so it survives only if its length of 2 is passed along.
    const QVariantList values{QVariant(42),
                              QVariant(2.5),
                              QVariant(QStringLiteral("it's 100%")),
                              QVariant(QByteArray("\x00\x01", 2)),
                              QVariant(),
                              QVariant(true)};
    EXPECT_EQ(run(QStringLiteral("INSERT INTO v VALUES (?, ?, ?, ?, ?, ?)"), values).affectedRows, 1);
    // typeof(b) is needed because toByteArray would also convert a text value, hiding a blob that
    // was bound as text.
    const QueryResult r = run(QStringLiteral("SELECT i, d, s, b, n, f, typeof(b), length(x'') FROM v"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0], QVariant(qint64(42)));
    EXPECT_EQ(r.rows[0][1], QVariant(2.5));
    EXPECT_EQ(r.rows[0][2], QVariant(QStringLiteral("it's 100%")));
    EXPECT_EQ(r.rows[0][3].toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_FALSE(r.rows[0][4].isValid());
    // SQLite has no boolean storage class, so true comes back as the integer 1.
    EXPECT_EQ(r.rows[0][5], QVariant(qint64(1)));
    EXPECT_EQ(r.rows[0][6], QVariant(QStringLiteral("blob")));

    // An empty blob is an empty value, not a NULL.
    const QueryResult empty = run(QStringLiteral("SELECT x''"));
    // SQLite hands out a null pointer for a blob of length zero, so the pointer alone cannot tell
    // it from NULL; the column type has to decide.
    EXPECT_TRUE(empty.rows[0][0].isValid());
    EXPECT_EQ(empty.rows[0][0].toByteArray().size(), 0);

    // SQLite treats an unbound placeholder as NULL and would run this, so the count of values has
    // to be compared before the statement is stepped.
    auto mismatch = adapter.executeQuery(QStringLiteral("SELECT ?, ?"), {1});
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(
        mismatch.error().message(),
        QStringLiteral("Query execution failed: the statement has 2 placeholders but 1 values were given"));
}

TEST_F(SQLiteAdapterTest, ChangesAreCountedAndStepErrorsRaised) {
    EXPECT_EQ(run(QStringLiteral("UPDATE t SET y = 'z'")).affectedRows, 3);
    // SQLite's change counter keeps the number of the last INSERT, UPDATE or DELETE. Read blindly
    // after the update above it would still say 3, so a CREATE has to report 0 on its own account.
    EXPECT_EQ(run(QStringLiteral("CREATE TABLE u (k TEXT UNIQUE)")).affectedRows, 0);
    EXPECT_EQ(run(QStringLiteral("INSERT INTO u VALUES ('a')")).affectedRows, 1);
    // A constraint is violated while the statement is stepped, whereas the unknown table below
    // already fails when the statement is prepared. Both must arrive with the same prefix.
    auto violation = adapter.executeQuery(QStringLiteral("INSERT INTO u VALUES ('a')"));
    ASSERT_FALSE(violation.ok());
    EXPECT_EQ(violation.error().message(),
              QStringLiteral("Query execution failed: UNIQUE constraint failed: u.k"));

    auto missing = adapter.executeQuery(QStringLiteral("SELECT * FROM nowhere"));
    EXPECT_EQ(missing.error().message(), QStringLiteral("Query execution failed: no such table: nowhere"));

    // Only the first statement of a text runs.
    run(QStringLiteral("INSERT INTO u VALUES ('b'); INSERT INTO u VALUES ('c')"));
    EXPECT_EQ(velmora::test::sqliteCli(project.file(QStringLiteral("db.sqlite3")),
                                       QStringLiteral("SELECT group_concat(k) FROM u")),
              QStringLiteral("a,b"));
}

TEST_F(SQLiteAdapterTest, CancelledStatementsStop) {
    // Used by two threads at once, the query here and the canceller, so it has to stay alive until
    // the join.
    QueryControl control;
    std::thread canceller([&control] {
        // Once the statement runs (or, should it never start, after long enough to fail the test).
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!control.interrupt->isArmed() && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        control.cancel();
    });
    // An endless recursive query, stopped only by the cancellation.
    auto endless = adapter.executeQuery(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n"),
        {}, control);
    // Joined before the first fatal assertion: an early return with the thread still joinable
    // would end the whole program through std::terminate.
    canceller.join();
    ASSERT_FALSE(endless.ok());
    EXPECT_EQ(endless.error().message(), QStringLiteral("Query execution failed: interrupted"));
    EXPECT_TRUE(run(QStringLiteral("SELECT 1")).rows.size() == 1); // the connection lives on

    QueryControl readOnly;
    readOnly.readOnly = true;
    // The restriction belongs to this one call; the same kind of connection accepts writes when no
    // such control is passed.
    auto write = adapter.executeQuery(QStringLiteral("DELETE FROM t"), {}, readOnly);
    ASSERT_FALSE(write.ok());
    EXPECT_TRUE(write.error().detail.contains(QStringLiteral("readonly")));
}

TEST_F(SQLiteAdapterTest, ListsUserTablesOnly) {
    // The name begins like SQLite's internal "sqlite_" tables but is a user table. In a LIKE
    // pattern an unescaped underscore matches any character, so 'sqlite_%' would wrongly hide it.
    run(QStringLiteral("CREATE TABLE sqlitedata (a)"));
    // AUTOINCREMENT makes SQLite create its internal sqlite_sequence table, which must not be
    // listed.
    run(QStringLiteral("CREATE TABLE \"Zeta\" (id INTEGER PRIMARY KEY AUTOINCREMENT)"));
    run(QStringLiteral("CREATE VIEW vw AS SELECT 1"));
    auto names = adapter.fetchTableNames();
    ASSERT_TRUE(names.ok());
    // The order is by character code, so the capital Z comes before the lower-case names, and the
    // view vw is left out.
    EXPECT_EQ(names.value(),
              (QStringList{QStringLiteral("Zeta"), QStringLiteral("sqlitedata"), QStringLiteral("t")}));
}

TEST_F(SQLiteAdapterTest, ReadsTableStructure) {
    run(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY, code TEXT UNIQUE)"));
    run(QStringLiteral(
        "CREATE TABLE \"order items\" (a INTEGER NOT NULL, b VARCHAR(255), c, created_at DATETIME, "
        "updated_at DATETIME, parent_id INTEGER REFERENCES parent(id) ON DELETE CASCADE, "
        "other_id REFERENCES parent, PRIMARY KEY (a, b))"));
    run(QStringLiteral("CREATE INDEX idx_partial ON \"order items\" (c, created_at) WHERE c IS NOT NULL"));
    auto info = adapter.fetchTableInfo(QStringLiteral("order items"));
    ASSERT_TRUE(info.ok()) << info.error().message().toStdString();
    const DatabaseTableInfo& t = info.value();
    EXPECT_EQ(t.name, QStringLiteral("order items"));
    ASSERT_EQ(t.columns.size(), 7u);
    EXPECT_TRUE(t.columns[0].isPrimaryKey);
    EXPECT_FALSE(t.columns[1].isPrimaryKey); // second column of a composite key
    EXPECT_FALSE(t.columns[0].nullable);
    // VARCHAR(255) is reduced to "text", and column c, which declares no type at all, gets the
    // same.
    EXPECT_EQ(t.columns[1].dataType, QStringLiteral("text"));
    EXPECT_EQ(t.columns[2].dataType, QStringLiteral("text"));
    EXPECT_EQ(t.columns[3].dataType, QStringLiteral("datetime"));
    // Of the composite key (a, b) only the first column is named, in line with the isPrimaryKey
    // flags above.
    EXPECT_EQ(t.primaryKey, QStringLiteral("a"));
    EXPECT_TRUE(t.hasTimestamps);
    EXPECT_EQ(t.rowCount, 0);
    // "other_id REFERENCES parent" names no target column, and SQLite leaves that field NULL in
    // its key list.
    ASSERT_EQ(t.foreignKeys.size(), 1u); // the key without a column list is not reported
    EXPECT_EQ(t.foreignKeys[0].fromColumn, QStringLiteral("parent_id"));
    EXPECT_EQ(t.foreignKeys[0].toTable, QStringLiteral("parent"));
    EXPECT_EQ(t.foreignKeys[0].onDelete, QStringLiteral("CASCADE"));
    const auto partial = std::find_if(t.indexes.begin(), t.indexes.end(), [](const IndexInfo& i) {
        return i.name == QLatin1String("idx_partial");
    });
    // Checked as a fatal assertion because the iterator is dereferenced next.
    ASSERT_NE(partial, t.indexes.end());
    EXPECT_TRUE(partial->partial);
    EXPECT_EQ(partial->columns, (QStringList{QStringLiteral("c"), QStringLiteral("created_at")}));
    EXPECT_EQ(t.indexes.size(), 2u); // and the engine's own index of the primary key

    auto other = adapter.fetchTableInfo(QStringLiteral("t"));
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other.value().rowCount, 3);
    EXPECT_FALSE(other.value().hasTimestamps);
    EXPECT_EQ(other.value().estimatedSize, t.estimatedSize); // the whole database's size
}
