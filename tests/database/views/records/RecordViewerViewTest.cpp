/*
 * Drives the record viewer as a user would, with mouse and key events on a visible window over a
 * real SQLite file. The fixture builds the file, connects, shows the view and waits for the first
 * page, so a test begins with 50 of 120 rows loaded. From there the pattern is to act, wait with
 * settle or a signal, and then check the widgets, the service or the file itself. Loads and saves
 * run on a queue beside the GUI thread, so a check made without the wait may see the state before
 * the action. Answers to message boxes and file panels are set before the click that opens them.
 */
#include "database/views/records/RecordViewerView.h"

#include "database/DataService.h"
#include "database/DatabaseConnectionManager.h"
#include "database/views/records/ExportOptionsView.h"
#include "database/views/records/RecordDetailView.h"
#include "database/views/records/RecordFilterPanel.h"
#include "database/views/records/RecordsTableModel.h"
#include "platform/TaskOwner.h"
#include "ui/Dialogs.h"
#include "ui/SearchBar.h"

#include "DatabaseTestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::database;
using namespace velmora::database::records;
using velmora::test::waitUntil;

namespace {

// Collects the texts of labels at any depth, so that a message can be looked for without knowing
// which label shows it.
QStringList labelTexts(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Describes the items table as SetUp creates it; the two have to agree. name is marked as not
// nullable, which takes away its NULL switch in the sheet, and photo is the blob that gets no
// editor.
DatabaseTableInfo itemsTable() {
    DatabaseTableInfo table;
    table.name = QStringLiteral("items");
    table.primaryKey = QStringLiteral("id");
    table.columns = {
        {.name = QStringLiteral("id"), .dataType = QStringLiteral("integer"), .isPrimaryKey = true},
        {.name = QStringLiteral("name"), .dataType = QStringLiteral("text"), .nullable = false},
        {.name = QStringLiteral("note"), .dataType = QStringLiteral("text")},
        {.name = QStringLiteral("qty"), .dataType = QStringLiteral("integer")},
        {.name = QStringLiteral("photo"), .dataType = QStringLiteral("blob")}};
    return table;
}

class RecordViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The names run against the ids: id 1 is "item 999" and id 120 is "item 880". All have
        // three digits, so sorting them as text gives the exact reverse of the id order, and a
        // sorted page cannot be mistaken for an unsorted one. qty is the id modulo 7, and photo is
        // the two bytes 01 02.
        project.makeDatabase(
            QStringLiteral("db/dev.sqlite3"),
            QStringLiteral(
                "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT NOT NULL, note TEXT, qty INTEGER, "
                "photo BLOB);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                "INSERT INTO items SELECT i, 'item ' || (1000 - i), 'note ' || i, i % 7, x'0102' FROM n;"
                "CREATE TABLE tags (label TEXT);"
                "INSERT INTO tags VALUES ('red'), ('green'), ('blue');"
                "CREATE TABLE empty (x);"));
        project.writeDatabaseYml("development:\n  adapter: sqlite3\n  database: db/dev.sqlite3\n");
        bool connected = false;
        manager.connect([&connected](const DatabaseResult<void>& r) { connected = r.ok(); });
        // The connection is made in the background, and the view is built only once it is there.
        ASSERT_TRUE(waitUntil([&connected] { return connected; }));
        view = std::make_unique<RecordViewerView>(itemsTable(), service);
        // Checks the model's indexes and signals for consistency while the tests change it, so a
        // test can fail here even if its own checks hold.
        tester = std::make_unique<QAbstractItemModelTester>(view->model());
        // Clicks go to pixel positions, so the columns and rows the tests use have to lie inside
        // the window.
        view->resize(1100, 700);
        view->show();
        ASSERT_TRUE(settle());
    }
    void TearDown() override {
        // The view goes first, while the service, the manager and the queue it works with still
        // exist.
        view.reset();
        // Prepared answers are static and outlive the fixture; one left unused would be taken by
        // the next test that opens a box or a file panel.
        ui::MessageBox::clearNextAnswers();
        ui::FileDialog::clearNextFileNames();
    }

