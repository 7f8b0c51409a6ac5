/*
 * Runs statements in the SQL editor against a real SQLite file and checks what the grid, the
 * summary, the history and the file itself then hold. Typed or set text goes through Execute or
 * Ctrl+Return, and the test waits for the finish signal before it reads the outcome. Besides plain
 * results this covers blank text, errors, a closed connection, cancelling, CSV export and open
 * transactions. Two small tests call the header and summary text functions directly.
 */
#include "SqlEditorSupport.h"

#include "database/QueryHistoryService.h"
#include "database/views/sql/ResultTableModel.h"
#include "database/views/sql/ResultsPane.h"
#include "ui/BusyWork.h"
#include "ui/Dialogs.h"
#include "ui/Widgets.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>

using namespace velmora::database;
using namespace velmora::database::views;
using velmora::test::SqlEditorFixture;
using velmora::test::waitUntil;

namespace {
using SqlEditorView = SqlEditorFixture;
} // namespace

TEST_F(SqlEditorView, RunsATypedStatementAndShowsEveryRowInTheGrid) {
    QAbstractItemModelTester tester(view->results()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(view->connectionLabel()->text(), QStringLiteral("Connected to development.sqlite3"));
    EXPECT_EQ(view->results()->emptyState()->title(), QStringLiteral("No Results"));

    // The join yields two columns named id, so a result keyed by column name would lose one of
    // them.
    typeAndRun(QStringLiteral("SELECT p.id, p.name, p.score, p.photo, pets.id FROM people p "
                              "LEFT JOIN pets ON pets.owner_id = p.id ORDER BY p.id"));
    ASSERT_FALSE(view->errorMessage()) << view->errorMessage()->toStdString();
    // The time differs from run to run, so only its form is checked: digits, a point and exactly
    // two decimals.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^3 rows \u2022 \\d+\\.\\d\\d ms$"))
                    .match(view->results()->summary()->text())
                    .hasMatch())
        << view->results()->summary()->text().toStdString();
    // A header holds the column name and, on a second line, the kind of its values; VARCHAR(40)
    // shows as Text and REAL as Float.
    EXPECT_EQ(header(0), QStringLiteral("id\nInteger"));
    EXPECT_EQ(header(1), QStringLiteral("name\nText"));
    EXPECT_EQ(header(2), QStringLiteral("score\nFloat"));
    EXPECT_EQ(header(3), QStringLiteral("photo\nBlob"));
    // A blob is shown by its size, not its bytes: the photo literal has 32 hex digits, hence 16
    // bytes.
    const QStringList firstRow{cell(0, 0), cell(0, 1), cell(0, 2), cell(0, 3), cell(0, 4)};
    EXPECT_EQ(firstRow, (QStringList{QStringLiteral("1"), QStringLiteral("Ada"), QStringLiteral("1.5"),
                                     QStringLiteral("16 bytes"), QStringLiteral("10")}));
    // A NULL and the text "NULL" read the same; a whole real keeps its point.
    EXPECT_EQ(cell(1, 1), QStringLiteral("NULL"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("NULL"));
    EXPECT_EQ(cell(2, 2), QStringLiteral("100.0"));
    // The two columns named id each show their own value.
    EXPECT_EQ(cell(1, 0), QStringLiteral("2"));
    // Person 2 owns no pet, so the LEFT JOIN fills the second id with NULL while the first one
    // stays 2.
    EXPECT_EQ(cell(1, 4), QStringLiteral("NULL"));
    EXPECT_TRUE(view->results()->grid()->isVisible());

    const auto& history = view->historyService().queryHistory();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].resultCount, 3);
    EXPECT_EQ(history[0].database, databasePath());
    EXPECT_FALSE(history[0].error);
    EXPECT_EQ(view->tabBar()->button(QueryTab::History)->badge(), 1);
    EXPECT_EQ(view->badgeCount(QueryTab::History), 1);
    EXPECT_EQ(view->badgeCount(QueryTab::Editor), std::nullopt);
}

