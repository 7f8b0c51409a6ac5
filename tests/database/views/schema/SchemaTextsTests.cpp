/*
 * Checks the texts behind the schema views without showing a widget: the CREATE TABLE statement,
 * type names, sidebar filtering and sorting, sample rows, and the titles, badges and lines of the
 * cards. Most tests fill records by hand through col() and info() and compare exact strings, so a
 * change of wording, spacing or order fails here. The last test writes a real database with the
 * sqlite3 command-line program, reads it through SQLiteAdapter and compares the statement with
 * what that program prints, so sqlite3 must be on the PATH.
 */
#include "SchemaFixtures.h"

#include "database/views/schema/SchemaCards.h"
#include "database/views/schema/SchemaTexts.h"

#include "database/SQLiteAdapter.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database;
using namespace velmora::database::views;

namespace {

// The three flags are nullable, primary key and unique, in that order, so "false, true, true" is a
// NOT NULL primary key that is also flagged unique.
ColumnInfo col(const QString& name, const QString& type, bool nullable = true, bool pk = false, bool unique = false) {
    ColumnInfo c;
    c.name = name;
    c.dataType = type;
    c.nullable = nullable;
    c.isPrimaryKey = pk;
    c.isUnique = unique;
    return c;
}

// Row count and size stay unset unless given, which is how the sort test gets tables with unknown
// values.
DatabaseTableInfo info(const QString& name, std::optional<int64_t> rows = std::nullopt,
                       std::optional<QString> size = std::nullopt, std::vector<ColumnInfo> columns = {}) {
    DatabaseTableInfo t;
    t.name = name;
    t.rowCount = rows;
    t.estimatedSize = std::move(size);
    t.columns = std::move(columns);
    return t;
}

// Keeps the order of the tables, so one comparison checks both which tables passed and how they
// were sorted.
QStringList names(const std::vector<DatabaseTableInfo>& tables) {
    QStringList list;
    for (const auto& t : tables)
        list << t.name;
    return list;
}

} // namespace

TEST(CreateTableText, ColumnsThenForeignKeysWithoutATrailingComma) {
    DatabaseTableInfo posts = info(QStringLiteral("posts"));
    // id carries the unique flag too, but the statement expects no UNIQUE beside PRIMARY KEY.
    // title has the flag without being a key and does get the word.
    posts.columns = {col(QStringLiteral("id"), QStringLiteral("integer"), false, true, true),
                     col(QStringLiteral("title"), QStringLiteral("text"), false, false, true),
                     col(QStringLiteral("user_id"), QStringLiteral("integer"))};
    EXPECT_EQ(createTableSQL(posts), QStringLiteral("CREATE TABLE posts (\n"
                                                    "  id INTEGER PRIMARY KEY NOT NULL,\n"
                                                    "  title TEXT NOT NULL UNIQUE,\n"
                                                    "  user_id INTEGER\n"
                                                    ");"));
    // The update rule comes before the delete rule here, while the statement prints ON DELETE
    // first: "restrict" must end up after ON UPDATE and "cascade" after ON DELETE.
    ForeignKeyInfo both{QUuid(), QStringLiteral("user_id"), QStringLiteral("users"), QStringLiteral("id"),
                        QStringLiteral("restrict"), QStringLiteral("cascade")};
    // With both rules left out, the line must end right after the referenced column.
    ForeignKeyInfo none{QUuid(), QStringLiteral("editor_id"), QStringLiteral("users"), QStringLiteral("id")};
    posts.foreignKeys = {both, none};
    // user_id was the last line before and had no comma. It gets one now that keys follow, and the
    // last key takes over the place without one.
    EXPECT_TRUE(createTableSQL(posts).endsWith(
        QStringLiteral("  user_id INTEGER,\n"
                       "  FOREIGN KEY (user_id) REFERENCES users(id) ON DELETE cascade ON UPDATE restrict,\n"
                       "  FOREIGN KEY (editor_id) REFERENCES users(id)\n);")));
    // With no columns and no keys there is nothing to join, so the two line breaks around the list
    // meet and leave one blank line.
    EXPECT_EQ(createTableSQL(info(QStringLiteral("empty"))), QStringLiteral("CREATE TABLE empty (\n\n);"));
}

