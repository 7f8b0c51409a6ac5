#include "TestAppServices.h"

#include "../rails/RailsFixture.h"
#include "app/AppServices.h"
#include "app/ShellSettings.h"
#include "app/views/AppWiring.h"
#include "app/views/MainWindow.h"
#include "database/sitetab/views/SchemaBrowserView.h"
#include "database/sitetab/views/SiteDatabaseView.h"
#include "database/views/records/RecordViewerView.h"
#include "database/views/schema/DatabaseManagerView.h"
#include "database/views/schema/RelationshipDiagramView.h"
#include "database/views/sql/SQLQueryEditorView.h"
#include "database/views/schema/TableBrowserSidebar.h"
#include "models/ProjectSite.h"
#include "rails/views/SiteRakeTasksView.h"
#include "rails/views/SiteRoutesView.h"
#include "sites/views/SiteDetailPage.h"
#include "ui/Dialogs.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace velmora;
using namespace Qt::StringLiterals;
using test::waitUntil;

namespace {

constexpr std::chrono::seconds kRailsBoot{60};

// The application's main window over its real services and every site tab, as main() wires them,
// with one Rails site (the fixture application) whose page is open.
class SitePageMouse : public ::testing::Test {
protected:
    SitePageMouse() {
        ui::MessageBox::clearNextAnswers();
        services = test::openTestServices(home);
        AppServices& s = *services;
        shell = std::make_unique<AppShell>(s);
        wireAppArea(*shell, s);
        sites::views::wireSitesArea(shell->screens(), shell->siteTabs(), sitesAreaServices(s));
        wireSettingsArea(shell->screens(), settingsAreaServices(s));
        git::views::wireGitArea(shell->siteTabs(), gitAreaServices(s));
        rails::views::wireRailsArea(shell->siteTabs(), railsAreaServices(s));
        packages::views::wirePackagesArea(shell->siteTabs(), packagesAreaServices(s));
        database::sitetab::views::wireSiteDatabaseArea(shell->siteTabs(), databaseAreaServices(s));
        context = std::make_unique<ShellContext>(ShellContext{
            s.modelContext(), s.appState(), s.shellSettings(), s.notificationCenter(), s.workspace(),
            s.updater(), shell->badges(), shell->screens()});
        site = new ProjectSite(u"Shop"_s, app.path());
        site->setProjectTypeRawValue(u"rails"_s);
        s.modelContext().insert(site);
        EXPECT_TRUE(s.modelContext().save().ok());
        window = std::make_unique<MainWindow>(*context);
        window->resize(2200, 900); // wide enough for the full row of tabs
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Opens the site's page and chooses `tab` in its tab bar with the mouse; the tab's screen.
    QWidget* openTab(SiteDetailTab tab) {
        AppState& state = services->appState();
        state.setSelectedSite(site);
        state.setSelectedTab(AppState::AppTab::SiteDetail);
        EXPECT_TRUE(waitUntil([&] { return host() != nullptr; }));
        return chooseTab(tab);
    }
    // The Database tab's database browser, connected.
    void openDatabaseBrowser(database::sitetab::views::SiteDatabaseView*& tab,
                             database::views::DatabaseManagerView*& manager) {
        tab = qobject_cast<database::sitetab::views::SiteDatabaseView*>(openTab(SiteDetailTab::Database));
        ASSERT_TRUE(tab);
        QTest::mouseClick(tab->tabButton(database::sitetab::DatabaseTab::Browser), Qt::LeftButton);
        manager = qobject_cast<database::views::DatabaseManagerView*>(tab->currentContent());
        ASSERT_TRUE(manager);
        ASSERT_TRUE(waitUntil([&] { return manager->sidebar()->list()->model()->rowCount() > 0; }, kRailsBoot));
    }
    QWidget* chooseTab(SiteDetailTab tab) {
        if (!host())
            return nullptr;
        QToolButton* button = nullptr;
        for (auto* candidate : host()->findChildren<QToolButton*>())
            if (candidate->accessibleName() == rawValue(tab) && candidate->isVisible())
                button = candidate;
        EXPECT_TRUE(button) << rawValue(tab).toStdString();
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(host()->selectedTab(), tab);
        return host()->currentScreen();
    }
    // Runs `sql` on the site's development database with the sqlite3 program; its output.
    QString sqlite(const QString& sql) {
        QProcess process;
        process.start(u"sqlite3"_s, {app.path() + u"/db/development.sqlite3"_s, sql});
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }
    void makeItems() {
        sqlite(u"CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
               "INSERT INTO items (name) SELECT 'item ' || i FROM n;"_s);
    }
    sites::views::SiteTabHost* host() const {
        auto* page = window->findChild<sites::views::SiteDetailPage*>();
        return page && page->isVisible() ? page->tabHost() : nullptr;
    }
    // The window is still on the site's page, on `tab`, showing `screen`.
    void expectOnThePage(SiteDetailTab tab, QWidget* screen, const char* after) {
        EXPECT_EQ(services->appState().selectedTab(), AppState::AppTab::SiteDetail) << after;
        EXPECT_EQ(services->appState().selectedSite(), site) << after;
        ASSERT_TRUE(host()) << after;
        EXPECT_EQ(host()->selectedTab(), tab) << after;
        EXPECT_EQ(host()->currentScreen(), screen) << after;
    }
    static void clickRow(QAbstractItemView* list, const QString& text) {
        for (int row = 0; row < list->model()->rowCount(); ++row)
            for (int column = 0; column < list->model()->columnCount(); ++column) {
                const QModelIndex index = list->model()->index(row, column);
                if (index.data().toString() == text) {
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
                    return;
                }
            }
        ADD_FAILURE() << "no row " << text.toStdString();
    }
    static QPushButton* pushButton(QWidget* parent, const QString& text) {
        for (auto* button : parent->findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible())
                return button;
        return nullptr;
    }

    test::TempHome home;
    test::RailsFixtureApp app;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<ShellContext> context;
    std::unique_ptr<MainWindow> window;
    ProjectSite* site = nullptr;
};

} // namespace

// Next, Last, Previous and a column header of the records grid are pressed with the mouse: each
// turns into a page load that hides the grid's controls for a moment, and the window stays on the
// site's page and the Database tab's browser, on the chosen table.
TEST_F(SitePageMouse, PagingAndSortingTheRecordsGridStaysOnThePage) {
    makeItems();

    database::sitetab::views::SiteDatabaseView* tab = nullptr;
    database::views::DatabaseManagerView* manager = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDatabaseBrowser(tab, manager));
    QTest::mouseClick(manager->modeButton(database::views::DatabaseManagerView::ViewMode::Data), Qt::LeftButton);
    clickRow(manager->sidebar()->list(), u"items"_s);
    // Held weakly: a window thrown off the page deletes the tab with its grid.
    QPointer<database::records::RecordViewerView> records;
    ASSERT_TRUE(waitUntil([&] {
        records = manager->findChild<database::records::RecordViewerView*>();
        return records && records->pageLabel()->text() == u"Showing 1-50 of 120 rows"_s;
    }));