TEST_F(SqlEditorView, BlankTextDisablesExecuteAndSaveAndRunsNothing) {
    QTest::keyClicks(view->editor(), QStringLiteral("  "));
    // Return without Ctrl does not run anything; it only adds to the blank text.
    QTest::keyClick(view->editor(), Qt::Key_Return);
    QTest::keyClicks(view->editor(), QStringLiteral("\t "));
    EXPECT_FALSE(view->executeButton()->isEnabled());
    EXPECT_FALSE(view->saveButton()->isEnabled());
    // Clear goes by whether there is text at all, while Execute and Save need something other than
    // white space.
    EXPECT_TRUE(view->clearButton()->isEnabled());
    // The shortcut does not pass through the disabled button, so it has to refuse blank text as
    // well.
    QTest::keyClick(view->editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(view->isExecuting());
    EXPECT_TRUE(view->historyService().queryHistory().empty());

    QTest::keyClicks(view->editor(), QStringLiteral("S"));
    EXPECT_TRUE(view->executeButton()->isEnabled());
    EXPECT_TRUE(view->saveButton()->isEnabled());
}

TEST_F(SqlEditorView, SendsTheTextAsTypedAndChangesReachTheFile) {
    view->setQueryText(QStringLiteral("\n  UPDATE people SET name = 'Grace' WHERE id = 2;  \n"));
    run();
    ASSERT_FALSE(view->errorMessage());
    EXPECT_EQ(view->historyService().queryHistory()[0].query,
              QStringLiteral("\n  UPDATE people SET name = 'Grace' WHERE id = 2;  \n"));
    // The count is of rows returned, not rows changed: the UPDATE alters one row and still records
    // 0.
    EXPECT_EQ(view->historyService().queryHistory()[0].resultCount, 0);
    EXPECT_TRUE(view->results()->summary()->text().startsWith(QStringLiteral("0 rows \u2022 ")));
    EXPECT_EQ(view->results()->model()->columnCount(), 0);
    // Reads the database file apart from the editor's own connection, so the new name must really
    // have been written.
    EXPECT_EQ(velmora::test::sqliteCli(databasePath(), QStringLiteral("SELECT name FROM people WHERE id = 2")),
              QStringLiteral("Grace"));

    // A SELECT that matches nothing keeps its header row.
    typeAndRun(QStringLiteral("SELECT id, name FROM people WHERE id > 99"));
    // The columns come from the statement and not from the rows, so they are there even with no
    // row to show.
    EXPECT_EQ(view->results()->model()->columnCount(), 2);
    EXPECT_EQ(view->results()->model()->rowCount(), 0);
}

TEST_F(SqlEditorView, AFailedStatementShowsTheErrorAndIsRemembered) {
    // A good result comes first, so that the failure after it has something to replace.
    typeAndRun(QStringLiteral("SELECT 1"));
    ASSERT_TRUE(view->queryResult());
    typeAndRun(QStringLiteral("SELECT * FROM {table_name} LIMIT 100;"));
    EXPECT_FALSE(view->queryResult());
    ASSERT_TRUE(view->errorMessage());
    // The database's own message follows a fixed prefix; SQLite stops at the brace, which cannot
    // begin a token.
    EXPECT_EQ(view->results()->errorText()->text(), QStringLiteral("Query execution failed: unrecognized token: \"{\""));
    EXPECT_EQ(view->results()->model()->rowCount(), 0);
    const QueryHistoryItem& failed = view->historyService().queryHistory()[0];
    // The history keeps the same full text that the view shows, prefix included.
    EXPECT_EQ(failed.error, view->errorMessage());
    EXPECT_EQ(failed.resultCount, 0);
    EXPECT_EQ(failed.executionTime, 0);

    // Clear resets the outcome along with the text, which brings the results pane back to its
    // empty state.
    QTest::mouseClick(view->clearButton(), Qt::LeftButton);
    EXPECT_EQ(view->queryText(), QString());
    EXPECT_FALSE(view->errorMessage());
    EXPECT_EQ(view->results()->currentPage(), view->results()->emptyState());
}

TEST_F(SqlEditorView, WithoutAnOpenConnectionExecuteDoesNothing) {
    manager->disconnect();
    // With real text in the editor, blank input cannot be the reason why nothing runs.
    QTest::keyClicks(view->editor(), QStringLiteral("SELECT 1"));
    QTest::mouseClick(view->executeButton(), Qt::LeftButton);
    EXPECT_FALSE(view->isExecuting());
    EXPECT_TRUE(view->historyService().queryHistory().empty());
    EXPECT_TRUE(view->connectionLabel()->isHidden());
    EXPECT_EQ(view->results()->currentPage(), view->results()->emptyState());
}

TEST_F(SqlEditorView, ALongStatementCanBeCancelledAndLeavingTheScreenStopsIt) {
    // The recursion has no end, and ORDER BY needs all rows before LIMIT can apply, so LIMIT 1
    // does not let the statement finish early.
    const QString endless = QStringLiteral(
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c) SELECT i FROM c ORDER BY i DESC LIMIT 1");
    // run() would wait for the finish, which comes only after a cancel here, so the test starts
    // the statement itself and keeps its own spy.
    QSignalSpy finished(view.get(), &SQLQueryEditorView::executionFinished);
    view->setQueryText(endless);
    QTest::mouseClick(view->executeButton(), Qt::LeftButton);
    ASSERT_TRUE(view->isExecuting());
    EXPECT_FALSE(view->executeButton()->isEnabled());
    EXPECT_TRUE(view->cancelButton()->isVisible());
    // The screen stays live while the statement runs: the text can change and tabs switch.
    QTest::keyClicks(view->editor(), QStringLiteral(" "));
    view->selectTab(QueryTab::History);
    view->selectTab(QueryTab::Editor);
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
    // A cancelled statement ends as a failed one, with SQLite's message for an interrupted query.
    EXPECT_EQ(view->errorMessage(), QStringLiteral("Query execution failed: interrupted"));
    // The history holds the text that was sent, without the space typed while it was running.
    EXPECT_EQ(view->historyService().queryHistory()[0].query, endless);

    view->setQueryText(endless);
    QTest::mouseClick(view->executeButton(), Qt::LeftButton);
    ASSERT_TRUE(view->isExecuting());
    view.reset(); // returns once the statement has stopped
    // A good answer shows that the connection outlives the view and is free again; the endless
    // statement no longer holds it.
    auto after = velmora::test::runOnOwner(queue, [this] { return manager->executeQuery(QStringLiteral("SELECT count(*) FROM people")); });
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after.value().rows[0].at(0).toLongLong(), 3);
}