TEST(CapitalizedWords, FirstLetterOfEachWordUpper) {
    EXPECT_EQ(capitalizedWords(QStringLiteral("datetime")), QStringLiteral("Datetime"));
    // The rest of the word is lowered as well: raising the first letter alone would leave
    // "INTEGER" as it is.
    EXPECT_EQ(capitalizedWords(QStringLiteral("INTEGER")), QStringLiteral("Integer"));
    EXPECT_EQ(capitalizedWords(QStringLiteral("double precision")), QStringLiteral("Double Precision"));
}

TEST(SidebarFilter, SystemTablesAreHiddenByExactName) {
    // The first four names are system tables. The other three only resemble them, by different
    // case, by "sqlite" in the middle or by an added ending, and must stay visible.
    std::vector<DatabaseTableInfo> tables;
    for (const char* name : {"sqlite_sequence", "ar_internal_metadata", "schema_migrations", "active_storage_blobs",
                             "Schema_Migrations", "my_sqlite_table", "schema_migrations_backup"})
        tables.push_back(info(QString::fromLatin1(name)));
    EXPECT_EQ(names(filteredTables(tables, {}, false, TableSortOption::Name)),
              (QStringList{QStringLiteral("Schema_Migrations"), QStringLiteral("my_sqlite_table"),
                           QStringLiteral("schema_migrations_backup")}));
    // The third argument asks for system tables too, so all seven names come back.
    EXPECT_EQ(filteredTables(tables, {}, true, TableSortOption::Name).size(), 7u);
}

TEST(SidebarFilter, SearchMatchesTableAndColumnNamesButNotTypes) {
    const std::vector<DatabaseTableInfo> tables{
        info(QStringLiteral("users")), info(QStringLiteral("orders"), {}, {}, {col(QStringLiteral("user_id"), QStringLiteral("integer"))}),
        info(QStringLiteral("notes"), {}, {}, {col(QStringLiteral("body"), QStringLiteral("user"))}),
        info(QStringLiteral("odd"), {}, {}, {col(QStringLiteral("two words"), QStringLiteral("text"))})};
    // The search ignores case. "users" matches by its own name and "orders" by its user_id column,
    // while "notes" has the word only as a column type and drops out.
    EXPECT_EQ(names(filteredTables(tables, QStringLiteral("USER"), false, TableSortOption::Name)),
              (QStringList{QStringLiteral("orders"), QStringLiteral("users")}));
    // A lone space is searched for as it is. If it were trimmed to nothing, all four tables would
    // pass instead of the one with a space in a column name.
    EXPECT_EQ(names(filteredTables(tables, QStringLiteral(" "), false, TableSortOption::Name)),
              QStringList{QStringLiteral("odd")});
}

TEST(SidebarFilter, SortsAreStable) {
    // The values cover the edge cases: Zebra and c tie at 3 rows, apple has no row count and c has
    // no size.
    const std::vector<DatabaseTableInfo> tables{
        info(QStringLiteral("b"), 10, QStringLiteral("9 KB")), info(QStringLiteral("apple"), {}, QStringLiteral("100 KB")),
        info(QStringLiteral("Zebra"), 3, QStringLiteral("12 KB")), info(QStringLiteral("c"), 3)};
    // Names compare by character code, so the capital Z comes before the lower-case a.
    EXPECT_EQ(names(filteredTables(tables, {}, false, TableSortOption::Name)),
              (QStringList{QStringLiteral("Zebra"), QStringLiteral("apple"), QStringLiteral("b"), QStringLiteral("c")}));
    // The largest count comes first and the unknown one last: 10, 3, 3, none. Zebra stays ahead of
    // c because equal counts keep their input order.
    EXPECT_EQ(names(filteredTables(tables, {}, false, TableSortOption::RowCount)),
              (QStringList{QStringLiteral("b"), QStringLiteral("Zebra"), QStringLiteral("c"), QStringLiteral("apple")}));
    // The expected order of sizes is 9 KB, 12 KB, 100 KB, with the table of unknown size at the
    // end.
    EXPECT_EQ(names(filteredTables(tables, {}, false, TableSortOption::Size)),
              (QStringList{QStringLiteral("b"), QStringLiteral("Zebra"), QStringLiteral("apple"), QStringLiteral("c")}));
    EXPECT_EQ(nameList(filteredTables(tables, {}, false, TableSortOption::Name)),
              QStringLiteral(R"(["Zebra", "apple", "b", "c"])"));
}

