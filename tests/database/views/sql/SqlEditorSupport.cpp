/*
 * Builds the project, connection and editor window that the SQL editor tests act on, and lets them
 * type, run, click and read cells as a user would. SetUp() follows the dependencies: database
 * file, its YAML, site, manager, connection, then the view. Connecting and running finish
 * asynchronously, so their helpers wait for the outcome before they return.
 */
#include "SqlEditorSupport.h"

#include "database/views/sql/QueryListPage.h"
#include "database/views/sql/ResultTableModel.h"
#include "database/views/sql/ResultsPane.h"

#include <QListView>
#include <QSignalSpy>
#include <QTableView>

namespace velmora::test {

using namespace velmora::database;
using namespace velmora::database::views;

void SqlEditorFixture::SetUp() {
    // Ada has a value in each column, a photo of 16 bytes and the only pet. Row 2 has a real NULL
    // as its name and row 3 the text 'NULL'. Tests rely on these exact values.
    project.makeDatabase(
        QStringLiteral("db/development.sqlite3"),
        QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name VARCHAR(40), score REAL, photo BLOB);"
                       "INSERT INTO people VALUES (1, 'Ada', 1.5, X'000102030405060708090A0B0C0D0E0F'),"
                       " (2, NULL, 0.1, NULL), (3, 'NULL', 100.0, NULL);"
                       "CREATE TABLE pets (id INTEGER PRIMARY KEY, owner_id INTEGER, name TEXT);"
                       "INSERT INTO pets VALUES (10, 1, 'Rex');"));
    project.writeDatabaseYml("development:\n  adapter: sqlite3\n  database: db/development.sqlite3\n");
    site = std::make_unique<ProjectSite>(QStringLiteral("shop"), project.path());
    manager = std::make_unique<DatabaseConnectionManager>(DatabaseConnectionManager::projectPathOf(*site), queue);
    connect();
    makeEditor();
}

void SqlEditorFixture::connect() {
    bool done = false;
    manager->connect([&done](const DatabaseResult<void>& r) {
        EXPECT_TRUE(r.ok());
        done = true;
    });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
}

SQLQueryEditorView& SqlEditorFixture::makeEditor() {
    // Destroys the old editor first; the assignment alone would build the new one while the old
    // one still existed.
    view.reset();
    view = std::make_unique<SQLQueryEditorView>(*site, *manager, home.defaults());
    view->resize(1100, 700);
    view->show();
    return *view;
}

void SqlEditorFixture::typeAndRun(const QString& sql) {
    // Typed keys go in at the cursor, so text left from an earlier run would become part of the
    // statement.
    view->editor()->clear();
    QTest::keyClicks(view->editor(), sql);
    run();
}

void SqlEditorFixture::run() {
    // The spy must exist before the key press, or a quick finish could go uncounted.
    QSignalSpy finished(view.get(), &SQLQueryEditorView::executionFinished);
    view->editor()->setFocus();
    QTest::keyClick(view->editor(), Qt::Key_Return, Qt::ControlModifier);
    // Execution begins within the key press. A statement that was refused fails here at once
    // instead of running into the timeout below.
    ASSERT_TRUE(view->isExecuting());
    ASSERT_TRUE(waitUntil([&finished] { return finished.count() == 1; }));
}

QString SqlEditorFixture::cell(int row, int column) const {
    const ResultTableModel* model = view->results()->model();
    return model->data(model->index(row, column)).toString();
}

QString SqlEditorFixture::header(int column) const {
    return view->results()->model()->headerData(column, Qt::Horizontal).toString();
}

void SqlEditorFixture::clickRow(QueryListPage* page, int row) {
    QListView* list = page->list();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    // The point lies 60 pixels from the left edge and must miss the symbol buttons, which act on
    // the row instead of choosing it. Positions are relative to the viewport, so the row has to be
    // scrolled into view.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 60, rect.center().y()));
}

void SqlEditorFixture::clickRowButton(QueryListPage* page, int row, QueryRowDelegate::Button button) {
    QListView* list = page->list();
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    // The buttons are not widgets of their own; the delegate works out where each one lies within
    // the row's rectangle.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, page->delegate()->buttonRect(rect, button).center());
}

} // namespace velmora::test