TEST_F(SqlEditorView, ExportsTheShownResultAsCsv) {
    // The odd cases are a column name with a comma, a value with a comma, and a value with both
    // quotes and a carriage return.
    typeAndRun(QStringLiteral("SELECT id, name, score, photo, 'a,b' AS \"odd, name\", 'say \"hi\"' || char(13) AS q "
                              "FROM people ORDER BY id"));
    const QString path = home.file(QStringLiteral("out/result.csv"));
    // Sets the answer of the next file dialog in advance, so the export click does not wait for a
    // user.
    velmora::ui::FileDialog::setNextFileName(path);
    QSignalSpy exported(view.get(), &SQLQueryEditorView::exportFinished);
    QTest::mouseClick(view->results()->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&exported] { return exported.count() == 1; }));
    EXPECT_EQ(exported.at(0).at(0).toString(), QString());
    // Only fields with a comma, a quote or a carriage return are quoted, and quotes inside them
    // are doubled. A NULL becomes an empty field, so row 2 differs from the text NULL in row 3,
    // although the grid shows both alike. Lines are parted by a line feed, with none after the
    // last.
    EXPECT_EQ(velmora::test::readFile(path),
              QByteArray("id,name,score,photo,\"odd, name\",q\n"
                         "1,Ada,1.5,16 bytes,\"a,b\",\"say \"\"hi\"\"\r\"\n"
                         "2,,0.1,,\"a,b\",\"say \"\"hi\"\"\r\"\n"
                         "3,NULL,100.0,,\"a,b\",\"say \"\"hi\"\"\r\""));
}

