/*
 * These tests drive the database manager page as a user would, sending clicks and keys to its
 * widgets, against a real SQLite file in a project on disk. The page connects and loads its tables
 * asynchronously, so a test first calls open(), then waits in connected(), and only then touches
 * the sidebar or the mode buttons. Most checks read state back from the page: the pill text, the
 * chosen table, and the widget that modeContent() currently returns. Others replace the hosted
 * screens with stub factories, break the configuration, or destroy the page while work is pending.
 */
#include "RailsFixture.h"

#include "database/DataService.h"
#include "database/TableMetadataService.h"
#include "database/views/schema/DatabaseManagerView.h"
#include "database/views/schema/DataPreviewView.h"
#include "database/views/schema/DatabaseWiring.h"
#include "database/views/schema/RelationshipDiagramView.h"
#include "database/views/schema/SchemaDiagramPage.h"
#include "database/views/schema/SchemaListViews.h"
#include "database/views/schema/TableDetailView.h"
#include "database/views/schema/TableBrowserSidebar.h"
#include "database/views/schema/TableBrowserView.h"
#include "database/views/schema/TableStructureView.h"
#include "models/ProjectSite.h"
#include "sites/views/SiteTabHost.h"
#include "ui/Dialogs.h"
#include "ui/SearchBar.h"
#include "ui/Widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database;
using namespace velmora::database::views;
using test::waitUntil;
using Mode = DatabaseManagerView::ViewMode;

namespace {

// Member order matters here. The site initializer reads project.path(), so project must be
// declared before it, and page comes last so that it is destroyed first, while the site and the
// files on disk still exist.
class ManagerTest : public ::testing::Test {
protected:
    // Showing the page is what sets the connection going, so hosts have to be passed in before
    // that. Calling open() again over a live page would construct the new page before the old one
    // is destroyed, so a test that wants them strictly apart resets page first.
    void open(DatabaseManagerHosts hosts = {}) {
        page = std::make_unique<DatabaseManagerView>(site, std::move(hosts));
        page->resize(1200, 800);
        page->show();
    }
    bool connected() {
        // The split view alone is not enough, because the table list arrives separately. Waiting
        // for a non-empty filtered list also means this never becomes true for a database that has
        // no application tables.
        return waitUntil([this] { return page->showsSplitView() && !page->sidebar()->filteredTables().empty(); });
    }
    QStringList sidebarNames() {
        QStringList names;
        for (const auto& t : page->sidebar()->filteredTables())
            names << t.name;
        return names;
    }
    // Sends a real click to the middle of the matching row. Item views take mouse events on their
    // viewport, and visualRect() is in viewport coordinates, so both must go together. A name that
    // is not in the list clicks nothing and reports nothing, which is why callers check
    // selectedTable() or the resulting content afterwards.
    void clickTable(const QString& name) {
        QListView* list = page->sidebar()->list();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            if (index.data().toString() == name)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        }
    }
    test::RailsFixture project;
    ProjectSite site{QStringLiteral("Shop"), project.path()};
    std::unique_ptr<DatabaseManagerView> page;
};

} // namespace

