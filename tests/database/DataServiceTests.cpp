/*
 * Tests paging, sorting, filtering and editing of table rows, from the service down to the SQL it
 * sends. The fixture makes a SQLite file, connects a manager to it, and wraps calls that answer
 * through callbacks in helpers that wait: load() for a page and its count, change() for an edit
 * and the reload it may cause. cli() reads the same file apart from the service. The service holds
 * one current page, which a later load replaces, so tests copy a record that they need after an
 * edit. The last two tests use no database and check display texts and statement texts directly.
 */
#include "database/DataQueries.h"
#include "database/DataService.h"

#include "database/DatabaseConnectionManager.h"

#include "DatabaseTestSupport.h"
#include "platform/TaskOwner.h"

#include <QLocale>

using namespace velmora::database;
using velmora::test::DatabaseProject;
using velmora::test::sqliteCli;
using velmora::test::waitUntil;

namespace {

class DataServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Row i of items gets id i * 10 and order 121 - i, so the two run against each other: id
        // 10 has order 120 and id 1200 has order 1. Ids 70 and 80 hold names with a quote, % and _
        // for the filter tests, and id 10 alone has a note. pairs has no rowid, and empty starts
        // with no rows and has no declared key.
        project.makeDatabase(
            QStringLiteral("db/dev.sqlite3"),
            QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, \"order\" INTEGER, "
                           "name TEXT NOT NULL, note TEXT UNIQUE);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                           "INSERT INTO items SELECT i * 10, 121 - i, 'item ' || i, NULL FROM n;"
                           "UPDATE items SET name = 'it''s 100%' WHERE id = 70;"
                           "UPDATE items SET name = 'it_s 1000' WHERE id = 80;"
                           "UPDATE items SET note = 'first' WHERE id = 10;"
                           "CREATE TABLE pairs (k TEXT PRIMARY KEY, v) WITHOUT ROWID;"
                           "INSERT INTO pairs VALUES ('a', 1);"
                           "CREATE TABLE empty (x);"));
        project.writeDatabaseYml("development:\n  adapter: sqlite3\n  database: db/dev.sqlite3\n");
        bool connected = false;
        // The flag turns true just on success, so a failed connect shows up as a wait that times
        // out.
        manager.connect([&connected](const DatabaseResult<void>& r) { connected = r.ok(); });
        ASSERT_TRUE(waitUntil([&connected] { return connected; }));
    }

    // Loads and waits for the page and its count.
    DataResult<void> load(const QString& table, int page, std::optional<QString> sort = std::nullopt,
                          SortDirection direction = SortDirection::Ascending,
                          std::vector<DataFilter> filters = {}) {
        // The count can arrive after the page, so the callback alone is not enough to wait for: a
        // test that read totalRowCount too early could miss it.
        std::optional<DataResult<void>> outcome;
        service.loadTableData(table, page, sort, direction, filters,
                              [&outcome](const DataResult<void>& r) { outcome = r; });
        // The loading flag is set before loadTableData returns, so it is checked without waiting.
        EXPECT_TRUE(service.isLoading());
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value() && !service.isCounting(); }));
        return outcome.value_or(
            DataResult<void>::failure(DataServiceError::validationFailed(QStringLiteral("timeout"))));
    }
    // Takes a lambda that starts an edit with the callback it is handed, so updates and deletes
    // share one way of waiting. An edit to the shown table is followed by a reload, and waiting
    // for loading and counting to stop keeps that work from running into the next step of the
    // test.
    template <typename Call> DataResult<void> change(Call call) {
        std::optional<DataResult<void>> outcome;
        call([&outcome](const DataResult<void>& r) { outcome = r; });
        EXPECT_TRUE(
            waitUntil([&] { return outcome.has_value() && !service.isLoading() && !service.isCounting(); }));
        return outcome.value_or(
            DataResult<void>::failure(DataServiceError::validationFailed(QStringLiteral("timeout"))));
    }
    QVariantList column(const QString& name) const {
        QVariantList values;
        // Call this after a load has succeeded, since it reads the current page.
        for (const DatabaseRecord& r : service.currentTableData()->rows)
            values << r.values.value(name);
        return values;
    }
    QString cli(const QString& sql) const {
        // Reading the file with another program shows what was committed, not just what the
        // service holds in memory.
        return sqliteCli(project.file(QStringLiteral("db/dev.sqlite3")), sql);
    }

    // Declared in order of dependence: the service uses the manager, which uses the queue and the
    // project path. Destruction runs backwards, so each goes before what it refers to.
    DatabaseProject project;
    velmora::TaskOwner queue{QStringLiteral("test.data"), velmora::TaskOwner::Kind::Concurrent};
    DatabaseConnectionManager manager{[this] { return project.path(); }, queue};
    DataService service{manager};
};

} // namespace