    // Waits for both the page and the row count, as the page label needs the two of them. It looks
    // only at the two flags, so call it after the action that starts a load.
    bool settle() {
        return waitUntil([this] { return !service.isLoading() && !service.isCounting(); });
    }
    // Runs SQL through the sqlite3 tool, with a connection of its own. It therefore sees only what
    // has been committed to the file, which is what the tests on saving rely on.
    QString cli(const QString& sql) const {
        return velmora::test::sqliteCli(project.file(QStringLiteral("db/dev.sqlite3")), sql);
    }
    // A click on a disabled button does nothing at all, so the button is checked first and named
    // in the failure. An ASSERT in here ends just this helper; the calling test goes on.
    void click(QPushButton* button) {
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->isEnabled()) << button->accessibleName().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Sections count the tick column as 0, so id is 1, name 2, note 3 and qty 4. The click lands
    // ten pixels inside the section, away from the border where the mouse would resize it.
    void clickHeader(int section) {
        QHeaderView* header = view->grid()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    }
    // Takes the same column numbers as clickHeader: column 1 is the first column of the table.
    QString cell(int row, int column) const { return view->model()->index(row, column).data().toString(); }
    // Clicks in column 2 because column 0 holds the tick box, which opens nothing. Rows count from
    // 0, so in the unsorted items table row 4 is the record with id 5. The result is null if no
    // sheet was opened.
    RecordDetailView* openRow(int row) {
        QTableView* grid = view->grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(view->model()->index(row, 2)).center());
        return view->findChild<RecordDetailView*>();
    }

    // The order of these members matters: the manager uses the project and the queue, the service
    // uses the manager, and the view uses the service. Members are destroyed from the last to the
    // first, so none outlives what it refers to.
    test::DatabaseProject project;
    TaskOwner queue{QStringLiteral("test.records"), TaskOwner::Kind::Concurrent};
    DatabaseConnectionManager manager{[this] { return project.path(); }, queue};
    DataService service{manager};
    std::unique_ptr<RecordViewerView> view;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(RecordViewerTest, PagesThroughTheTable) {
    // The grid's parent widget is the content shown while there are rows; the empty and the error
    // states put another widget in its place.
    EXPECT_EQ(view->currentContent(), view->grid()->parentWidget());
    EXPECT_EQ(view->model()->rowCount(), 50);
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Showing 1-50 of 120 rows"));
    EXPECT_FALSE(view->button(QStringLiteral("First"))->isEnabled());
    EXPECT_FALSE(view->button(QStringLiteral("Previous"))->isEnabled());
    // 120 rows in pages of 50 make three pages: 1-50, 51-100 and 101-120. The last one has 20 rows
    // and begins with id 101.
    click(view->button(QStringLiteral("Last")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->model()->rowCount(), 20);
    EXPECT_EQ(cell(0, 1), QStringLiteral("101"));
    EXPECT_FALSE(view->button(QStringLiteral("Next"))->isEnabled());
    EXPECT_FALSE(view->button(QStringLiteral("Last"))->isEnabled());
    EXPECT_TRUE(view->findChild<QLabel*>() != nullptr);
    click(view->button(QStringLiteral("Previous")));
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Showing 51-100 of 120 rows"));
    // Typing in the search field loads nothing; Return reloads the first page.
    QTest::keyClicks(view->searchBar()->field(), QStringLiteral("item"));
    EXPECT_FALSE(service.isLoading());
    QTest::keyClick(view->searchBar()->field(), Qt::Key_Return);
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.currentPage(), 1);
}

