/*
 * Tests a query result held in compact form against the ordinary value-by-value result and against
 * the text shown for its cells. The fixture makes a table v that mixes integers, reals, texts,
 * blobs and NULL, and opens the file with a SQLiteAdapter; the tests send statements through
 * executeCompactQuery and read cells by zero-based row and column. Rows are expected in the order
 * of insertion, so a row added in the middle of v shifts the indexes and lists below. The cancel
 * test runs its statement on a second thread.
 */
#include "database/CompactResult.h"
#include "database/SQLiteAdapter.h"

#include "DatabaseTestSupport.h"

#include <QFile>

#include <limits>
#include <thread>

using namespace velmora::database;
using velmora::test::DatabaseProject;

namespace {

class CompactResultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Column n has no declared type, so SQLite keeps each value in the storage class it was
        // written with: 1.0 stays real and 300 stays integer. The integers probe the limits of
        // narrower storage: -129 is one below the smallest 8-bit value, 70000 no longer fits 16
        // bits, and -2147483649 is one below the smallest 32-bit value. The cancel test counts on
        // there being 17 rows.
        project.makeDatabase(
            QStringLiteral("db.sqlite3"),
            QStringLiteral("CREATE TABLE v (n, label TEXT);"
                           "INSERT INTO v VALUES (-9223372036854775808, 'int64 min'), (9223372036854775807, 'max'),"
                           " (-129, 'a'), (300, 'b'), (70000, 'c'), (-2147483649, 'd'), (0, ''),"
                           " (1.0, 'one'), (0.1, 'tenth'), (1e-05, 'small'), (1e16, 'large'), (-2.5, 'neg'),"
                           " ('say \"hi\", 🎉' || char(10) || 'next', 'text'), (NULL, NULL),"
                           " (X'000102030405060708090A0B0C0D0E0F', 'blob16'), (X'', 'empty blob'), ('NULL', 'text NULL');"));
        ASSERT_TRUE(adapter.connect({.adapter = QStringLiteral("sqlite3"),
                                     .database = project.file(QStringLiteral("db.sqlite3"))})
                        .ok());
    }

    DatabaseProject project;
    SQLiteAdapter adapter;
};

} // namespace

TEST_F(CompactResultTest, KeepsEveryValueAsTheValueByValueResultDoes) {
    const QString sql = QStringLiteral("SELECT n, label, n AS again FROM v");
    const auto compact = adapter.executeCompactQuery(sql);
    const auto plain = adapter.executeQuery(sql);
    ASSERT_TRUE(compact.ok()) << compact.error().message().toStdString();
    ASSERT_TRUE(plain.ok());
    // Has to hold before the loop starts, since the loop indexes both results with the same row
    // number.
    ASSERT_EQ(compact.value().rowCount(), plain.value().rows.size());
    EXPECT_EQ(compact.value().columns, plain.value().columns);
    EXPECT_EQ(compact.value().affectedRows, plain.value().affectedRows);
    for (size_t row = 0; row < compact.value().rowCount(); ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(compact.value().value(row, column), plain.value().rows[row].at(column))
                << "row " << row << " column " << column;
}

TEST_F(CompactResultTest, ShowsCellsAsTheResultGridDoes) {
    const auto result = adapter.executeCompactQuery(QStringLiteral("SELECT label, n FROM v"));
    ASSERT_TRUE(result.ok());
    QStringList shown;
    for (size_t row = 0; row < result.value().rowCount(); ++row)
        shown << result.value().displayText(row, 0) + QStringLiteral("=") + result.value().displayText(row, 1);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("int64 min=-9223372036854775808"),
                                  QStringLiteral("max=9223372036854775807"), QStringLiteral("a=-129"),
                                  QStringLiteral("b=300"), QStringLiteral("c=70000"),
                                  QStringLiteral("d=-2147483649"), QStringLiteral("=0"),
                                  QStringLiteral("one=1.0"), QStringLiteral("tenth=0.1"),
                                  QStringLiteral("small=1e-05"), QStringLiteral("large=1e+16"),
                                  QStringLiteral("neg=-2.5"),
                                  QStringLiteral("text=say \"hi\", 🎉\nnext"), QStringLiteral("NULL=NULL"),
                                  QStringLiteral("blob16=16 bytes"), QStringLiteral("empty blob=0 bytes"),
                                  QStringLiteral("text NULL=NULL")}));
    // Row 15 is the empty blob, which must stay a blob and not turn into NULL or empty text. Row
    // 13 is the real NULL; the text 'NULL' in row 16 shows the same, so the display text alone
    // cannot tell them apart.
    EXPECT_EQ(result.value().kind(15, 1), CellKind::Blob);
    EXPECT_TRUE(result.value().isNull(13, 1));
}