TEST_F(DataServiceTest, PagesFiftyRowsAtATime) {
    ASSERT_TRUE(load(QStringLiteral("items"), 2).ok());
    // A reference into the service's current page, so it is read only up to the next load.
    const TableData& data = *service.currentTableData();
    ASSERT_EQ(data.rows.size(), 50u);
    // Page 2 skips 50 rows, and row 51 has id 51 * 10 = 510.
    EXPECT_EQ(data.rows.front().values.value(QStringLiteral("id")), QVariant(qint64(510)));
    EXPECT_EQ(data.totalRowCount, 120);
    EXPECT_EQ(data.pageDescription(), QStringLiteral("Showing 51-100 of 120 rows"));
    EXPECT_EQ(service.currentPage(), 2);
    EXPECT_EQ(service.totalPages(), 3);
    // The rowid alias that the page query adds in front is not listed among the columns, so order
    // is at index 1 and not 2.
    ASSERT_EQ(data.columns.size(), 4u);
    EXPECT_EQ(data.columns[1].name, QStringLiteral("order"));
    EXPECT_FALSE(data.readOnlyReason);
    // A Rails id stands in for the rowid; the explicit alias still delivers the key.
    for (const DatabaseRecord& r : data.rows)
        EXPECT_EQ(r.primaryKeyValue, r.values.value(QStringLiteral("id")));

    // The last page is short: 120 - 100 = 20 rows, with ids 1010 to 1200.
    ASSERT_TRUE(load(QStringLiteral("items"), 3).ok());
    EXPECT_EQ(service.currentTableData()->pageDescription(), QStringLiteral("Showing 101-120 of 120 rows"));
    EXPECT_EQ(service.currentTableData()->rows.front().primaryKeyValue, QVariant(qint64(1010)));
    EXPECT_EQ(service.currentTableData()->rows.back().primaryKeyValue, QVariant(qint64(1200)));
    // A page past the end is neither an error nor moved back to page 3. It comes up empty and
    // keeps its number and the full count.
    ASSERT_TRUE(load(QStringLiteral("items"), 5).ok());
    EXPECT_TRUE(service.currentTableData()->rows.empty());
    EXPECT_EQ(service.currentPage(), 5);
    EXPECT_EQ(service.currentTableData()->totalRowCount, 120);

    ASSERT_TRUE(load(QStringLiteral("empty"), 1).ok());
    // With no rows the range reads from 1 to 0, and the table still counts as having one page.
    EXPECT_EQ(service.currentTableData()->pageDescription(), QStringLiteral("Showing 1-0 of 0 rows"));
    EXPECT_EQ(service.totalPages(), 1);
}

