/*
 * Drives the history, saved and template lists of the SQL editor with mouse and key events, then
 * checks both the rows shown and the history service behind them. The editor tests share one path:
 * text goes into the editor, is run or saved, a tab is opened, and a click on a row or its buttons
 * changes the editor text, the badge or the stored list. The tests at the end need no editor and
 * call the text helpers directly.
 */
#include "SqlEditorSupport.h"

#include "database/QueryHistoryService.h"
#include "database/views/sql/QueryListModels.h"
#include "database/views/sql/SaveQueryDialog.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

using namespace velmora::database;
using namespace velmora::database::views;
using velmora::test::SqlEditorFixture;
using velmora::test::waitUntil;
using Button = QueryRowDelegate::Button;

namespace {
using SqlEditorLists = SqlEditorFixture;

QString rowText(QueryListPage* page, int row, int role) {
    return page->list()->model()->index(row, 0).data(role).toString();
}
} // namespace

TEST_F(SqlEditorLists, HistoryRowsLoadTheirTextAndCanBeDeletedOrCleared) {
    // Attached while the list is still empty, so it sees each row arrive and go. Fatal stops the
    // test program at the first breach of the item model contract instead of only logging it.
    QAbstractItemModelTester tester(view->historyPage()->list()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    typeAndRun(QStringLiteral("SELECT name FROM people"));
    // There is no table of this name, so the run fails and gives the middle row its failed mark.
    typeAndRun(QStringLiteral("SELECT nothing FROM nowhere"));
    typeAndRun(QStringLiteral("SELECT id FROM pets"));
    QTest::mouseClick(view->tabBar()->button(QueryTab::History), Qt::LeftButton);
    EXPECT_EQ(view->selectedTab(), QueryTab::History);
    QueryListPage* page = view->historyPage();
    // Three runs make three rows, newest first: row 0 is the pets query, row 1 the failed one and
    // row 2 the people query.
    ASSERT_EQ(page->list()->model()->rowCount(), 3);
    EXPECT_EQ(rowText(page, 0, QueryTextRole), QStringLiteral("SELECT id FROM pets"));
    EXPECT_TRUE(page->list()->model()->index(1, 0).data(FailedRole).toBool());
    // A failed run is stored with zero time and zero rows, so the end of its detail line is fixed
    // text.
    EXPECT_TRUE(rowText(page, 1, DetailRole).endsWith(QStringLiteral(" \u2022 0 ms \u2022 0 rows")));
    EXPECT_TRUE(rowText(page, 1, DetailRole).startsWith(databasePath()));

    view->setQueryText(QStringLiteral("something else"));
    // Choosing a row loads its text but neither runs it nor leaves the tab.
    clickRow(page, 2);
    EXPECT_EQ(view->queryText(), QStringLiteral("SELECT name FROM people"));
    EXPECT_EQ(view->selectedTab(), QueryTab::History);
    EXPECT_TRUE(view->queryResult()); // the last result stays

    // The trash deletes the row and does not also choose it.
    view->setQueryText(QStringLiteral("kept"));
    // After this the rows move up: the failed query becomes row 0 and the people query row 1.
    clickRowButton(page, 0, Button::Delete);
    EXPECT_EQ(view->queryText(), QStringLiteral("kept"));
    ASSERT_EQ(view->historyService().queryHistory().size(), 2u);
    EXPECT_EQ(view->historyService().queryHistory()[0].query, QStringLiteral("SELECT nothing FROM nowhere"));

    // Keyboard: Return chooses the current row; the row buttons act on it.
    page->list()->setFocus();
    // Row 1 held the failed query before the deletion and holds the people query now.
    page->list()->setCurrentIndex(page->list()->model()->index(1, 0));
    QTest::keyClick(page->list(), Qt::Key_Return);
    EXPECT_EQ(view->queryText(), QStringLiteral("SELECT name FROM people"));

    // The stored history comes back in a new editor.
    makeEditor();
    // makeEditor() has destroyed the view that `page` came from, so `page` must not be used from
    // here on; the history page is fetched again from the new view.
    EXPECT_EQ(view->historyService().queryHistory().size(), 2u);
    EXPECT_EQ(view->tabBar()->button(QueryTab::History)->badge(), 2);
    QTest::mouseClick(view->historyPage()->headerButton(), Qt::LeftButton);
    EXPECT_TRUE(view->historyService().queryHistory().empty());
    // An empty list has no badge at all, not a badge of 0.
    EXPECT_EQ(view->tabBar()->button(QueryTab::History)->badge(), std::nullopt);
    EXPECT_TRUE(view->historyPage()->showsEmptyState());
}

TEST_F(SqlEditorLists, SavingAQueryThroughTheSheetAndUsingIt) {
    QTest::keyClicks(view->editor(), QStringLiteral("SELECT * FROM people"));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    // The click returns while the sheet is still open, so the test can find it among the children
    // of the view and fill it in.
    auto* dialog = view->findChild<SaveQueryDialog*>();
    ASSERT_TRUE(dialog);
    // A name of spaces alone counts as blank and keeps Save disabled.
    QTest::keyClicks(dialog->nameField(), QStringLiteral("  "));
    EXPECT_FALSE(dialog->saveButton()->isEnabled());
    // Adds to the two spaces already there, giving "  a ". The blank check does not change the
    // name, which is stored with its outer spaces.
    QTest::keyClicks(dialog->nameField(), QStringLiteral("a "));
    EXPECT_TRUE(dialog->saveButton()->isEnabled());
    // Split at the commas this gives " sql ", "", " reports " and "". The empty pieces are dropped
    // and the others trimmed, which leaves two tags.
    QTest::keyClicks(dialog->tagsField(), QStringLiteral(" sql ,, reports ,"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_EQ(view->historyService().savedQueries().size(), 1u);
    const SavedQuery saved = view->historyService().savedQueries()[0];
    EXPECT_EQ(saved.name, QStringLiteral("  a "));
    EXPECT_EQ(saved.query, QStringLiteral("SELECT * FROM people"));
    EXPECT_EQ(saved.tags, (QStringList{QStringLiteral("sql"), QStringLiteral("reports")}));
    EXPECT_EQ(view->tabBar()->button(QueryTab::Saved)->badge(), 1);
    EXPECT_EQ(view->selectedTab(), QueryTab::Editor);

    QTest::mouseClick(view->tabBar()->button(QueryTab::Saved), Qt::LeftButton);
    QueryListPage* page = view->savedPage();
    QAbstractItemModelTester tester(page->list()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(rowText(page, 0, TagsRole), QStringLiteral("sql, reports"));
    EXPECT_EQ(rowText(page, 0, velmora::database::views::TimeRole), QStringLiteral("Last used: Never"));
    // Empties the editor so that the text found after the click can only have come from the saved
    // row.
    view->clearQuery();
    clickRow(page, 0);
    EXPECT_EQ(view->queryText(), QStringLiteral("SELECT * FROM people"));
    // Using the query stamps it; until the click the row read "Last used: Never".
    EXPECT_TRUE(view->historyService().savedQueries()[0].lastUsed.has_value());

    clickRowButton(page, 0, Button::Favorite);
    ASSERT_EQ(view->historyService().favoriteQueries().size(), 1u);
    EXPECT_TRUE(page->list()->model()->index(0, 0).data(FavoriteRole).toBool());
    // The same button works as a toggle, so a second click takes the favourite back and leaves the
    // saved query in place.
    clickRowButton(page, 0, Button::Favorite);
    EXPECT_TRUE(view->historyService().favoriteQueries().empty());
    EXPECT_EQ(view->tabBar()->button(QueryTab::Saved)->badge(), 1); // favourites are not counted

    clickRowButton(page, 0, Button::Delete);
    EXPECT_TRUE(view->historyService().savedQueries().empty());
    EXPECT_TRUE(page->showsEmptyState());
}

TEST_F(SqlEditorLists, CancellingTheSheetSavesNothing) {
    QTest::keyClicks(view->editor(), QStringLiteral("SELECT 1"));
    SaveQueryDialog* dialog = view->openSaveDialog();
    // With text and a name both present the sheet could be saved, so an empty list afterwards is
    // due to reject() alone.
    QTest::keyClicks(dialog->nameField(), QStringLiteral("one"));
    dialog->reject();
    EXPECT_TRUE(view->historyService().savedQueries().empty());
}

TEST_F(SqlEditorLists, ATemplateLoadsItsTextVerbatim) {
    QTest::mouseClick(view->tabBar()->button(QueryTab::Templates), Qt::LeftButton);
    QueryListPage* page = view->templatesPage();
    QAbstractItemModelTester tester(page->list()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(page->list()->model()->rowCount(), 5);
    EXPECT_EQ(rowText(page, 1, TitleRole), QStringLiteral("Count Records"));
    EXPECT_EQ(rowText(page, 1, CategoryRole), QStringLiteral("AGGREGATE"));
    view->setQueryText(QStringLiteral("replaced without asking"));
    clickRow(page, 1);
    // The placeholder stays in the text as it is; choosing a template does not fill it in.
    EXPECT_EQ(view->queryText(), QStringLiteral("SELECT COUNT(*) as total FROM {table_name};"));
    EXPECT_EQ(view->selectedTab(), QueryTab::Templates);
    EXPECT_EQ(categorySymbol(QueryCategory::Aggregate), QStringLiteral("function"));
}

TEST(QueryRowText, ShortensByUserPerceivedCharacters) {
    const QString fifty(50, u'x');
    // The limit is inclusive: 50 characters stay whole, while 51 become the first 50 plus three
    // dots, so a shortened text is longer than the limit.
    EXPECT_EQ(shortenedQuery(fifty, 50), fifty);
    EXPECT_EQ(shortenedQuery(fifty + u'y', 50), fifty + QStringLiteral("..."));
    // A family emoji of seven code points is one character.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    // 49 letters and the emoji make 50 characters but 60 UTF-16 units (49 + 11). A cut by QString
    // length would fall inside the emoji.
    const QString fortyNine(49, u'x');
    EXPECT_EQ(shortenedQuery(fortyNine + family, 50), fortyNine + family);
    EXPECT_EQ(shortenedQuery(fortyNine + family + u'z', 50), fortyNine + family + QStringLiteral("..."));
    EXPECT_EQ(shortenedQuery(QStringLiteral("a\nb"), 100), QStringLiteral("a\nb"));
}

TEST(SaveQueryTags, SplitOnCommasAndTrimSpacesAndTabs) {
    // Empty pieces are dropped before trimming, not after. So ",,," gives no tags, while the
    // single space in "a, ,b" survives the split and is then trimmed to an empty tag. Letter case
    // is kept, so "SQL" and "sql" are two tags.
    const std::vector<std::pair<QString, QStringList>> cases{
        {QString(), {}},
        {QStringLiteral(",,,"), {}},
        {QStringLiteral(" a ,, b ,"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("a, ,b"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("\tSQL,sql"), {QStringLiteral("SQL"), QStringLiteral("sql")}},
    };
    for (const auto& [text, tags] : cases)
        EXPECT_EQ(parseTags(text), tags) << text.toStdString();
    // Trimming from the right removes the space and stops at the line feed, which is neither a
    // space nor a tab.
    EXPECT_EQ(trimmedSpacesAndTabs(QStringLiteral(" \t a\n ")), QStringLiteral("a\n"));
}