TEST(RealText, WritesTheShortestFormThatReadsBack) {
    // Among these cases 0.0001 and 1e15 are still written out, while 0.00001 and 1e16 switch to an
    // exponent with at least two digits. Whole numbers keep .0, so a real does not look like an
    // integer. 5e-324 is the smallest positive double.
    const std::vector<std::pair<double, QString>> cases{
        {100.0, QStringLiteral("100.0")},
        {0.1, QStringLiteral("0.1")},
        {0.0001, QStringLiteral("0.0001")},
        {0.00001, QStringLiteral("1e-05")},
        {1e15, QStringLiteral("1000000000000000.0")},
        {1e16, QStringLiteral("1e+16")},
        {1.25e100, QStringLiteral("1.25e+100")},
        {-0.5, QStringLiteral("-0.5")},
        {0.0, QStringLiteral("0.0")},
        {123456.789, QStringLiteral("123456.789")},
        {5e-324, QStringLiteral("5e-324")},
        {std::numeric_limits<double>::infinity(), QStringLiteral("inf")},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(realText(value), text) << value;
}

TEST_F(CompactResultTest, StatementsWithoutRowsCountTheirChanges) {
    const auto result = adapter.executeCompactQuery(QStringLiteral("UPDATE v SET label = 'x' WHERE n = 300"));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value().columns.empty());
    EXPECT_EQ(result.value().rowCount(), 0u);
    EXPECT_EQ(result.value().affectedRows, 1);
    const auto failed = adapter.executeCompactQuery(QStringLiteral("SELECT * FROM missing"));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message(), QStringLiteral("Query execution failed: no such table: missing"));
}

TEST_F(CompactResultTest, HoldsALargeResultInAtMostTwiceItsTextSize) {
    // The statements run on the file that the adapter already has open, so it must see a table
    // made after it connected. The recursion yields i from 1 to 20000, and i / 7.0 gives mostly
    // long fractions, which take far more bytes as text than the 8 of a double.
    project.makeDatabase(QStringLiteral("db.sqlite3"),
                         QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, email TEXT, score REAL);"
                                        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000)"
                                        " INSERT INTO people SELECT i, 'person ' || i, 'p' || i || '@example.test',"
                                        " i / 7.0 FROM c;"));
    const auto result = adapter.executeCompactQuery(QStringLiteral("SELECT * FROM people"));
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(result.value().rowCount(), 20000u);
    size_t textSize = 0;
    // The yardstick is the UTF-8 length of each shown cell plus one byte, which adds 4 * 20000 =
    // 80000 bytes in all.
    for (size_t row = 0; row < result.value().rowCount(); ++row)
        for (int column = 0; column < 4; ++column)
            textSize += size_t(result.value().displayText(row, column).toUtf8().size()) + 1;
    EXPECT_LE(result.value().memoryUsage(), 2 * textSize);
}

TEST_F(CompactResultTest, CancelStopsARunningStatementAndNothingElse) {
    // The recursion has no end condition, and ORDER BY i DESC needs the complete set before it can
    // return a first row, so LIMIT 1 does not cut it short.
    const QString endless = QStringLiteral(
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i FROM c ORDER BY i DESC LIMIT 1");
    QueryControl control;
    std::optional<DatabaseResult<CompactResult>> outcome;
    std::thread runner([&] { outcome = adapter.executeCompactQuery(endless, control); });
    // The cancel has to meet a running statement, so the test waits until the interrupt is armed.
    // The answer is only stored for now: an ASSERT here could leave the function with the thread
    // unjoined, and destroying a joinable std::thread ends the program. The join also makes it
    // correct to read outcome without a lock.
    const bool running = velmora::test::waitUntil([&control] { return control.interrupt->isArmed(); });
    control.cancel();
    runner.join();
    ASSERT_TRUE(running) << "the statement never started";
    ASSERT_TRUE(outcome.has_value());
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().message(), QStringLiteral("Query execution failed: interrupted"));

    // A cancel that comes after its statement ended reaches no later statement.
    QueryControl finished;
    ASSERT_TRUE(adapter.executeCompactQuery(QStringLiteral("SELECT 1"), finished).ok());
    finished.cancel();
    const auto next = adapter.executeCompactQuery(QStringLiteral("SELECT count(*) FROM v"));
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next.value().integer(0, 0), 17);
}