TEST_F(DataServiceTest, SortsAndFiltersWithQuotedNamesAndBoundValues) {
    // order is a keyword in SQL, so this sort works just because the name is quoted. Order 1
    // belongs to id 1200, which therefore comes first.
    ASSERT_TRUE(load(QStringLiteral("items"), 1, QStringLiteral("order"), SortDirection::Ascending).ok());
    EXPECT_EQ(service.currentTableData()->rows.front().values.value(QStringLiteral("id")),
              QVariant(qint64(1200)));
    // Page 3 holds orders 101 to 120 and must come out ascending, whichever end of the table it
    // was looked up from.
    ASSERT_TRUE(load(QStringLiteral("items"), 3, QStringLiteral("order"), SortDirection::Ascending).ok());
    EXPECT_EQ(column(QStringLiteral("order")).front(), QVariant(qint64(101)));
    EXPECT_EQ(column(QStringLiteral("order")).back(), QVariant(qint64(120)));

    // Sorting by id downwards gives a filter with several hits a fixed order to compare with.
    const auto filtered = [this](FilterOperator op, const QString& value) {
        EXPECT_TRUE(load(QStringLiteral("items"), 1, QStringLiteral("id"), SortDirection::Descending,
                         {{QStringLiteral("name"), op, value}})
                        .ok());
        return column(QStringLiteral("id"));
    };
    EXPECT_EQ(filtered(FilterOperator::Equals, QStringLiteral("it's 100%")), QVariantList{qint64(70)});
    // Id 70 has the quote before s 100, while it_s 1000 has an underscore there and does not
    // match. The StartsWith case below hits both rows, as _ stands for any one character and so
    // matches the quote too.
    EXPECT_EQ(filtered(FilterOperator::Contains, QStringLiteral("'s 100")), QVariantList{qint64(70)});
    // Inside LIKE patterns, % and _ keep their meaning.
    EXPECT_EQ(filtered(FilterOperator::StartsWith, QStringLiteral("it_s 100")),
              (QVariantList{qint64(80), qint64(70)}));
    EXPECT_EQ(filtered(FilterOperator::EndsWith, QStringLiteral("m 120")), QVariantList{qint64(1200)});
    EXPECT_EQ(service.currentTableData()->totalRowCount, 1);
    // Of the 120 names 119 differ, but 50 fit on the page; the count covers all matches.
    EXPECT_EQ(filtered(FilterOperator::NotEquals, QStringLiteral("item 1")).size(), 50);
    EXPECT_EQ(service.currentTableData()->totalRowCount, 119);

    // The value given with IsNotNull has no effect. The text 120 meets an INTEGER column, where
    // SQLite turns it into a number before comparing, so both filters together find id 10.
    ASSERT_TRUE(load(QStringLiteral("items"), 1, std::nullopt, SortDirection::Descending,
                     {{QStringLiteral("note"), FilterOperator::IsNotNull, QStringLiteral("ignored")},
                      {QStringLiteral("order"), FilterOperator::Equals, QStringLiteral("120")}})
                    .ok());
    EXPECT_EQ(column(QStringLiteral("note")), QVariantList{QStringLiteral("first")});
    ASSERT_TRUE(load(QStringLiteral("items"), 1, std::nullopt, SortDirection::Ascending,
                     {{QStringLiteral("note"), FilterOperator::IsNull, {}}})
                    .ok());
    EXPECT_EQ(service.currentTableData()->totalRowCount, 119);

    // A name that is no column is refused rather than read as a string literal.
    auto unknown = load(QStringLiteral("items"), 1, QStringLiteral("nope"));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message(), QStringLiteral("Validation failed: Unknown column: nope"));
    EXPECT_EQ(service.errorMessage(), unknown.error().message());
    EXPECT_EQ(service.currentTableData()->tableName, QStringLiteral("items")); // the last good page stays

    // SQLite's own wording reaches the caller behind the prefix, unlike the unknown column, which
    // is reported as a validation error.
    auto missing = load(QStringLiteral("missing"), 1);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), QStringLiteral("Query execution failed: no such table: missing"));
}

TEST_F(DataServiceTest, EditsAreVisibleToTheCommandLineTool) {
    ASSERT_TRUE(load(QStringLiteral("items"), 1, QStringLiteral("order"), SortDirection::Descending).ok());
    // A copy, because the edits below replace the rows of the page. It is used again after the
    // update with its old name and order, and the delete still finds the row, since the key
    // identifies it and not the old values.
    const DatabaseRecord first = service.currentTableData()->rows.front();
    EXPECT_EQ(first.values.value(QStringLiteral("id")), QVariant(qint64(10)));

    // Pasted into the SQL, this text would end the statement and start another. As a bound value
    // it is stored letter for letter.
    const QVariantMap values{{QStringLiteral("name"), QStringLiteral("Robert'); DROP TABLE items;--")},
                             {QStringLiteral("order"), 500}};
    ASSERT_TRUE(
        change([&](auto done) { service.updateRecord(QStringLiteral("items"), first, values, done); }).ok());
    EXPECT_EQ(cli(QStringLiteral("SELECT name, \"order\" FROM items WHERE id = 10")),
              QStringLiteral("Robert'); DROP TABLE items;--|500"));
    // The reload keeps the page's sort.
    EXPECT_EQ(service.currentTableData()->sortColumn, QStringLiteral("order"));
    // Order 500 is now the largest, so under the descending sort the changed row stays in front.
    EXPECT_EQ(service.currentTableData()->rows.front().values.value(QStringLiteral("order")),
              QVariant(qint64(500)));

    ASSERT_TRUE(change([&](auto done) { service.deleteRecord(QStringLiteral("items"), first, done); }).ok());
    EXPECT_EQ(cli(QStringLiteral("SELECT count(*) FROM items")), QStringLiteral("119"));

    // The row is gone now: changing it again is an error, not a quiet success.
    auto again =
        change([&](auto done) { service.updateRecord(QStringLiteral("items"), first, values, done); });
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().kind, DataServiceError::Kind::UpdateFailed);
    auto deleteAgain = change([&](auto done) { service.deleteRecord(QStringLiteral("items"), first, done); });
    EXPECT_EQ(deleteAgain.error().kind, DataServiceError::Kind::DeleteFailed);
}

