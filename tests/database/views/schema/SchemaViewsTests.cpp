/*
 * Works the schema widgets with simulated clicks and keys and reads the outcome back through their
 * accessors. DiagramTest shows a diagram of three tables and DetailTest the detail view of one
 * wide table that belongs to a site, while the remaining tests build a widget or call a static
 * helper directly. Things that finish later, such as the glide of a layout, a held press or the
 * loading of sample rows, are awaited with waitUntil. Each test gets a fresh fixture, so
 * selection, zoom and positions do not carry over.
 */
#include "SchemaFixtures.h"

#include "database/views/schema/DataPreviewView.h"
#include "database/views/schema/DiagramCanvas.h"
#include "database/views/schema/RelationshipDiagramView.h"
#include "database/views/schema/SchemaListViews.h"
#include "database/views/schema/TableDetailSheet.h"
#include "database/views/schema/TableBrowserView.h"
#include "database/views/schema/TableDetailView.h"
#include "database/views/schema/TableStructureView.h"
#include "models/ProjectSite.h"
#include "support/TempHome.h"
#include "ui/Widgets.h"

#include <QAbstractItemModelTester>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database::views;
using test::table;
using test::waitUntil;

namespace {

// posts refers to users, and tags stands alone. The order of the three matters, because the tests
// find posts at index 1 and expect the keyboard to go from the first table round to the last.
class DiagramTest : public ::testing::Test {
protected:
    // The signal is connected before the view is shown, so no selection can be missed, and the
    // window has to be exposed before a test sends it mouse events.
    void SetUp() override {
        view = std::make_unique<RelationshipDiagramView>(std::vector<DatabaseTable>{
            table(QStringLiteral("users")), table(QStringLiteral("posts"), {"users"}), table(QStringLiteral("tags"))});
        connect();
        view->resize(1000, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Remembers only the name of the table last selected. It stays empty until the first signal,
    // so a test can tell when nothing new was selected.
    void connect() {
        QObject::connect(view.get(), &RelationshipDiagramView::tableSelected,
                         [this](const DatabaseTable& t) { selected = t.name; });
    }
    // Waits until the table is drawn at the place the layout gave it, then returns that place in
    // the canvas's own coordinates. During the glide the two differ, and a click aimed too early
    // could miss the table. If the wait times out, the failure is recorded and the present point
    // is still returned.
    QPoint centreOf(const QString& name) {
        EXPECT_TRUE(waitUntil([&] { return view->canvas()->drawnCentre(name) == view->tablePositions().value(name); }));
        return view->canvas()->widgetPoint(name);
    }
    std::unique_ptr<RelationshipDiagramView> view;
    QString selected;
};

} // namespace

TEST_F(DiagramTest, FirstShowLaysOutTheGridAndTheButtonsRelayout) {
    EXPECT_EQ(view->tablePositions().value(QStringLiteral("tags")), QPointF(150, 360));
    // The new positions can be read straight after the click, because tablePositions() gives the
    // layout's targets and not the places drawn during the glide.
    QTest::mouseClick(view->button(QStringLiteral("Hierarchical Layout")), Qt::LeftButton);
    // tags refers to nothing and goes to the top row at y 50. posts refers to users and sits 250
    // lower, at y 300.
    EXPECT_EQ(view->tablePositions().value(QStringLiteral("tags")), QPointF(400, 50));
    EXPECT_EQ(view->tablePositions().value(QStringLiteral("posts")), QPointF(150, 300));
    QTest::mouseClick(view->button(QStringLiteral("Circular Layout")), Qt::LeftButton);
    EXPECT_EQ(view->tablePositions().value(QStringLiteral("users")), QPointF(500, 300));
    EXPECT_EQ(view->button(QStringLiteral("Grid Layout"))->toolTip(), QStringLiteral("Grid Layout"));
}

TEST_F(DiagramTest, ZoomButtonsStepAndResetKeepsPositions) {
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(view->button(QStringLiteral("Zoom In")), Qt::LeftButton);
    // EXPECT_DOUBLE_EQ leaves room for the tiny rounding errors that repeated steps can add up.
    EXPECT_DOUBLE_EQ(view->zoomLevel(), 2.0);
    // A copy, taken to show that the reset changes the scale alone and moves no table.
    const auto positions = view->tablePositions();
    view->button(QStringLiteral("Reset Zoom"))->click();
    EXPECT_DOUBLE_EQ(view->zoomLevel(), 1.0);
    EXPECT_EQ(view->tablePositions(), positions);
    // Counted from the 1.0 that the reset has just set: seven clicks end at 0.3.
    for (int i = 0; i < 7; ++i)
        QTest::mouseClick(view->button(QStringLiteral("Zoom Out")), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->zoomLevel(), 0.3);
}

TEST_F(DiagramTest, ClickSelectsAndHoldOpensTheSheetWithoutSelecting) {
    DiagramCanvas* canvas = view->canvas();
    QTest::mouseClick(canvas, Qt::LeftButton, {}, centreOf(QStringLiteral("posts")));
    EXPECT_EQ(selected, QStringLiteral("posts"));
    // Index 1 is posts, by the order given in SetUp().
    EXPECT_EQ(canvas->selectedId(), view->tables()[1].id);

    // Only a press, with no release yet: the sheet has to open while the button is still down. The
    // release that follows must not count as a click, or users would become the selected table.
    QTest::mousePress(canvas, Qt::LeftButton, {}, centreOf(QStringLiteral("users")));
    ASSERT_TRUE(waitUntil([&] { return view->detailSheet() != nullptr; }));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, centreOf(QStringLiteral("users")));
    EXPECT_EQ(view->detailSheet()->table().name, QStringLiteral("users"));
    EXPECT_EQ(selected, QStringLiteral("posts")); // the hold leaves the selection alone
    // Takes the first QPushButton found in the sheet, so a push button placed before Close would
    // be clicked instead.
    view->detailSheet()->findChild<QPushButton*>()->click(); // Close
    // The sheet may go away only after the click has returned, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return view->detailSheet() == nullptr; }));