    const auto pressAndWait = [&](QWidget* control, const QString& shown, const char* what) {
        ASSERT_TRUE(control && control->isEnabled()) << what;
        QTest::mouseClick(control, Qt::LeftButton);
        expectOnThePage(SiteDetailTab::Database, tab, what);
        ASSERT_TRUE(records) << what;
        ASSERT_TRUE(waitUntil([&] { return records && records->pageLabel()->text() == shown; })) << what;
        EXPECT_EQ(tab->currentContent(), manager) << what;
        ASSERT_TRUE(manager->selectedTable()) << what;
        EXPECT_EQ(manager->selectedTable()->name, u"items"_s) << what;
    };
    ASSERT_NO_FATAL_FAILURE(pressAndWait(records->button(u"Next"_s), u"Showing 51-100 of 120 rows"_s, "Next"));
    ASSERT_NO_FATAL_FAILURE(pressAndWait(records->button(u"Last"_s), u"Showing 101-120 of 120 rows"_s, "Last"));
    ASSERT_NO_FATAL_FAILURE(pressAndWait(records->button(u"Previous"_s), u"Showing 51-100 of 120 rows"_s, "Previous"));

    // The name column's header: sorted by name (item 1, item 10, item 100, ...), from the first page.
    QHeaderView* header = records->grid()->horizontalHeader();
    int nameColumn = -1;
    for (int column = 0; column < records->grid()->model()->columnCount(); ++column)
        if (records->grid()->model()->headerData(column, Qt::Horizontal).toString().startsWith(u"name"_s))
            nameColumn = column;
    ASSERT_GE(nameColumn, 0);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(nameColumn) + header->sectionSize(nameColumn) / 2,
                             header->height() / 2));
    expectOnThePage(SiteDetailTab::Database, tab, "a column header");
    ASSERT_TRUE(records);
    ASSERT_TRUE(waitUntil([&] {
        const QModelIndex first = records->grid()->model()->index(0, nameColumn);
        return records->pageLabel()->text() == u"Showing 1-50 of 120 rows"_s &&
               first.data().toString() == u"item 1"_s &&
               records->grid()->model()->index(1, nameColumn).data().toString() == u"item 10"_s;
    }));
}