TEST_F(DataServiceTest, ConstraintErrorsAndEmptyUpdatesAreReported) {
    ASSERT_TRUE(load(QStringLiteral("items"), 1).ok());
    // Index 1 is id 20, with the name item 2 and a NULL note.
    const DatabaseRecord second = service.currentTableData()->rows.at(1);
    // The note first already belongs to id 10, so UNIQUE refuses it. An invalid QVariant is
    // written as NULL, which NOT NULL refuses. An empty map has nothing to set and is turned down
    // as a validation error instead of a query error.
    const std::pair<QVariantMap, QString> cases[] = {
        {{{QStringLiteral("note"), QStringLiteral("first")}},
         QStringLiteral("Query execution failed: UNIQUE constraint failed: items.note")},
        {{{QStringLiteral("name"), QVariant()}},
         QStringLiteral("Query execution failed: NOT NULL constraint failed: items.name")},
        {{}, QStringLiteral("Validation failed: No data provided for update")},
    };
    for (const auto& [values, message] : cases) {
        auto outcome =
            change([&](auto done) { service.updateRecord(QStringLiteral("items"), second, values, done); });
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().message(), message);
    }
    // After the three refusals the row reads as it did before. The ifnull is needed because
    // joining text with NULL would make the whole result NULL.
    EXPECT_EQ(cli(QStringLiteral("SELECT name || '|' || ifnull(note, '-') FROM items WHERE id = 20")),
              QStringLiteral("item 2|-"));
}

// A WITHOUT ROWID table has no rowid to address its rows by: they are found by their primary key.
TEST_F(DataServiceTest, RowsWithoutRowidAreChangedByTheirKey) {
    ASSERT_TRUE(load(QStringLiteral("pairs"), 1).ok());
    const TableData& data = *service.currentTableData();
    EXPECT_FALSE(data.readOnlyReason);
    ASSERT_EQ(data.rows.size(), 1u);
    // With no rowid, primaryKeyValue stays invalid, yet the table can be edited: the key k travels
    // among the record's ordinary values.
    EXPECT_FALSE(data.rows[0].primaryKeyValue.isValid());
    EXPECT_EQ(data.rows[0].values.value(QStringLiteral("k")), QVariant(QStringLiteral("a")));
    // Taken before the update. The delete at the end uses it while it still carries v = 1, which
    // works because k alone identifies the row.
    const DatabaseRecord row = data.rows[0];
    auto outcome = change([&](auto done) {
        service.updateRecord(QStringLiteral("pairs"), row, {{QStringLiteral("v"), 2}}, done);
    });
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
    EXPECT_EQ(cli(QStringLiteral("SELECT v FROM pairs")), QStringLiteral("2"));
    // A record whose key column is missing is not guessed at.
    DatabaseRecord keyless = row;
    keyless.values.remove(QStringLiteral("k"));
    outcome = change([&](auto done) { service.deleteRecord(QStringLiteral("pairs"), keyless, done); });
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(cli(QStringLiteral("SELECT count(*) FROM pairs")), QStringLiteral("1"));
    outcome = change([&](auto done) { service.deleteRecord(QStringLiteral("pairs"), row, done); });
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(cli(QStringLiteral("SELECT count(*) FROM pairs")), QStringLiteral("0"));
}