TEST_F(RecordViewerTest, HeaderClicksFlipTheSortAndStartAtPageOne) {
    // The sort is started from page 2, so that the jump back to page 1 can be seen.
    click(view->button(QStringLiteral("Next")));
    ASSERT_TRUE(settle());
    clickHeader(2); // name, ascending: "item 880" (row 120) first
    ASSERT_TRUE(settle());
    EXPECT_EQ(service.currentPage(), 1);
    EXPECT_EQ(cell(0, 2), QStringLiteral("item 880"));
    clickHeader(2);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->sortDirection(), SortDirection::Descending);
    EXPECT_EQ(cell(0, 2), QStringLiteral("item 999"));
    view->grid()->setFocus();
    // The shortcut sorts by the column of the current cell, here 4, which is qty. The direction
    // was descending before; a newly chosen column must begin ascending again.
    view->grid()->setCurrentIndex(view->model()->index(0, 4));
    QTest::keyClick(view->grid(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier); // another column
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->sortColumn(), QStringLiteral("qty"));
    EXPECT_EQ(view->sortDirection(), SortDirection::Ascending);
    EXPECT_EQ(cell(0, 4), QStringLiteral("0"));
    EXPECT_EQ(view->grid()->horizontalHeader()->sortIndicatorSection(), 4);
}

TEST_F(RecordViewerTest, TicksRowsByKeyboardAndSelectsAll) {
    QTableView* grid = view->grid();
    grid->setFocus();
    // Space ticks the current row, so the current cell is moved by hand before each key press.
    // Three rows of fifty leave the header in the state Some.
    for (int row : {0, 1, 2}) {
        grid->setCurrentIndex(view->model()->index(row, 0));
        QTest::keyClick(grid, Qt::Key_Space);
    }
    EXPECT_EQ(view->model()->selectedRows().size(), 3);
    EXPECT_EQ(view->model()->selectAllState(), RecordsTableModel::SelectAllState::Some);
    EXPECT_EQ(view->findChild<RecordDetailView*>(), nullptr); // ticking opens nothing
    // The header of the tick column selects instead of sorting. From Some it goes to All, and that
    // means the 50 loaded rows, not the 120 of the table.
    clickHeader(0);
    EXPECT_EQ(view->model()->selectedRows().size(), 50);
    EXPECT_EQ(view->model()->selectAllState(), RecordsTableModel::SelectAllState::All);
    // With everything ticked already, Ctrl+A works as a toggle and clears the selection.
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(view->model()->selectedRows().isEmpty());
}

TEST_F(RecordViewerTest, FiltersSelectAmongAllRows) {
    click(view->button(QStringLiteral("Filters")));
    RecordFilterPanel* panel = view->filterPanel();
    EXPECT_FALSE(panel->clearButton()->isEnabled());
    click(panel->addButton());
    EXPECT_FALSE(service.isLoading()); // adding starts no load
    ASSERT_EQ(panel->rows().size(), 1);
    FilterRowView* row = panel->rows().front();
    EXPECT_EQ(row->columnPicker()->currentText(), QStringLiteral("id"));
    // The picker lists only table columns, without the tick column, so note is 2 here but 3 in the
    // grid.
    row->columnPicker()->setCurrentIndex(2); // note
    ASSERT_TRUE(settle());
    row->operatorPicker()->setCurrentIndex(row->operatorPicker()->findText(QStringLiteral("Ends With")));
    ASSERT_TRUE(settle());
    QTest::keyClicks(row->valueField(), QStringLiteral("7"));
    ASSERT_TRUE(settle());
    // Ids ending in 7 run from 7 to 117, which makes 12. The first page alone holds only five of
    // them, so the filter must have gone to the database.
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Showing 1-12 of 12 rows"));
    click(panel->clearButton());
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Showing 1-50 of 120 rows"));
}