    // Clicking the empty canvas changes nothing.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, QPoint(canvas->width() - 5, canvas->height() - 5));
    EXPECT_EQ(selected, QStringLiteral("posts"));
}

TEST_F(DiagramTest, KeyboardMovesTheSelectionAndOpensTheSheet) {
    DiagramCanvas* canvas = view->canvas();
    canvas->setFocus();
    // Nothing is selected yet, so the first arrow key picks the first table. Left from there goes
    // round to the last one, tags.
    QTest::keyClick(canvas, Qt::Key_Right);
    EXPECT_EQ(selected, QStringLiteral("users"));
    QTest::keyClick(canvas, Qt::Key_Left);
    EXPECT_EQ(selected, QStringLiteral("tags"));
    QTest::keyClick(canvas, Qt::Key_Return);
    // Return opens the sheet at once, unlike the held press, so no wait is needed.
    ASSERT_TRUE(view->detailSheet());
    EXPECT_EQ(view->detailSheet()->table().name, QStringLiteral("tags"));
}

TEST(DiagramSheet, ListsTenColumnsAndCountsTheRest) {
    DatabaseTable wide;
    wide.name = QStringLiteral("wide");
    // Eleven columns are one over the ten that the sheet lists. Taking one away lands exactly on
    // the limit, where the text must be empty.
    for (int i = 0; i < 11; ++i)
        wide.columns.push_back(test::column(QStringLiteral("c%1").arg(i)));
    EXPECT_EQ(TableDetailSheet::moreText(wide), QStringLiteral("... and 1 more columns"));
    wide.columns.pop_back();
    EXPECT_TRUE(TableDetailSheet::moreText(wide).isEmpty());
    // This id column is nullable, as column() makes it by default, so only the PK tag is expected.
    // The NOT NULL tag is checked on a column of another name.
    EXPECT_EQ(TableDetailSheet::columnTags(test::column(QStringLiteral("id"))), QStringList{QStringLiteral("PK")});
    EXPECT_EQ(TableDetailSheet::columnTags(test::column(QStringLiteral("name"), QStringLiteral("string"), false)),
              QStringList{QStringLiteral("NOT NULL")});
}

TEST(SchemaColumns, ModelShowsTagsAndDefaults) {
    // Rows 0 and 1 differ only in the case of the name, and just "id" gets the key tag. Rows 2 and
    // 3 do the same for the constraint, where only the upper-case UNIQUE gives a tag.
    std::vector<TableColumn> columns{test::column(QStringLiteral("id"), QStringLiteral("integer"), false),
                                     test::column(QStringLiteral("ID"), QStringLiteral("integer")),
                                     test::column(QStringLiteral("email"), QStringLiteral("string"), false,
                                                  {QStringLiteral("UNIQUE")}),
                                     test::column(QStringLiteral("slug"), QStringLiteral("string"), true,
                                                  {QStringLiteral("unique")})};
    columns[2].limit = 255;
    // A default that is set but empty differs from none at all: this row shows an empty text,
    // while row 0, which has no default, shows a dimmed dash.
    columns[3].defaultValue = QString();
    columns[1].defaultValue = QStringLiteral("0");
    ColumnsView view(columns);
    // Checks the model's consistency when attached and at each change, and ends the program on the
    // first breach.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto text = [&](int row, int column, int role = Qt::DisplayRole) { return view.model()->index(row, column).data(role); };
    EXPECT_EQ(text(0, 0, SchemaColumnsModel::TagsRole).toStringList(), QStringList{QStringLiteral("PRIMARY KEY")});
    EXPECT_TRUE(text(1, 0, SchemaColumnsModel::TagsRole).toStringList().isEmpty());
    EXPECT_EQ(text(2, 1).toString(), QStringLiteral("string(255)"));
    EXPECT_EQ(text(2, 2, SchemaColumnsModel::TagsRole).toStringList(),
              (QStringList{QStringLiteral("NOT NULL"), QStringLiteral("UNIQUE")}));
    EXPECT_TRUE(text(3, 2, SchemaColumnsModel::TagsRole).toStringList().isEmpty());
    EXPECT_EQ(text(0, 3).toString(), QStringLiteral("\u2014"));
    EXPECT_TRUE(text(0, 3, SchemaColumnsModel::DimRole).toBool());
    EXPECT_EQ(text(1, 3).toString(), QStringLiteral("0"));
    EXPECT_FALSE(text(1, 3, SchemaColumnsModel::DimRole).toBool());
    EXPECT_EQ(text(3, 3).toString(), QString());
    EXPECT_EQ(view.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Column"));
}

namespace {

// The table has 14 columns: id, post_id and user_id from table(), ten extras and created_at. That
// is more than the ten the data preview shows, so the preview needs its "..." column.
class DetailTest : public ::testing::Test {
protected:
    DetailTest() {
        DatabaseTable t = table(QStringLiteral("comments"), {"posts", "users"});
        for (int i = 0; i < 10; ++i)
            t.columns.push_back(test::column(QStringLiteral("extra%1").arg(i)));
        t.columns.push_back(test::column(QStringLiteral("created_at"), QStringLiteral("datetime")));
        // Set but empty, which is why the expected badge reads "PK: " with nothing after it.
        t.primaryKey = QString();
        TableIndex index;
        index.columns = {QStringLiteral("post_id")};
        t.indexes.push_back(index);
        view = std::make_unique<TableDetailView>(t, site);
        // A short delay keeps the test quick and still leaves a moment in which the loading state
        // can be seen.
        view->setSampleDelay(10);
        view->show();
    }
    // Declared before the view, so it exists when the view is made and outlives it. The view
    // follows the site's status and must not be left with a destroyed one.
    ProjectSite site{QStringLiteral("Shop"), QStringLiteral("/tmp/shop")};
    std::unique_ptr<TableDetailView> view;
};

} // namespace

TEST_F(DetailTest, HeaderShowsBadgesAndCounts) {
    // created_at alone is enough for the Timestamps badge, as the table has no updated_at.
    EXPECT_EQ(view->headerBadges(),
              (QStringList{QStringLiteral("Timestamps"), QStringLiteral("PK: "), QStringLiteral("2 FK")}));
    EXPECT_EQ(view->countTexts(), (QStringList{QStringLiteral("14 columns"), QStringLiteral("1 indexes"),
                                               QStringLiteral("2 relationships")}));
    EXPECT_EQ(view->selectedTab(), TableDetailTab::Columns);
    QTest::mouseClick(view->tabButton(TableDetailTab::Relationships), Qt::LeftButton);
    EXPECT_EQ(view->selectedTab(), TableDetailTab::Relationships);
    EXPECT_EQ(qobject_cast<CardListView*>(view->currentContent())->model()->rowCount(), 2);
    // The raw tab name must match in case too: "data" gives no tab.
    EXPECT_EQ(tableDetailTabFromRaw(QStringLiteral("Data")), TableDetailTab::Data);
    EXPECT_FALSE(tableDetailTabFromRaw(QStringLiteral("data")));
}

TEST_F(DetailTest, DataTabRefusesWhileStoppedThenLoadsOnceRunning) {
    // The site has not been set to running yet, so the tab reports an error instead of starting a
    // load.
    QTest::mouseClick(view->tabButton(TableDetailTab::Data), Qt::LeftButton);
    EXPECT_EQ(view->dataError(), QStringLiteral("Site must be running to preview data"));
    DataPreviewView* preview = view->dataPreview();
    EXPECT_EQ(preview->state(), DataPreviewView::State::Error);
    EXPECT_EQ(preview->errorView()->description(), QStringLiteral("Site must be running to preview data"));
    EXPECT_TRUE(preview->startSiteButton()->isVisibleTo(preview));

    // The status change by itself only hides the start button. Loading begins with the next click
    // on the tab.
    site.setStatus(SiteStatus::Running);
    EXPECT_FALSE(preview->startSiteButton()->isVisibleTo(preview)); // follows the site at once
    QTest::mouseClick(view->tabButton(TableDetailTab::Data), Qt::LeftButton);
    EXPECT_TRUE(view->isLoadingData());
    EXPECT_EQ(preview->state(), DataPreviewView::State::Loading);
    QTest::mouseClick(view->tabButton(TableDetailTab::Data), Qt::LeftButton); // no second load
    ASSERT_TRUE(waitUntil([&] { return !view->isLoadingData(); }));
    EXPECT_EQ(view->sampleData().size(), 10u);
    EXPECT_EQ(preview->state(), DataPreviewView::State::Rows);
    // The count is optional and is read through the pointer below, so the test has to stop here if
    // it is unset.
    ASSERT_TRUE(view->rowCount());
    EXPECT_TRUE(*view->rowCount() >= 100 && *view->rowCount() <= 10000);
    EXPECT_EQ(view->countTexts().last(), QStringLiteral("%1 rows").arg(*view->rowCount()));

    // Ten of the fourteen columns and the "..." column; the id column counts up.
    SampleRowsModel* model = preview->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->columnCount(), 11);
    EXPECT_EQ(model->headerData(10, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("..."));
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("3"));
    // Kept to show that one more click on a loaded tab neither starts a load nor changes the
    // count.
    const int count = *view->rowCount();
    QTest::mouseClick(view->tabButton(TableDetailTab::Data), Qt::LeftButton);
    EXPECT_FALSE(view->isLoadingData());
    EXPECT_EQ(view->rowCount(), count);
}

TEST(StructureAndOverview, EmptyListsShowTheirEmptyStatesAndNoCounts) {
    database::DatabaseTableInfo bare;
    bare.name = QStringLiteral("bare");
    database::ColumnInfo id;
    id.name = QStringLiteral("id");
    id.dataType = QStringLiteral("integer");
    bare.columns = {id};
    TableStructureView structure(bare);
    EXPECT_EQ(sectionCount(bare, StructureSection::Columns), 1);
    // An empty section gives no count at all, not a zero, and neither does the SQL section.
    EXPECT_FALSE(sectionCount(bare, StructureSection::Indexes));
    EXPECT_FALSE(sectionCount(bare, StructureSection::Sql));
    // findChild also finds hidden widgets, so a null result means that the count label was never
    // made.
    EXPECT_TRUE(structure.findChild<QWidget*>(QStringLiteral("countColumns")));
    EXPECT_FALSE(structure.findChild<QWidget*>(QStringLiteral("countIndexes")));
    EXPECT_FALSE(structure.findChild<QWidget*>(QStringLiteral("countConstraints")));
    // Switching to Constraints does not limit the checks below: the lists of the other sections
    // can be read without being selected.
    QTest::mouseClick(structure.sectionButton(StructureSection::Constraints), Qt::LeftButton);
    EXPECT_EQ(structure.selectedSection(), StructureSection::Constraints);
    EXPECT_TRUE(structure.cardList(StructureSection::Constraints)->showsEmptyState());
    EXPECT_TRUE(structure.cardList(StructureSection::Indexes)->showsEmptyState());
    EXPECT_FALSE(structure.cardList(StructureSection::Columns)->showsEmptyState());
    EXPECT_EQ(structureSectionFromRaw(QStringLiteral("SQL")), StructureSection::Sql);
    EXPECT_FALSE(structureSectionFromRaw(QStringLiteral("sql")));

    // The overview lists only the columns section, and its cards read "Unknown" and "None".
    bare.columns.front().isPrimaryKey = false;
    const auto cards = TableBrowserView::sections(bare);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].title, QStringLiteral("Columns (1)"));
    // The entries are read by position, so a row added in front of them would shift these checks
    // to the wrong one.
    const auto overview = TableBrowserView::overview(bare);
    EXPECT_EQ(overview[0].second, QStringLiteral("Unknown"));
    EXPECT_EQ(overview[2].second, QStringLiteral("Unknown"));
    EXPECT_EQ(overview[5].second, QStringLiteral("None"));
}