TEST(SampleData, TenRowsMadeFromTheColumnTypes) {
    DatabaseTable t;
    // "id" and "ID" are separate columns here: the first counts up from 1, the second gets a
    // number from 1 to 1000. Type names match in any case, and json and varchar fall back to
    // "Value 1", "Value 2" and so on.
    for (auto [name, type] : {std::pair{"id", "Integer"}, {"ID", "integer"}, {"email", "string"}, {"active", "BOOLEAN"},
                              {"seen_at", "DateTime"}, {"price", "decimal"}, {"meta", "json"}, {"code", "varchar"}})
        t.columns.push_back(test::column(QString::fromLatin1(name), QString::fromLatin1(type)));
    // Read before the rows are made. Row i is dated i + 1 days back, but if midnight passes
    // between this line and the call, the dates move on by one day and the difference is i, so the
    // check below accepts both.
    const QDateTime before = QDateTime::currentDateTime();
    const auto rows = generateSampleData(t);
    // The loop indexes the rows directly, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const TableRow& row = rows[size_t(i)];
        EXPECT_EQ(row.values.value(QStringLiteral("id")).toLongLong(), i + 1);
        const qint64 random = row.values.value(QStringLiteral("ID")).toLongLong();
        EXPECT_TRUE(random >= 1 && random <= 1000);
        EXPECT_EQ(row.displayValue(QStringLiteral("email")), QStringLiteral("Sample email %1").arg(i + 1));
        EXPECT_TRUE(row.displayValue(QStringLiteral("active")) == u"1" || row.displayValue(QStringLiteral("active")) == u"0");
        const qint64 daysBack = row.values.value(QStringLiteral("seen_at")).toDateTime().daysTo(before);
        EXPECT_TRUE(daysBack == i + 1 || daysBack == i) << daysBack;
        const double price = row.values.value(QStringLiteral("price")).toDouble();
        EXPECT_TRUE(price >= 0 && price <= 1000);
        EXPECT_EQ(row.displayValue(QStringLiteral("meta")), QStringLiteral("Value %1").arg(i + 1));
        EXPECT_EQ(row.displayValue(QStringLiteral("code")), QStringLiteral("Value %1").arg(i + 1));
    }
    // A table without columns still yields rows, each with no values in it.
    EXPECT_EQ(generateSampleData(DatabaseTable{}).front().values.size(), 0);
}