TEST_F(RecordViewerTest, AnotherTableNeverShowsTheRowsOfThePreviousOne) {
    DatabaseTableInfo tags;
    tags.name = QStringLiteral("tags");
    tags.columns = {{.name = QStringLiteral("label")}};
    view->setTable(tags);
    // Until the new page arrives the items rows are not offered under the new name.
    EXPECT_EQ(view->model()->rowCount(), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(cell(0, 1), QStringLiteral("red"));
    DatabaseTableInfo empty;
    empty.name = QStringLiteral("empty");
    view->setTable(empty);
    ASSERT_TRUE(settle());
    // A table without rows leaves nothing to export, and a different content widget takes the
    // place of the grid.
    EXPECT_FALSE(view->button(QStringLiteral("Export"))->isEnabled());
    EXPECT_NE(view->currentContent(), view->grid()->parentWidget());
}

// A sort belongs to its table: sorting items by "name" and then choosing tags, which has no such
// column, shows the tags unsorted, and items come back with their sort.
TEST_F(RecordViewerTest, ASortStaysWithItsTable) {
    clickHeader(2); // items by name
    ASSERT_TRUE(settle());
    ASSERT_EQ(view->sortColumn(), QStringLiteral("name"));
    // A copy, taken before the table changes, to come back to the same table later.
    const DatabaseTableInfo items = view->table();
    DatabaseTableInfo tags;
    tags.name = QStringLiteral("tags");
    tags.columns = {{.name = QStringLiteral("label")}};
    view->setTable(tags);
    ASSERT_TRUE(settle());
    // No sort column is an empty value here, not an empty name.
    EXPECT_FALSE(view->sortColumn());
    EXPECT_EQ(view->currentContent(), view->grid()->parentWidget());
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_FALSE(view->grid()->horizontalHeader()->isSortIndicatorShown());
    view->setTable(items);
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->sortColumn(), QStringLiteral("name"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("item 880"));
}

// A load that fails (the database locked by another connection) says why where the rows were,
// with Retry, and the chevron does not claim the sort that failed.
TEST_F(RecordViewerTest, AFailedLoadShowsWhyWithRetry) {
    // The lock is taken on the manager's own connection and held until the ROLLBACK below. The
    // load then fails because it reads through another connection.
    ASSERT_TRUE(manager.executeQuery(QStringLiteral("BEGIN EXCLUSIVE")).ok());
    // Created before the click, so that the signal of the failed load cannot be missed.
    QSignalSpy finished(view.get(), &RecordViewerView::loadFinished);
    clickHeader(2);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // The signal's first argument is the error text.
    EXPECT_FALSE(finished.first().first().toString().isEmpty());
    ASSERT_EQ(view->currentContent()->accessibleName(), QStringLiteral("Could Not Load Records"));
    EXPECT_TRUE(labelTexts(view->currentContent()).join(QLatin1Char(' ')).contains(QStringLiteral("locked")))
        << labelTexts(view->currentContent()).join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(view->sortColumn());
    EXPECT_FALSE(view->grid()->horizontalHeader()->isSortIndicatorShown());

    // The lock has to go before Retry, or the second load would fail in the same way.
    ASSERT_TRUE(manager.executeQuery(QStringLiteral("ROLLBACK")).ok());
    click(view->button(QStringLiteral("Retry")));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->currentContent(), view->grid()->parentWidget());
    // Retry repeats the load that failed, with its sort: name was not shown as the sort column
    // after the failure, but it is applied now.
    EXPECT_EQ(view->sortColumn(), QStringLiteral("name"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("item 880"));
}

// A WITHOUT ROWID table is edited by its primary key, whose columns all stay as they are; a
// view's records are shown without Edit and Delete, and the sheet says why.
TEST_F(RecordViewerTest, KeyedTablesAreEditedByTheirKeyAndViewsAreReadOnly) {
    // Both rows have a = 1, so only the two key columns together single out one of them. An update
    // by a alone would change both.
    cli(QStringLiteral("CREATE TABLE pairs (a INTEGER, b TEXT, note TEXT, PRIMARY KEY (a, b)) WITHOUT ROWID;"
                       "INSERT INTO pairs VALUES (1, 'x', 'first'), (1, 'y', 'second');"
                       "CREATE VIEW names AS SELECT id, name FROM items;"));
    // Only the name is given, so the key columns have to be found out from the database and not
    // from this description.
    DatabaseTableInfo pairs;
    pairs.name = QStringLiteral("pairs");
    view->setTable(pairs);
    ASSERT_TRUE(settle());
    ASSERT_EQ(view->model()->rowCount(), 2);
    RecordDetailView* sheet = openRow(1);
    ASSERT_TRUE(sheet);
    click(sheet->button(QStringLiteral("Edit")));
    EXPECT_EQ(sheet->editorFor(QStringLiteral("a")), nullptr);
    EXPECT_EQ(sheet->editorFor(QStringLiteral("b")), nullptr);
    auto* note = qobject_cast<QLineEdit*>(sheet->editorFor(QStringLiteral("note")));
    ASSERT_TRUE(note);
    note->selectAll();
    QTest::keyClicks(note, QStringLiteral("changed"));
    // A saved sheet closes and may be deleted at any time after that. The QPointer turns null in
    // that case, and the wait accepts either a deleted or a hidden sheet.
    QPointer<RecordDetailView> guard(sheet);
    click(sheet->button(QStringLiteral("Save Changes")));
    ASSERT_TRUE(waitUntil([&guard] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(cli(QStringLiteral("SELECT b || '=' || note FROM pairs ORDER BY b")), QStringLiteral("x=first\ny=changed"));

    DatabaseTableInfo names;
    names.name = QStringLiteral("names");
    view->setTable(names);
    ASSERT_TRUE(settle());
    RecordDetailView* shown = openRow(0);
    ASSERT_TRUE(shown);
    // A button may be missing or merely hidden; both count. The names cover the short and the long
    // form that button() accepts.
    for (const QString& name : {QStringLiteral("Edit"), QStringLiteral("Delete"), QStringLiteral("Edit Record"),
                                QStringLiteral("Delete Record")}) {
        QPushButton* button = shown->button(name);
        EXPECT_TRUE(!button || !button->isVisibleTo(shown)) << name.toStdString();
    }
    EXPECT_TRUE(labelTexts(shown).contains(QStringLiteral("The records of a view are read-only.")));
}

TEST_F(RecordViewerTest, StoppingALoadKeepsThePageShown) {
    view->sortBy(QStringLiteral("note"));
    // The load has to be running already when sortBy returns, or there would be nothing to stop.
    ASSERT_TRUE(service.isLoading());
    click(view->button(QStringLiteral("Stop Loading")));
    EXPECT_FALSE(service.isLoading());
    // The stopped load's work ends and its late answer comes back to the page.
    ASSERT_TRUE(queue.waitIdle(std::chrono::seconds(30)));
    ASSERT_TRUE(test::deliverPostedEvents());
    EXPECT_EQ(cell(0, 1), QStringLiteral("1")); // still the rowid order of the page before
    view->loadData();
    view->hide(); // leaving the screen stops it too
    EXPECT_FALSE(service.isLoading());
}

// The sheet sends only the changed column: a change made meanwhile by someone else survives.
TEST_F(RecordViewerTest, AnEditSendsOnlyTheChangedColumn) {
    // Row 4 is the record with id 5, the one changed from outside below.
    RecordDetailView* sheet = openRow(4);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->button(QStringLiteral("Save Changes")));
    click(sheet->button(QStringLiteral("Edit")));
    EXPECT_EQ(sheet->editorFor(QStringLiteral("id")), nullptr);    // the key
    EXPECT_EQ(sheet->editorFor(QStringLiteral("photo")), nullptr); // a blob
    // Nothing has been changed yet, so there is nothing to save.
    EXPECT_FALSE(sheet->button(QStringLiteral("Save Changes"))->isEnabled());
    auto* name = qobject_cast<QLineEdit*>(sheet->editorFor(QStringLiteral("name")));
    ASSERT_TRUE(name);
    name->selectAll();
    // The quotes of both kinds would break a statement put together without care, and the blank at
    // the end must not be trimmed.
    QTest::keyClicks(name, QStringLiteral("O'Brien \"crate\" "));
    QKeyEvent emoji(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ë🎉")); // typed, not ASCII
    QApplication::sendEvent(name, &emoji);
    // The sheet still holds the old text "note 5". If a save sent all columns, it would write that
    // back over this change.
    cli(QStringLiteral("UPDATE items SET note = 'changed outside' WHERE id = 5"));
    QPointer<RecordDetailView> guard(sheet);
    click(sheet->button(QStringLiteral("Save Changes")));
    ASSERT_TRUE(waitUntil([&guard] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(cli(QStringLiteral("SELECT name, note, hex(photo) FROM items WHERE id = 5")),
              QStringLiteral("O'Brien \"crate\" ë🎉|changed outside|0102"));
}

// A cleared text field stores the empty string; NULL is chosen with the field's switch. An empty
// number field in a nullable column is NULL, and a bad number is refused.
TEST_F(RecordViewerTest, AClearedTextIsEmptyNullIsChosenAndBadNumbersAreRefused) {
    RecordDetailView* sheet = openRow(0);
    ASSERT_TRUE(sheet);
    click(sheet->button(QStringLiteral("Edit")));
    EXPECT_EQ(sheet->nullSwitchFor(QStringLiteral("name")), nullptr); // NOT NULL
    auto* qty = qobject_cast<QLineEdit*>(sheet->editorFor(QStringLiteral("qty")));
    ASSERT_TRUE(qty);
    // The text is selected first, so that typing replaces the stored number instead of adding to
    // it.
    qty->selectAll();
    QTest::keyClicks(qty, QStringLiteral("1,5"));
    // Set before the click, because the message box opens while the click is being handled.
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    click(sheet->button(QStringLiteral("Save Changes")));
    EXPECT_EQ(ui::MessageBox::lastText(), QStringLiteral("Invalid integer value: '1,5'"));
    // A refused value keeps the sheet open and in editing, so what was typed can be corrected.
    EXPECT_TRUE(sheet->isEditing());
    qty->selectAll();
    QTest::keyClick(qty, Qt::Key_Backspace);
    auto* note = qobject_cast<QLineEdit*>(sheet->editorFor(QStringLiteral("note")));
    note->selectAll();
    QTest::keyClick(note, Qt::Key_Backspace);
    QPointer<RecordDetailView> guard(sheet);
    click(sheet->button(QStringLiteral("Save")));
    ASSERT_TRUE(waitUntil([&guard] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(settle());
    // Emptying means two different things here: qty becomes NULL, and note becomes the empty
    // string, which quote() prints as ''.
    EXPECT_EQ(cli(QStringLiteral("SELECT typeof(qty), quote(note), name FROM items WHERE id = 1")),
              QStringLiteral("null|''|item 999"));

    sheet = openRow(0);
    ASSERT_TRUE(sheet);
    click(sheet->button(QStringLiteral("Edit")));
    QCheckBox* noteIsNull = sheet->nullSwitchFor(QStringLiteral("note"));
    ASSERT_TRUE(noteIsNull);
    // note was stored as an empty string just before, so its switch is off, while the switch for
    // qty, stored as NULL, is on.
    EXPECT_FALSE(noteIsNull->isChecked());
    EXPECT_EQ(noteIsNull->accessibleName(), QStringLiteral("note is NULL"));
    QTest::mouseClick(noteIsNull, Qt::LeftButton);
    // With NULL switched on the text has no meaning, so its editor is disabled.
    EXPECT_FALSE(sheet->editorFor(QStringLiteral("note"))->isEnabled());
    EXPECT_TRUE(sheet->nullSwitchFor(QStringLiteral("qty"))->isChecked()); // stored NULL shows as such
    guard = sheet;
    click(sheet->button(QStringLiteral("Save")));
    ASSERT_TRUE(waitUntil([&guard] { return !guard || !guard->isVisible(); }));
    EXPECT_EQ(cli(QStringLiteral("SELECT typeof(note) FROM items WHERE id = 1")), QStringLiteral("null"));
}

TEST_F(RecordViewerTest, DeletionAsksFirst) {
    RecordDetailView* sheet = openRow(1);
    ASSERT_TRUE(sheet);
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    click(sheet->button(QStringLiteral("Delete")));
    EXPECT_EQ(ui::MessageBox::lastTitle(), QStringLiteral("Delete Record"));
    ASSERT_TRUE(test::deliverPostedEvents()) << "the answer reaches the sheet";
    // Waits until no work is left on the queue, so that a deletion started in spite of Cancel
    // would be done before the rows are counted.
    ASSERT_TRUE(queue.waitIdle(std::chrono::seconds(30)));
    EXPECT_EQ(cli(QStringLiteral("SELECT count(*) FROM items WHERE id = 2")), QStringLiteral("1"));
    // The same sheet is used again, so Cancel must have left it open.
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    QPointer<RecordDetailView> guard(sheet);
    click(sheet->button(QStringLiteral("Delete Record")));
    ASSERT_TRUE(waitUntil([&guard] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(settle());
    EXPECT_EQ(cli(QStringLiteral("SELECT count(*) FROM items WHERE id = 2")), QStringLiteral("0"));
    // The count has to be taken anew after the deletion: 119 rows, and the page is filled up to 50
    // again.
    EXPECT_EQ(view->pageLabel()->text(), QStringLiteral("Showing 1-50 of 119 rows"));
}

TEST_F(RecordViewerTest, ExportsTheLoadedPageToTheChosenFile) {
    click(view->button(QStringLiteral("Export")));
    auto* sheet = view->findChild<ExportOptionsView*>();
    ASSERT_TRUE(sheet);
    // The sheet opens on CSV with headers: 50 rows of 5 columns at 22 bytes, plus 5 names at 15,
    // make 5575.
    EXPECT_EQ(sheet->estimateText(), formattedByteCount(50 * 5 * 22 + 5 * 15));
    click(sheet->button(QStringLiteral("JSON")));
    // JSON names the columns in each record, so a choice about a header line does not apply.
    EXPECT_FALSE(sheet->headersBox()->isVisible());
    sheet->columnBox(QStringLiteral("photo"))->setFocus();
    QTest::keyClick(sheet->columnBox(QStringLiteral("photo")), Qt::Key_Space);
    EXPECT_FALSE(sheet->selectedColumns().contains(QStringLiteral("photo")));
    // 50 loaded rows less the 3 shown leave 47; the preview counts the page, not the whole table.
    EXPECT_TRUE(sheet->previewText().endsWith(QStringLiteral("  // ... 47 more records\n]")));

    // Cancel in the file panel writes nothing and closes the sheet.
    ui::FileDialog::setNextFileName(QString());
    QPointer<ExportOptionsView> cancelled(sheet);
    click(sheet->button(QStringLiteral("Export")));
    ASSERT_TRUE(waitUntil([&cancelled] { return !cancelled || !cancelled->isVisible(); }));
    view->openExport();
    // The cancelled sheet may still be a child of the view while it waits for deletion, so the
    // newest one is taken, not the first.
    sheet = view->findChildren<ExportOptionsView*>().constLast();
    click(sheet->button(QStringLiteral("JSON")));
    sheet->columnBox(QStringLiteral("photo"))->click();

    const QString path = project.file(QStringLiteral("out/items.json"));
    ui::FileDialog::setNextFileName(path);
    QPointer<ExportOptionsView> guard(sheet);
    click(sheet->button(QStringLiteral("Export")));
    // Here the wait is for the sheet to be deleted, not just hidden.
    ASSERT_TRUE(waitUntil([&guard] { return !guard; }));
    // The panel was opened with a proposed name made from the table and the format.
    EXPECT_EQ(ui::FileDialog::lastDirectory(), QStringLiteral("items.json"));
    const ExportRequest request{
        ExportFormat::Json,
        true,
        QStringLiteral("items"),
        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("note"), QStringLiteral("qty")}};
    // The file has to hold exactly what exportContent gives for the loaded page, with photo left
    // out.
    EXPECT_EQ(test::readFile(path), exportContent(*view->model()->page(), request).value());
}

TEST_F(RecordViewerTest, AFailedExportSaysWhyAndKeepsTheSheet) {
    view->openExport();
    auto* sheet = view->findChild<ExportOptionsView*>();
    ASSERT_TRUE(sheet);
    // A path below an ordinary file can never be created, so saving is sure to fail without any
    // change to permissions.
    test::writeFile(project.file(QStringLiteral("blocker")), "a file, not a folder");
    ui::FileDialog::setNextFileName(project.file(QStringLiteral("blocker/items.csv")));
    ui::MessageBox::setNextAnswer(QMessageBox::Ok);
    // Empty until the signal arrives; this tells "not finished yet" from a finished export with an
    // empty error.
    std::optional<QString> error;
    QObject::connect(sheet, &ExportOptionsView::exportFinished, sheet,
                     [&error](const QString& e) { error = e; });
    click(sheet->button(QStringLiteral("Export")));
    ASSERT_TRUE(waitUntil([&error] { return error.has_value(); }));
    EXPECT_FALSE(error->isEmpty());
    EXPECT_EQ(ui::MessageBox::lastTitle(), QStringLiteral("Export Error"));
    EXPECT_TRUE(ui::MessageBox::lastText().startsWith(QStringLiteral("Failed to save file: ")));
    // The export can be started again from the same sheet, for instance with another path.
    EXPECT_TRUE(sheet->button(QStringLiteral("Export"))->isEnabled());
}

// A text column's editor grows into the multi-line one past 100 characters and back below them.
TEST_F(RecordViewerTest, ALongTextGetsTheMultiLineEditor) {
    // SQLite's printf repeats the character by the precision, so the note becomes exactly 100
    // times x. The page was loaded before this change and has to be read again.
    cli(QStringLiteral("UPDATE items SET note = printf('%.100c', 'x') WHERE id = 1"));
    view->refresh();
    ASSERT_TRUE(settle());
    RecordDetailView* sheet = openRow(0);
    ASSERT_TRUE(sheet);
    click(sheet->button(QStringLiteral("Edit Record")));
    auto* field = qobject_cast<QLineEdit*>(sheet->editorFor(QStringLiteral("note")));
    ASSERT_TRUE(field); // exactly 100 characters: one line
    field->setFocus();
    // Moves the cursor behind the last character without selecting, so that the y is added as
    // character 101.
    field->end(false);
    QTest::keyClick(field, Qt::Key_Y);
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<QPlainTextEdit*>(sheet->editorFor(QStringLiteral("note"))); }));
    // The editor is another widget now, so it has to be asked for again; the old pointer must not
    // be used after the switch.
    auto* area = qobject_cast<QPlainTextEdit*>(sheet->editorFor(QStringLiteral("note")));
    EXPECT_TRUE(area->toPlainText().endsWith(QStringLiteral("xy")));
    // This deletes the y only if the cursor came along to the end of the new editor; at the start
    // of the text Backspace would do nothing and the length would stay 101.
    QTest::keyClick(area, Qt::Key_Backspace);
    EXPECT_TRUE(
        waitUntil([&] { return qobject_cast<QLineEdit*>(sheet->editorFor(QStringLiteral("note"))); }));
}

// A transaction left open on the shared connection (the SQL editor's BEGIN) neither takes a saved
// edit with it nor hides it: the edit is in the file at once, for every other program to read,
// and stays after the transaction is rolled back.
TEST_F(RecordViewerTest, ASavedEditIsCommittedBesideAnOpenTransaction) {
    // A plain BEGIN takes no lock in SQLite until the first statement that reads or writes, so
    // another connection is still able to write.
    ASSERT_TRUE(manager.executeQuery(QStringLiteral("BEGIN")).ok());
    ASSERT_TRUE(manager.adapter()->isInTransaction());
    RecordDetailView* sheet = openRow(2);
    ASSERT_TRUE(sheet);
    click(sheet->button(QStringLiteral("Edit")));
    auto* note = qobject_cast<QLineEdit*>(sheet->editorFor(QStringLiteral("note")));
    ASSERT_TRUE(note);
    note->selectAll();
    QTest::keyClicks(note, QStringLiteral("kept"));
    QPointer<RecordDetailView> guard(sheet);
    click(sheet->button(QStringLiteral("Save Changes")));
    ASSERT_TRUE(waitUntil([&guard] { return !guard || !guard->isVisible(); }));
    ASSERT_TRUE(settle());
    // The transaction is still open at this point. The tool sees only committed data, so the edit
    // cannot be part of it.
    EXPECT_EQ(cli(QStringLiteral("SELECT note FROM items WHERE id = 3")), QStringLiteral("kept"));
    // Had the edit gone through the shared connection, this would undo it and the note would be
    // "note 3" again.
    ASSERT_TRUE(manager.executeQuery(QStringLiteral("ROLLBACK")).ok());
    EXPECT_FALSE(manager.adapter()->isInTransaction());
    EXPECT_EQ(cli(QStringLiteral("SELECT note FROM items WHERE id = 3")), QStringLiteral("kept"));
}