TEST_F(ManagerTest, ConnectsAndListsTheApplicationTables) {
    open();
    ASSERT_TRUE(connected());
    EXPECT_EQ(page->pillText(), QStringLiteral("Connected"));
    EXPECT_TRUE(page->refreshButton()->isEnabled());
    EXPECT_EQ(sidebarNames(), (QStringList{QStringLiteral("posts"), QStringLiteral("users")}));
    // The info line counts the bookkeeping tables too, hence 4 here against 2 in the badge, which
    // follows the filtered list. The sqlite_sequence table that SQLite adds for AUTOINCREMENT is
    // in neither number.
    EXPECT_EQ(page->infoText(), QStringLiteral("development.sqlite3 | ") + project.file(QStringLiteral("db/development.sqlite3")) +
                                    QStringLiteral(" | 4 tables"));
    EXPECT_EQ(page->sidebar()->countBadgeText(), QStringLiteral("2"));
    // Five rows are the 2 users and 3 posts the fixture inserts; both bookkeeping tables are
    // empty.
    EXPECT_EQ(page->sidebar()->statistics(),
              (QStringList{QStringLiteral("4 Total"), QStringLiteral("2 System"), QStringLiteral("5 Rows")}));
    // With no table chosen the mode shows its placeholder.
    auto* placeholder = qobject_cast<ui::EmptyState*>(page->modeContent());
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->description(), QStringLiteral("Choose a table from the sidebar to view its browser"));

    // The bookkeeping tables come back with the System button.
    QTest::mouseClick(page->sidebar()->systemToggle(), Qt::LeftButton);
    EXPECT_EQ(sidebarNames().size(), 4);
    // The search ignores case and looks at column names as well as table names. The System button
    // is still on, but neither bookkeeping table has a match, so the four names shrink to two.
    QTest::keyClicks(page->sidebar()->searchBar()->field(), QStringLiteral("USER"));
    EXPECT_EQ(sidebarNames(), (QStringList{QStringLiteral("posts"), QStringLiteral("users")})); // posts.user_id
    // keyClicks() types after the text already there, so the search is now "USERzzz", which
    // matches no table.
    QTest::keyClicks(page->sidebar()->searchBar()->field(), QStringLiteral("zzz"));
    EXPECT_EQ(page->sidebar()->content(), TableBrowserSidebar::Content::Empty);
    EXPECT_EQ(page->sidebar()->emptyState()->title(), QStringLiteral("No Matching Tables"));
    page->sidebar()->emptyState()->findChild<QPushButton*>()->click(); // Clear Search
    EXPECT_EQ(page->sidebar()->searchBar()->text(), QString());
    // Clearing the search leaves the System button as it was, so all four tables return and not
    // just the two application tables.
    EXPECT_EQ(sidebarNames().size(), 4);
}

TEST_F(ManagerTest, ChosenTableShowsOverviewStructureAndKeepsItAcrossModes) {
    open();
    ASSERT_TRUE(connected());
    clickTable(QStringLiteral("posts"));
    ASSERT_TRUE(page->selectedTable());
    EXPECT_EQ(page->selectedTable()->name, QStringLiteral("posts"));
    auto* browser = qobject_cast<TableBrowserView*>(page->modeContent());
    ASSERT_TRUE(browser);
    const auto overview = TableBrowserView::overview(*page->selectedTable());
    // The overview is read by position, so reordering its entries breaks these lines. For posts,
    // entry 0 is its 3 rows, entry 1 its 4 columns (id, title, body, user_id) and entry 5 its
    // primary key.
    EXPECT_EQ(overview[0].second, QStringLiteral("3"));
    EXPECT_EQ(overview[1].second, QStringLiteral("4"));
    EXPECT_EQ(overview[4].second, QStringLiteral("1"));
    EXPECT_EQ(overview[5].second, QStringLiteral("id"));
    EXPECT_EQ(browser->model()->cards().front().title, QStringLiteral("Columns (4)"));

    QTest::mouseClick(page->modeButton(Mode::Structure), Qt::LeftButton);
    auto* structure = qobject_cast<TableStructureView*>(page->modeContent());
    ASSERT_TRUE(structure);
    QTest::mouseClick(structure->sectionButton(StructureSection::Sql), Qt::LeftButton);
    const QString sql = structure->sqlText()->toPlainText();
    // The table's own statement and its index's, as the database keeps them.
    EXPECT_EQ(sql.simplified(),
              QStringLiteral("CREATE TABLE posts (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, title varchar, body "
                             "text, user_id integer NOT NULL REFERENCES users(id) ON DELETE CASCADE); CREATE INDEX "
                             "index_posts_on_user_id ON posts (user_id);"));
    // A known value goes in first, so that text left over from elsewhere cannot make the copy
    // check pass.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(structure->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), sql);

    // Another table keeps the Structure section; Query hides the sidebar and keeps the table.
    clickTable(QStringLiteral("users"));
    // The content widget is fetched again after the table changes, since the page may have built
    // another one; the old pointer must not be relied on.
    structure = qobject_cast<TableStructureView*>(page->modeContent());
    ASSERT_TRUE(structure);
    EXPECT_EQ(structure->selectedSection(), StructureSection::Sql);
    QTest::mouseClick(structure->sectionButton(StructureSection::Indexes), Qt::LeftButton);
    EXPECT_EQ(structure->cardList(StructureSection::Indexes)->model()->cards().at(0).title,
              QStringLiteral("index_users_on_email"));
    QTest::mouseClick(page->modeButton(Mode::Query), Qt::LeftButton);
    EXPECT_FALSE(page->showsSplitView());
    QTest::mouseClick(page->modeButton(Mode::Structure), Qt::LeftButton);
    EXPECT_TRUE(page->showsSplitView());
    EXPECT_EQ(page->selectedTable()->name, QStringLiteral("users"));
}