TEST_F(DataServiceTest, ChangesToAnotherTableLeaveThePageAlone) {
    ASSERT_TRUE(load(QStringLiteral("items"), 1).ok());
    // Kept as a mark of the loaded page: finding the same id afterwards shows that the edit to
    // another table did not rebuild these rows.
    const QUuid firstId = service.currentTableData()->rows.front().id;
    // Adds a row to the existing file. As the first row of empty it gets rowid 1, the number that
    // the record below names. That record is built by hand and holds no values, since the rowid is
    // enough to find the row.
    project.makeDatabase(QStringLiteral("db/dev.sqlite3"), QStringLiteral("INSERT INTO empty VALUES (1)"));
    DatabaseRecord record;
    record.primaryKeyValue = qint64(1);
    ASSERT_TRUE(change([&](auto done) {
                    service.updateRecord(QStringLiteral("empty"), record, {{QStringLiteral("x"), 2}}, done);
                }).ok());
    EXPECT_EQ(service.currentTableData()->rows.front().id, firstId);
    EXPECT_EQ(cli(QStringLiteral("SELECT x FROM empty")), QStringLiteral("2"));
}

TEST_F(DataServiceTest, APageFoundWithAnOutdatedCountIsFoundAgain) {
    // Gives the service the count of 120 that goes stale in the next step.
    ASSERT_TRUE(load(QStringLiteral("items"), 1).ok());
    EXPECT_EQ(service.currentTableData()->totalRowCount, 120);
    cli(QStringLiteral("DELETE FROM items WHERE id = 10")); // behind the service's back
    // Read from the end with a count of 120, page 3 would be the last 20 rows, starting at id
    // 1010. With id 10 gone there are 119 rows, so the page has to be 19 rows long, and row 101 is
    // now id 1020.
    ASSERT_TRUE(load(QStringLiteral("items"), 3).ok());
    // load() may come back with the page found by the old count, so the test goes on waiting until
    // the corrected one is in place.
    ASSERT_TRUE(waitUntil([this] {
        return !service.isLoading() && !service.isCounting() &&
               service.currentTableData()->rows.size() == 19u;
    }));
    EXPECT_EQ(service.currentTableData()->rows.front().primaryKeyValue, QVariant(qint64(1020)));
    EXPECT_EQ(service.currentTableData()->pageDescription(), QStringLiteral("Showing 101-119 of 119 rows"));
}

TEST_F(DataServiceTest, ANewerLoadOvertakesAnOlderOne) {
    bool olderDone = false;
    // Nothing waits for this load before the next one starts, so the two overlap. The overtaken
    // one is dropped silently: its callback is not called, not even with an error.
    service.loadTableData(QStringLiteral("items"), 2, std::nullopt, SortDirection::Ascending, {},
                          [&olderDone](const DataResult<void>&) { olderDone = true; });
    ASSERT_TRUE(load(QStringLiteral("empty"), 1).ok());
    EXPECT_EQ(service.currentTableData()->tableName, QStringLiteral("empty"));
    EXPECT_EQ(service.currentPage(), 1);
    // This wait is expected to run out. The 200 ms give the older load time to finish, and neither
    // its callback nor its page may turn up after that.
    EXPECT_FALSE(waitUntil([&olderDone] { return olderDone; }, std::chrono::milliseconds(200)));
    EXPECT_EQ(service.currentTableData()->tableName, QStringLiteral("empty"));
}

TEST_F(DataServiceTest, WorkOutlivesTheScreenThatStartedIt) {
    {
        DatabaseConnectionManager localManager([this] { return project.path(); }, queue);
        bool connected = false;
        localManager.connect([&connected](const DatabaseResult<void>& r) { connected = r.ok(); });
        ASSERT_TRUE(waitUntil([&connected] { return connected; }));
        // Declared after the manager it uses, so it is destroyed first at the end of the block.
        DataService local(localManager);
        // Neither call is waited for, so the block can end while their work is queued or running.
        // They also show that the callback can be left out.
        local.loadTableData(QStringLiteral("items"), 1, QStringLiteral("name"));
        local.deleteRecord(QStringLiteral("empty"), DatabaseRecord{});
    }                         // the screen goes away with its work still queued
    ASSERT_TRUE(queue.waitIdle(std::chrono::seconds(60))); // nothing of it may touch the released objects
    // Its results, posted to the main thread by now, arrive there and find no one.
    EXPECT_TRUE(velmora::test::deliverPostedEvents());
    EXPECT_EQ(cli(QStringLiteral("SELECT count(*) FROM items")), QStringLiteral("120"));
}