TEST(SchemaCards, IndexAndForeignKeyCardsOfTheSchemaLists) {
    TableIndex index;
    index.columns = {QStringLiteral("user_id"), QStringLiteral("created_at")};
    // The index has no name, so the title is put together from its columns. Its type was not set
    // either, and the badge then reads BTREE.
    Card card = cards::schemaIndex(index);
    EXPECT_EQ(card.title, QStringLiteral("index_on_user_id_created_at"));
    ASSERT_EQ(card.badges.size(), 1u);
    EXPECT_EQ(card.badges[0].text, QStringLiteral("BTREE"));
    index.unique = true;
    index.type = IndexType::Spgist;
    // The card is a value made from the index at the time of the call, so it has to be made again
    // after each change to the index.
    card = cards::schemaIndex(index);
    EXPECT_EQ(card.badges, (std::vector<Tag>{{QStringLiteral("UNIQUE"), ui::NamedColor::Blue},
                                             {QStringLiteral("SPGIST"), ui::NamedColor::Gray}}));

    // This key has no update or delete rule, which leaves the card with its one line for the two
    // ends and no badge.
    ForeignKey key = test::foreignKey(QStringLiteral("comments"), QStringLiteral("posts"), QStringLiteral("post_id"));
    card = cards::schemaForeignKey(key);
    EXPECT_EQ(card.title, QStringLiteral("fk_comments_post_id"));
    EXPECT_TRUE(card.badges.empty());
    ASSERT_EQ(card.lines.size(), 1u);
    EXPECT_EQ(card.lines[0].value, QStringLiteral("comments.post_id \u2192 posts.id"));
    // One rule is enough to bring both the badge and the second line, and that line names only the
    // rule that is set.
    key.onUpdate = QStringLiteral("cascade");
    card = cards::schemaForeignKey(key);
    EXPECT_EQ(card.badges.at(0).text, QStringLiteral("CONSTRAINED"));
    EXPECT_EQ(card.lines.at(1).label, QStringLiteral("Constraints:"));
    EXPECT_EQ(card.lines.at(1).value, QStringLiteral("ON UPDATE cascade"));
}

TEST(SchemaCards, OverviewRowsAndStructureCards) {
    const ColumnInfo id = col(QStringLiteral("id"), QStringLiteral("integer"), false, true, true);
    // Badges differ from the CREATE TABLE text: a primary key does not suppress UNIQUE here, and
    // all three badges appear in this order.
    EXPECT_EQ(cards::browserColumn(id).badges,
              (std::vector<Tag>{{QStringLiteral("PK"), ui::NamedColor::Red},
                                {QStringLiteral("UNIQUE"), ui::NamedColor::Blue},
                                {QStringLiteral("NOT NULL"), ui::NamedColor::Orange}}));
    EXPECT_EQ(cards::browserColumn(id).lines.at(0).value, QStringLiteral("Integer"));
    Card detail = cards::columnDetail(id);
    // Joining label and value into one string lets a single comparison check the texts, their
    // number and their order.
    QStringList labels;
    for (const CardLine& line : detail.lines)
        labels << line.label + u'=' + line.value;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Data Type=Integer"), QStringLiteral("Nullable=No"),
                                   QStringLiteral("Primary Key=Yes"), QStringLiteral("Unique=Yes")}));

    // The empty name makes the card build its title from the columns, and both flags are on so
    // that each can show its badge.
    IndexInfo index{QUuid(), QString(), {QStringLiteral("a"), QStringLiteral("b")}, true, true};
    EXPECT_EQ(cards::browserIndex(index).title, QStringLiteral("index_on_a_b"));
    EXPECT_EQ(cards::browserIndex(index).badges.size(), 3u); // UNIQUE, PARTIAL, COMPOSITE
    EXPECT_EQ(cards::browserIndex(index).lines.at(0).value, QStringLiteral("Columns: a, b"));
    EXPECT_EQ(cards::indexDetail(index).lines.at(1).value, QStringLiteral("UNIQUE PARTIAL"));
    // With a single column and the partial flag off, only one of the three badges is left.
    index.columns = {QStringLiteral("a")};
    index.partial = false;
    EXPECT_EQ(cards::indexDetail(index).badges.size(), 1u); // one column: not composite

    // The nullopt is the update rule, so the detail card must leave out that line altogether
    // instead of showing an empty value.
    ForeignKeyInfo key{QUuid(), QStringLiteral("user_id"), QStringLiteral("users"), QStringLiteral("id"), std::nullopt,
                       QStringLiteral("cascade")};
    EXPECT_EQ(cards::browserForeignKey(key).title, QStringLiteral("user_id \u2192 users.id"));
    EXPECT_EQ(cards::browserForeignKey(key).lines.at(0).value, QStringLiteral("ON DELETE cascade"));
    // The list still holds the column card's labels from above and would fail the comparison if it
    // were not emptied.
    labels.clear();
    for (const CardLine& line : cards::foreignKeyDetail(key).lines)
        labels << line.label + u'=' + line.value;
    EXPECT_EQ(labels, (QStringList{QStringLiteral("References=users.id"), QStringLiteral("On Delete=cascade")}));
}