TEST_F(ManagerTest, HostedScreensComeFromTheFactories) {
    QStringList calls;
    DatabaseManagerHosts hosts;
    // Each factory logs its call and returns a plain label, so the test can see which callback the
    // page chose without needing the real record grid or SQL editor.
    hosts.recordViewer = [&calls](const DatabaseTableInfo& table, DataService&, QWidget* parent) {
        calls << QStringLiteral("records ") + table.name;
        return new QLabel(table.name, parent);
    };
    hosts.setTable = [&calls](QWidget* grid, const DatabaseTableInfo& table) {
        calls << QStringLiteral("table ") + table.name;
        // The grid handed back is the label recordViewer created, so the cast holds only while
        // both callbacks agree on the widget type.
        qobject_cast<QLabel*>(grid)->setText(table.name);
    };
    hosts.sqlEditor = [&calls](ProjectSite&, DatabaseConnectionManager& manager, QWidget* parent) {
        calls << QStringLiteral("sql ") + databaseDisplayName(*manager.databaseInfo());
        return new QLabel(QStringLiteral("editor"), parent);
    };
    open(hosts);
    ASSERT_TRUE(connected());
    QTest::mouseClick(page->modeButton(Mode::Data), Qt::LeftButton);
    clickTable(QStringLiteral("posts"));
    clickTable(QStringLiteral("users"));
    QTest::mouseClick(page->modeButton(Mode::Query), Qt::LeftButton);
    // The second click on the mode already showing must not build a second editor.
    QTest::mouseClick(page->modeButton(Mode::Query), Qt::LeftButton);
    // The exact list proves three things: entering Data with no table chosen calls no factory, the
    // first table builds the viewer while the second reuses it through setTable, and the editor is
    // created once.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("records posts"), QStringLiteral("table users"),
                                  QStringLiteral("sql development.sqlite3")}));
}

TEST_F(ManagerTest, MissingConfigurationShowsTheFailureAndTheAlert) {
    QFile::remove(project.file(QStringLiteral("config/database.yml")));
    // The answer has to be set before the page is shown, because the failed connection raises an
    // alert during the wait below.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    bool finished = false;
    // The page is built by hand rather than through open(), so the signal can be hooked up and the
    // initial "Disconnected" state read before showing it starts the connection.
    page = std::make_unique<DatabaseManagerView>(site);
    QObject::connect(page.get(), &DatabaseManagerView::connectSequenceFinished, [&finished] { finished = true; });
    EXPECT_EQ(page->pillText(), QStringLiteral("Disconnected"));
    page->show();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(page->pillText(), QStringLiteral("Error"));
    EXPECT_FALSE(page->refreshButton()->isEnabled());
    ASSERT_TRUE(page->statusView());
    EXPECT_EQ(page->statusView()->findChild<QLabel*>(QStringLiteral("statusTitle"))->text(),
              QStringLiteral("Connection Failed"));
    EXPECT_TRUE(page->statusView()->findChild<QPushButton*>()); // Retry Connection
    EXPECT_EQ(ui::MessageBox::lastTitle(), QStringLiteral("Connection Error"));
    EXPECT_TRUE(ui::MessageBox::lastText().contains(QStringLiteral("Database configuration not found at: ")))
        << ui::MessageBox::lastText().toStdString();
    EXPECT_TRUE(page->reconnectButton()->isEnabled());
}