// Diagram, pressed after a table was chosen in the schema's list, draws the diagram in place.
TEST_F(SitePageMouse, DiagramAfterChoosingATableStaysOnThePage) {
    auto* tab = qobject_cast<database::sitetab::views::SiteDatabaseView*>(openTab(SiteDetailTab::Database));
    ASSERT_TRUE(tab);
    QTest::mouseClick(tab->tabButton(database::sitetab::DatabaseTab::Schema), Qt::LeftButton);
    database::sitetab::views::SchemaBrowserView* browser = tab->schemaBrowser();
    ASSERT_TRUE(waitUntil([&] { return !tab->model().isLoadingSchema() && browser->tableModel()->rowCount() > 0; }));
    QListView* list = browser->tableList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(browser->tableModel()->index(0)).center());
    ASSERT_TRUE(tab->model().selectedTable());
    QTest::mouseClick(browser->modeButton(database::sitetab::SchemaViewMode::Diagram), Qt::LeftButton);
    ASSERT_TRUE(browser->diagram());
    EXPECT_EQ(browser->currentState(), static_cast<QWidget*>(browser->diagram()));
    expectOnThePage(SiteDetailTab::Database, tab, "Diagram");
    EXPECT_EQ(tab->currentContent(), browser);
}

// Run on a task without arguments turns into "Running..." while the task runs: the window stays,
// and the task runs to its end with its output shown, not killed with its tab.
TEST_F(SitePageMouse, RunOnATaskWithoutArgumentsStaysOnThePageAndTheTaskFinishes) {
    QFile tasks(app.path() + u"/lib/tasks/hello.rake"_s);
    ASSERT_TRUE(tasks.open(QIODevice::WriteOnly));
    tasks.write("namespace :shop do\n  desc \"Say hello\"\n  task :hello do\n    puts \"Hello from the shop\"\n  end\nend\n");
    tasks.close();

    QPointer<rails::views::SiteRakeTasksView> tab =
        qobject_cast<rails::views::SiteRakeTasksView*>(openTab(SiteDetailTab::RakeTasks));
    ASSERT_TRUE(tab);
    ASSERT_TRUE(waitUntil([&] { return tab->state() == rails::views::RailsTabFrame::State::Content; }, kRailsBoot));
    clickRow(tab->table(), u"hello"_s);
    ASSERT_EQ(tab->runButton()->text(), u"Run"_s);
    QTest::mouseClick(tab->runButton(), Qt::LeftButton);
    expectOnThePage(SiteDetailTab::RakeTasks, tab, "Run");
    ASSERT_TRUE(tab);
    EXPECT_FALSE(tab->runningTasks().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !tab || tab->runningTasks().isEmpty(); }, kRailsBoot));
    ASSERT_TRUE(tab);
    expectOnThePage(SiteDetailTab::RakeTasks, tab, "the run's end");
    ASSERT_TRUE(tab->outputSheet());
    EXPECT_EQ(tab->outputSheet()->output(), u"Hello from the shop\n"_s);
}

// The Routes tab of an application whose gems are missing: Retry loads again in place, and
// "Go to Gems Tab" opens the Gems tab of the same page.
TEST_F(SitePageMouse, RetryAndGoToGemsTabStayOnThePage) {
    QFile gemfile(app.path() + u"/Gemfile"_s);
    ASSERT_TRUE(gemfile.open(QIODevice::Append));
    gemfile.write("gem \"velmora_missing_gem\"\n");
    gemfile.close();

    QPointer<rails::views::SiteRoutesView> tab =
        qobject_cast<rails::views::SiteRoutesView*>(openTab(SiteDetailTab::Routes));
    ASSERT_TRUE(tab);
    QPushButton* retry = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (retry = pushButton(tab, u"Retry"_s)) != nullptr; }, kRailsBoot));
    QTest::mouseClick(retry, Qt::LeftButton);
    expectOnThePage(SiteDetailTab::Routes, tab, "Retry");
    ASSERT_TRUE(tab);
    QPushButton* gems = nullptr;
    ASSERT_TRUE(waitUntil([&] { return tab && (gems = pushButton(tab, u"Go to Gems Tab"_s)) != nullptr; }, kRailsBoot));
    expectOnThePage(SiteDetailTab::Routes, tab, "the reload after Retry");
    QTest::mouseClick(gems, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return host() && host()->selectedTab() == SiteDetailTab::Gems; }));
    expectOnThePage(SiteDetailTab::Gems, host()->currentScreen(), "Go to Gems Tab");
}