TEST(DatabaseDisplayName, FileNameForSqliteNameOtherwise) {
    // Both names contain a slash, so it is the adapter that decides: sqlite3 is cut down to the
    // file name, postgresql keeps the whole name.
    DatabaseConnectionInfo sqlite{QStringLiteral("sqlite3"), QStringLiteral("/srv/shop/db/development.sqlite3")};
    EXPECT_EQ(databaseDisplayName(sqlite), QStringLiteral("development.sqlite3"));
    DatabaseConnectionInfo server{QStringLiteral("postgresql"), QStringLiteral("shop/dev")};
    EXPECT_EQ(databaseDisplayName(server), QStringLiteral("shop/dev"));
}

namespace {

// Runs the sqlite3 program on the database file, feeds it the input as if typed and returns what
// it prints. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value, so after a failure the caller still gets whatever output there was.
QString runSqlite3(const QString& database, const QString& input) {
    QProcess process;
    process.start(QStringLiteral("sqlite3"), {database});
    EXPECT_TRUE(process.waitForStarted(30000));
    process.write(input.toUtf8());
    // Closing the channel tells sqlite3 that its input has ended. Without it the program would
    // keep waiting for more, and the wait below would run into its time limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The Structure view's statement is the one the database keeps, as sqlite3's .schema shows it:
// declared types, defaults, AUTOINCREMENT, CHECK, quoted names and the indexes' own statements.
TEST(CreateTableSql, ShowsTheStoredStatementsAsSqlite3Does) {
    // Declared before the adapter, so it is destroyed after it and the folder is removed only once
    // the adapter is gone.
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("db.sqlite3"));
    // The UNIQUE on sku makes SQLite add an index of its own that has no stored statement, so no
    // CREATE INDEX line may appear for it. The names with spaces check the quoting.
    runSqlite3(database, QStringLiteral(
                          "CREATE TABLE posts (id INTEGER PRIMARY KEY AUTOINCREMENT, published BOOLEAN DEFAULT 0,\n"
                          "  title VARCHAR(80) NOT NULL DEFAULT 'untitled', score REAL CHECK (score >= 0));\n"
                          "CREATE UNIQUE INDEX index_posts_on_title ON posts (title);\n"
                          "CREATE INDEX index_posts_on_score ON posts (score) WHERE score > 1;\n"
                          "CREATE TABLE \"order items\" (\"line no\" INTEGER, sku TEXT UNIQUE, PRIMARY KEY (\"line no\"));\n"
                          "CREATE INDEX \"by sku\" ON \"order items\" (sku DESC);\n"
                          "CREATE TABLE plain (a, b);\n"));
    SQLiteAdapter adapter;
    ASSERT_TRUE(adapter.connect({.adapter = QStringLiteral("sqlite3"), .database = database}).ok());
    for (const char* table : {"posts", "order items", "plain"}) {
        // Adds the table's name to failure messages, since the same checks run for three tables.
        SCOPED_TRACE(table);
        const QString name = QString::fromUtf8(table);
        auto info = adapter.fetchTableInfo(name);
        ASSERT_TRUE(info.ok());
        // .schema adds IF NOT EXISTS to a quoted table name; the stored text does not have it.
        const QString expected = runSqlite3(database, QStringLiteral(".schema \"%1\"\n").arg(name))
                                     .trimmed()
                                     .replace(QStringLiteral("CREATE TABLE IF NOT EXISTS"), QStringLiteral("CREATE TABLE"));
        // Compared as std::string so that a mismatch prints as readable text. The trimming above
        // removes the line break sqlite3 puts after the last statement.
        EXPECT_EQ(createTableSQL(info.value()).toStdString(), expected.toStdString());
    }
}