TEST_F(ManagerTest, KeyboardChoosesATableAndRefreshFindsANewOne) {
    open();
    ASSERT_TRUE(connected());
    QListView* list = page->sidebar()->list();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down); // the first row becomes current
    // Tables are sorted by name, so row 1 is users. Making a row current does not choose it; the
    // Return key does.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(page->selectedTable());
    EXPECT_EQ(page->selectedTable()->name, QStringLiteral("users"));
    EXPECT_TRUE(list->model()->index(1, 0).data(TableListModel::SelectedRole).toBool());

    // A table made outside the application shows after Refresh; the chosen table stays.
    test::sqliteCli(project.file(QStringLiteral("db/development.sqlite3")),
                    QStringLiteral("CREATE TABLE comments (id integer PRIMARY KEY, body text);"));
    QTest::mouseClick(page->refreshButton(), Qt::LeftButton);
    // Refresh reloads asynchronously, so the test waits for the count to go from 2 to 3. The new
    // table sorts ahead of posts and users.
    ASSERT_TRUE(waitUntil([&] { return sidebarNames().size() == 3; }));
    EXPECT_EQ(sidebarNames().front(), QStringLiteral("comments"));
    EXPECT_EQ(page->selectedTable()->name, QStringLiteral("users"));
    // The new list carries new records: no row is highlighted until one is chosen again.
    for (int row = 0; row < list->model()->rowCount(); ++row)
        EXPECT_FALSE(list->model()->index(row, 0).data(TableListModel::SelectedRole).toBool());
}

TEST_F(ManagerTest, ReconnectReturnsToTheSameModeAndTable) {
    open();
    ASSERT_TRUE(connected());
    clickTable(QStringLiteral("users"));
    QTest::mouseClick(page->modeButton(Mode::Structure), Qt::LeftButton);
    bool finished = false;
    // Connected only after the first connection is up, so the flag reports the reconnect and not
    // the opening sequence.
    QObject::connect(page.get(), &DatabaseManagerView::connectSequenceFinished, [&finished] { finished = true; });
    QTest::mouseClick(page->reconnectButton(), Qt::LeftButton);
    // These checks come straight after the click, before the wait runs the event loop: the page
    // must drop its split view and disable Refresh at once, not when the reply arrives.
    EXPECT_EQ(page->pillText(), QStringLiteral("Connecting..."));
    EXPECT_FALSE(page->refreshButton()->isEnabled());
    EXPECT_FALSE(page->showsSplitView());
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_TRUE(page->showsSplitView());
    EXPECT_EQ(page->viewMode(), Mode::Structure);
    EXPECT_EQ(page->selectedTable()->name, QStringLiteral("users"));
    EXPECT_EQ(page->modeButton(Mode::Data)->toolTip(), QStringLiteral("View and edit table data"));
}

TEST_F(ManagerTest, LeavingThePageWhileItWorksIsSafe) {
    // Gone while connecting, and gone while the tables and a page of records load.
    open();
    // Destroyed with no wait in between, so the connection has had no chance to complete. The
    // open() that follows uses the same site and must still connect normally.
    page.reset();
    open();
    ASSERT_TRUE(connected());
    page->setViewMode(Mode::Data);
    // Both loads are started and the page is destroyed right after, without returning to the event
    // loop, so their results cannot have been handled yet. Delivering the posted events afterwards
    // gives any stray reply its chance to reach a destroyed object.
    page->dataService().loadTableData(QStringLiteral("posts"), 1);
    page->metadataService().loadTables();
    page.reset(); // its work has ended: the page's queue went with it
    ASSERT_TRUE(test::deliverPostedEvents()) << "late replies find no receiver";
}