// Leaving the Database tab, or the site's page, with a transaction open in the SQL editor asks
// whether to commit it, roll it back or stay: Stay comes back to the same editor, Commit keeps the
// changes in the database file, Roll Back undoes them.
TEST_F(SitePageMouse, LeavingWithAnOpenTransactionAsksToCommitRollBackOrStay) {
    makeItems();
    database::sitetab::views::SiteDatabaseView* tab = nullptr;
    database::views::DatabaseManagerView* manager = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDatabaseBrowser(tab, manager));
    QTest::mouseClick(manager->modeButton(database::views::DatabaseManagerView::ViewMode::Query), Qt::LeftButton);
    QPointer<database::views::SQLQueryEditorView> editor = tab->findChild<database::views::SQLQueryEditorView*>();
    ASSERT_TRUE(editor);
    const auto run = [&](const QString& sql) {
        editor->setQueryText(sql);
        ASSERT_TRUE(waitUntil([&] { return editor->executeButton()->isVisible() && editor->executeButton()->isEnabled(); }))
            << sql.toStdString();
        QTest::mouseClick(editor->executeButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return editor && !editor->isExecuting(); })) << sql.toStdString();
        ASSERT_FALSE(editor->errorMessage()) << editor->errorMessage()->toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(run(u"BEGIN"_s));
    ASSERT_NO_FATAL_FAILURE(run(u"INSERT INTO items (name) VALUES ('committed')"_s));
    ASSERT_TRUE(editor->isInTransaction());

    // Stay: back on the Database tab, the same screen, the transaction still open.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    chooseTab(SiteDetailTab::Overview);
    ASSERT_TRUE(waitUntil([&] { return host() && host()->selectedTab() == SiteDetailTab::Database; }));
    EXPECT_EQ(ui::MessageBox::lastTitle(), u"Transaction Open"_s);
    EXPECT_TRUE(ui::MessageBox::lastText().contains(u"Shop"_s));
    EXPECT_EQ(host()->currentScreen(), tab);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isInTransaction());

    // Leaving the page for the sites list, then Commit: the row is in the file.
    ui::MessageBox::setNextAnswer(QMessageBox::Save);
    services->appState().setSelectedTab(AppState::AppTab::Sites);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page goes, as in the event loop
    ASSERT_TRUE(waitUntil([&] { return editor && !editor->isInTransaction() && !editor->isExecuting(); }));
    EXPECT_EQ(services->appState().selectedTab(), AppState::AppTab::Sites);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM items WHERE name = 'committed'"_s).trimmed(), u"1"_s);

    // Back to the page and its editor; a second transaction left for another tab and rolled back.
    tab = qobject_cast<database::sitetab::views::SiteDatabaseView*>(openTab(SiteDetailTab::Database));
    ASSERT_TRUE(tab);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(tab->isAncestorOf(editor));
    ASSERT_NO_FATAL_FAILURE(run(u"BEGIN"_s));
    ASSERT_NO_FATAL_FAILURE(run(u"INSERT INTO items (name) VALUES ('rolled back')"_s));
    ASSERT_TRUE(editor->isInTransaction());
    // Stay after leaving the page opens the page again on the Database tab with the same editor.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    services->appState().setSelectedTab(AppState::AppTab::Environments);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] { return host() && host()->selectedTab() == SiteDetailTab::Database; }));
    EXPECT_EQ(services->appState().selectedTab(), AppState::AppTab::SiteDetail);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isInTransaction());

    ui::MessageBox::setNextAnswer(QMessageBox::Discard);
    chooseTab(SiteDetailTab::Overview);
    ASSERT_TRUE(waitUntil([&] { return editor && !editor->isInTransaction() && !editor->isExecuting(); }));
    EXPECT_EQ(host()->selectedTab(), SiteDetailTab::Overview);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM items WHERE name = 'rolled back'"_s).trimmed(), u"0"_s);
}