TEST(SqlEditorHeader, NamesASqliteFileWithoutItsFoldersAndOtherDatabasesAsTheyAre) {
    // Only a SQLite database is a file path to be shortened; the slash in the other name belongs
    // to the name and stays.
    EXPECT_EQ(connectedToText({.adapter = QStringLiteral("sqlite3"), .database = QStringLiteral("/p/db/dev.sqlite3")}),
              QStringLiteral("Connected to dev.sqlite3"));
    EXPECT_EQ(connectedToText({.adapter = QStringLiteral("postgresql"), .database = QStringLiteral("shop/dev")}),
              QStringLiteral("Connected to shop/dev"));
}

TEST(ResultSummary, CountsRowsAndShowsTheAdaptersTime) {
    // The time is given in seconds and shown in milliseconds: 0.0123 becomes 12.30 and 2.5 becomes
    // 2500.00. The word "rows" stays plural for 1, and large counts get no separators.
    EXPECT_EQ(resultSummary(1, 0.0123), QStringLiteral("1 rows \u2022 12.30 ms"));
    EXPECT_EQ(resultSummary(1234567, 2.5), QStringLiteral("1234567 rows \u2022 2500.00 ms"));
}

// A BEGIN shows that a transaction is open, with Commit and Rollback; its changes reach the file
// only at Commit, Rollback undoes them, and quitting meanwhile names the open transaction.
TEST_F(SqlEditorView, AnOpenTransactionIsShownWithCommitAndRollback) {
    view->show();
    // Looks at the file from outside the editor's connection, so it sees committed changes only.
    const auto name = [this] {
        return velmora::test::sqliteCli(databasePath(), QStringLiteral("SELECT name FROM people WHERE id = 2"));
    };
    const QString before = name();
    EXPECT_FALSE(view->transactionBar()->isVisible());
    typeAndRun(QStringLiteral("BEGIN"));
    ASSERT_TRUE(view->isInTransaction());
    EXPECT_TRUE(view->transactionBar()->isVisible());
    // The open transaction counts as running work even while no statement is executing.
    EXPECT_TRUE(velmora::ui::runningWork().join(QLatin1Char(' ')).contains(QStringLiteral("transaction is open")));
    typeAndRun(QStringLiteral("UPDATE people SET name = 'Undone' WHERE id = 2"));
    EXPECT_TRUE(view->isInTransaction());
    // The UPDATE has finished, yet the file still gives the old name because nothing is committed.
    EXPECT_EQ(name(), before);
    QTest::mouseClick(view->rollbackButton(), Qt::LeftButton);
    // The rollback runs asynchronously, so both the execution and the transaction state have to
    // settle before the checks.
    ASSERT_TRUE(velmora::test::waitUntil([this] { return !view->isExecuting() && !view->isInTransaction(); }));
    EXPECT_FALSE(view->transactionBar()->isVisible());
    EXPECT_TRUE(velmora::ui::runningWork().isEmpty());
    // The button sends its statement without passing it through the editor.
    EXPECT_EQ(view->queryText(), QStringLiteral("UPDATE people SET name = 'Undone' WHERE id = 2")); // untouched

    typeAndRun(QStringLiteral("BEGIN"));
    typeAndRun(QStringLiteral("UPDATE people SET name = 'Kept' WHERE id = 2"));
    // Still the first value: the rollback undid 'Undone', and 'Kept' is not committed yet.
    EXPECT_EQ(name(), before);
    QTest::mouseClick(view->commitButton(), Qt::LeftButton);
    ASSERT_TRUE(velmora::test::waitUntil([this] { return !view->isExecuting() && !view->isInTransaction(); }));
    EXPECT_EQ(name(), QStringLiteral("Kept"));
}