TEST(DataRecords, DisplayTexts) {
    // The default locale holds for the whole process. The expected commas, points and date forms
    // below depend on it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DatabaseRecord record;
    record.values = {{QStringLiteral("long"), QString(150, u'a')},
                     {QStringLiteral("exact"), QString(100, u'b')},
                     {QStringLiteral("blob"), QByteArray("abc")},
                     {QStringLiteral("n"), qint64(1234567)},
                     {QStringLiteral("f"), 1234.5},
                     {QStringLiteral("when"), QStringLiteral("2024-01-15T10:30:00.000+0000")},
                     {QStringLiteral("bad"), QStringLiteral("yesterday")}};
    const auto type = [](const char* t) { return ColumnInfo{.dataType = QString::fromLatin1(t)}; };
    // A name that the record does not hold reads as NULL and is not an error.
    EXPECT_EQ(record.formattedValue(QStringLiteral("missing"), type("text")), QStringLiteral("NULL"));
    // Text over 100 characters is cut to 97 plus three dots, which makes 100 again. A text of
    // exactly 100 stays whole, so the limit itself is still allowed.
    EXPECT_EQ(record.formattedValue(QStringLiteral("long"), type("text")),
              QString(97, u'a') + QStringLiteral("..."));
    EXPECT_EQ(record.formattedValue(QStringLiteral("exact"), type("text")), QString(100, u'b'));
    EXPECT_EQ(record.formattedValue(QStringLiteral("blob"), type("blob")), QStringLiteral("<BLOB: 3 bytes>"));
    // The same value is shown plain under text and grouped with commas under integer: the column's
    // declared type decides, not the type of the value.
    EXPECT_EQ(record.formattedValue(QStringLiteral("n"), type("text")), QStringLiteral("1234567"));
    EXPECT_EQ(record.formattedValue(QStringLiteral("n"), type("integer")), QStringLiteral("1,234,567"));
    EXPECT_EQ(record.formattedValue(QStringLiteral("f"), type("float")), QStringLiteral("1,234.5"));
    // The expected text is built from the same moment in local time, so the test holds in any time
    // zone.
    const QDateTime when =
        QDateTime::fromString(QStringLiteral("2024-01-15T10:30:00Z"), Qt::ISODate).toLocalTime();
    EXPECT_EQ(record.formattedValue(QStringLiteral("when"), type("datetime")),
              QLocale().toString(when, QLocale::ShortFormat));
    EXPECT_EQ(record.formattedValue(QStringLiteral("when"), type("date")),
              QLocale().toString(when.date(), QLocale::ShortFormat));
    // Text that cannot be read as a date, and a number in a datetime column, fall back to their
    // plain form.
    EXPECT_EQ(record.formattedValue(QStringLiteral("bad"), type("datetime")), QStringLiteral("yesterday"));
    EXPECT_EQ(record.formattedValue(QStringLiteral("n"), type("datetime")), QStringLiteral("1234567"));

    // Real numbers: the shortest text that reads back as the same value, never rounded away.
    const std::pair<double, const char*> reals[] = {
        {1e-05, "1E-05"}, {1.5e300, "1.5E+300"}, {0.1, "0.1"}, {2.0 / 3, "0.6666666666666666"},
        {-0.000123, "-0.000123"}, {123456789.125, "123,456,789.125"}, {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto& [value, text] : reals) {
        DatabaseRecord real;
        real.values = {{QStringLiteral("r"), value}};
        const QString shown = real.formattedValue(QStringLiteral("r"), type("float"));
        EXPECT_EQ(shown, QLatin1String(text));
        // Reads the shown text back through the same locale, commas included, and wants the
        // identical double. That is why 0.1 + 0.2 has to show all 17 digits and not 0.3.
        EXPECT_EQ(QLocale().toDouble(shown), value) << text;
    }

    // The raw text must match in upper case; the lower-case form gives no operator.
    EXPECT_EQ(filterOperatorFromRaw(QStringLiteral("STARTS WITH")), FilterOperator::StartsWith);
    EXPECT_FALSE(filterOperatorFromRaw(QStringLiteral("starts with")));
    EXPECT_EQ(sortDirectionFromRaw(QStringLiteral("DESC")), SortDirection::Descending);
}

// In the second statement below 120 rows are known, so page 3 holds 120 - 100 = 20 of them. They
// are read backwards from the end with LIMIT 20 OFFSET 0, and the outer ORDER BY turns them round
// again.
TEST(DataQueries, StatementTexts) {
    namespace q = velmora::database::queries;
    // Page 3 of 50 skips (3 - 1) * 50 = 100 rows. The quote inside the table name has to be
    // doubled in the SQL, or it would end the name early.
    const auto page = q::pageQuery(QStringLiteral("a\"b"), QStringLiteral("rowid"), 3, 50,
                                   QStringLiteral("order"), SortDirection::Descending,
                                   {{QStringLiteral("x"), FilterOperator::Contains, QStringLiteral("%")},
                                    {QStringLiteral("y"), FilterOperator::IsNull, QStringLiteral("v")}});
    // The inner SELECT picks the rowids of the page and the outer one fetches the full rows. IN
    // keeps no order, so the outer query sorts again. rowid as the last sort key settles ties;
    // without it, rows with equal order values could turn up on two pages or on none.
    EXPECT_EQ(page.sql,
              QStringLiteral("SELECT rowid AS \"__velmora_rowid\", * FROM \"a\"\"b\" WHERE rowid IN (SELECT "
                             "rowid FROM \"a\"\"b\" WHERE \"x\" LIKE ? AND \"y\" IS NULL ORDER BY "
                             "\"order\" DESC, rowid LIMIT 50 OFFSET 100) ORDER BY \"order\" DESC, rowid"));
    // With the number of rows known, a page in the back half is found from the end.
    EXPECT_EQ(q::pageQuery(QStringLiteral("t"), QStringLiteral("rowid"), 3, 50, QStringLiteral("c"),
                           SortDirection::Ascending, {}, 120)
                  .sql,
              QStringLiteral(
                  "SELECT rowid AS \"__velmora_rowid\", * FROM \"t\" WHERE rowid IN (SELECT rowid FROM \"t\" "
                  "ORDER BY \"c\" DESC, rowid DESC LIMIT 20 OFFSET 0) ORDER BY \"c\" ASC, rowid"));
    // Contains puts a % on both sides of the value, so a value of % becomes %%%. IS NULL binds
    // nothing, so the v given with it must not appear, or the values would no longer line up with
    // the placeholders.
    EXPECT_EQ(page.values, QVariantList{QStringLiteral("%%%")});
    // Without a rowid the inner SELECT has nothing to collect, so the page is read straight from
    // the table. Without a sort column the direction has no effect either.
    EXPECT_EQ(
        q::pageQuery(QStringLiteral("t"), std::nullopt, 1, 50, std::nullopt, SortDirection::Descending, {})
            .sql,
        QStringLiteral("SELECT * FROM \"t\" LIMIT 50 OFFSET 0"));
    EXPECT_EQ(q::countQuery(QStringLiteral("t"),
                            {{QStringLiteral("c"), FilterOperator::StartsWith, QStringLiteral("a")}})
                  .sql,
              QStringLiteral("SELECT COUNT(*) as count FROM \"t\" WHERE \"c\" LIKE ?"));
    // QVariantMap keeps its keys sorted, so a comes before b although b is given first. The values
    // have to follow the same order, with the key 7 last for the WHERE.
    const auto update = q::updateStatement(QStringLiteral("t"), QStringLiteral("_rowid_"),
                                           {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}}, qint64(7));
    EXPECT_EQ(update.sql, QStringLiteral("UPDATE \"t\" SET \"a\" = ?, \"b\" = ? WHERE _rowid_ = ?"));
    EXPECT_EQ(update.values, (QVariantList{1, 2, qint64(7)}));
    EXPECT_EQ(q::deleteStatement(QStringLiteral("t"), QStringLiteral("rowid"), 1).sql,
              QStringLiteral("DELETE FROM \"t\" WHERE rowid = ?"));

    const auto named = [](std::initializer_list<const char*> names) {
        std::vector<ColumnInfo> columns;
        for (const char* n : names)
            columns.push_back({.name = QString::fromLatin1(n)});
        return columns;
    };
    // SQLite knows the row number as rowid, _rowid_ and oid, but a real column of that name takes
    // the name over. Case does not matter, so a column ROWID blocks rowid and _rowid_ is used
    // instead. With all three taken there is no name left, and the result is empty.
    EXPECT_EQ(q::rowidName(named({"id", "name"})), QStringLiteral("rowid"));
    EXPECT_EQ(q::rowidName(named({"ROWID"})), QStringLiteral("_rowid_"));
    EXPECT_FALSE(q::rowidName(named({"rowid", "_rowid_", "oid"})));
}
