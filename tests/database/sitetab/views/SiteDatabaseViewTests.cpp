/*
 * Drives the database tab as a person would, with clicks, keys and prepared answers to its
 * questions, against a fixture Rails application whose commands really run. Commands and loads go
 * on in the background, so the tests wait on the model's loading and running state, then check the
 * labels, buttons and output sheet that follow from it. The fixture class holds the project and
 * services that the views use. The last test builds the management sections directly from plain
 * values and needs no Rails.
 */
#include "database/sitetab/views/ManagementSections.h"
#include "database/sitetab/views/MigrationOutputSheet.h"
#include "database/sitetab/views/SchemaBrowserView.h"
#include "database/sitetab/views/SiteDatabaseView.h"

#include "../../../rails/RailsFixture.h"
#include "database/views/schema/DataPreviewView.h"
#include "database/views/schema/RelationshipDiagramView.h"
#include "database/views/schema/TableDetailView.h"
#include "models/ProjectSite.h"
#include "rails/RailsCommand.h"
#include "sites/views/SiteTabHost.h"
#include "support/TempHome.h"
#include "ui/Dialogs.h"
#include "ui/SearchBar.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::database::sitetab;
using namespace velmora::database::sitetab::views;
using test::waitUntil;

namespace {

// Upper limit for a wait that includes Rails starting up; a wait ends as soon as its condition
// holds.
constexpr std::chrono::seconds kRailsBoot{60};

// findChildren goes through the whole tree below the widget, hidden labels included, so a text
// found here need not be on screen. Tests can look for a text without knowing which card holds it.
QStringList labelTexts(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Asks the accessibility layer, as a screen reader would, whether the widget offers a press. Both
// null checks are needed: Qt can return no interface for a widget, and an interface need not have
// actions.
bool pressable(QWidget* widget) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    return access && access->actionInterface() &&
           access->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction());
}

// Gives each test a home and a fixture application of its own. A test that needs a service sets it
// before calling open, and the view it gets back is a local of the test body, so it dies before
// the members here.
class DatabaseTabTest : public ::testing::Test {
protected:
    // Prepared answers are static to MessageBox and would otherwise carry over from an earlier
    // test in the same process.
    DatabaseTabTest() { ui::MessageBox::clearNextAnswers(); }

    std::unique_ptr<SiteDatabaseView> open() {
        auto view = std::make_unique<SiteDatabaseView>(site, services);
        view->resize(1100, 760);
        view->show();
        return view;
    }
    // Presses an action button and waits for its output sheet and the reload after it.
    MigrationOutputSheet* press(SiteDatabaseView& view, const QString& title) {
        QToolButton* button = view.actionButton(title);
        // A fatal assertion cannot be used in a function that returns a value, so a missing button
        // is recorded here and then handled by the return below.
        EXPECT_TRUE(button && button->isEnabled()) << title.toStdString();
        if (!button)
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        // The wait is met at once if an earlier sheet is still up, so callers close that sheet and
        // see it gone before pressing again. Waiting for loading to end as well means the status
        // read afterwards is the new one. After a timeout the result may be null, hence the
        // ASSERT_TRUE in the callers.
        EXPECT_TRUE(waitUntil([&] { return view.outputSheet() && !view.model().isLoading(); }, kRailsBoot));
        return view.outputSheet();
    }

    test::TempHome home;
    test::RailsFixtureApp app;
    // Built from app.path(), so it has to stay below app: members are initialised in the order
    // they are declared.
    ProjectSite site{QStringLiteral("Shop"), app.path()};
    database::views::DatabaseAreaServices services;
};

} // namespace

TEST_F(DatabaseTabTest, AMigrationRunsFromTheTabAndItsStatusChanges) {
    sites::views::SiteTabRegistry registry;
    wireSiteDatabaseArea(registry, services);
    std::unique_ptr<QWidget> made(registry.create(SiteDetailTab::Database, site, nullptr));
    ASSERT_TRUE(qobject_cast<SiteDatabaseView*>(made.get()));
    made.reset();

    auto view = open();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Shop Database"));
    EXPECT_TRUE(view->tabButton(DatabaseTab::Management)->isChecked());
    // Refresh is disabled while the first load runs, which makes its return the sign that the load
    // has ended.
    EXPECT_FALSE(view->refreshButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return view->refreshButton()->isEnabled(); }, kRailsBoot));
    EXPECT_FALSE(view->busyIndicator()->isVisible());

    // No database yet: it needs setup, and Setup is the way on.
    EXPECT_TRUE(labelTexts(view->managementState()).contains(QStringLiteral("Needs Setup")));
    EXPECT_FALSE(view->actionButton(QStringLiteral("Migrate"))->isEnabled());
    EXPECT_FALSE(view->actionButton(QStringLiteral("Rollback"))->isEnabled());
    EXPECT_TRUE(view->actionButton(QStringLiteral("Reset"))->isEnabled());
    EXPECT_TRUE(pressable(view->actionButton(QStringLiteral("Setup"))));
    MigrationOutputSheet* sheet = press(*view, QStringLiteral("Setup"));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->output().startsWith(QStringLiteral("Setup failed: "))) << sheet->output().toStdString();
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    // The sheet may take a moment to go. Without this wait, the next press could find the old
    // sheet and return before its command had run.
    ASSERT_TRUE(waitUntil([&] { return !view->outputSheet(); }));
    EXPECT_FALSE(view->model().showingMigrationOutput());
    EXPECT_TRUE(labelTexts(view->managementState()).contains(QStringLiteral("Up to Date")));

    // Rollback asks first; Cancel runs nothing.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    QTest::mouseClick(view->actionButton(QStringLiteral("Rollback")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return ui::MessageBox::lastTitle() == QStringLiteral("Confirm Rollback"); }));
    EXPECT_FALSE(view->model().isRunning(DatabaseCommand::Rollback));
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    sheet = press(*view, QStringLiteral("Rollback"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->output().contains(QStringLiteral("CreateReviews: reverted"))) << sheet->output().toStdString();
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->outputSheet(); }));
    const QStringList pending = labelTexts(view->managementState());
    EXPECT_TRUE(pending.contains(QStringLiteral("Pending")));
    // The list runs from newest to oldest, so the front is CreateReviews, the migration that one
    // rollback step takes back.
    EXPECT_EQ(view->model().migrations().front().status, MigrationRunStatus::Down);

    // Migrate, pressed by keyboard, applies it again.
    QToolButton* migrate = view->actionButton(QStringLiteral("Migrate"));
    ASSERT_TRUE(migrate->isEnabled());
    migrate->setFocus();
    // Space presses the button that has the focus. The press helper clicks with the mouse, so its
    // wait is repeated below.
    QTest::keyClick(migrate, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return view->outputSheet() && !view->model().isLoading(); }, kRailsBoot));
    EXPECT_TRUE(view->outputSheet()->output().contains(QStringLiteral("CreateReviews: migrated")));
    EXPECT_EQ(view->model().migrations().front().status, MigrationRunStatus::Up);
    EXPECT_EQ(view->model().migrationStatus()->upCount, 2);
}

// A multi-database application: the tab lists the other databases, and Rollback asks which one,
// as Rails wants it (db:rollback:<name>).
TEST_F(DatabaseTabTest, SeveralDatabasesAreListedAndRolledBackOneAtATime) {
    test::writeFile(app.path() + QStringLiteral("/config/database.yml"),
                    "development:\n  primary:\n    adapter: sqlite3\n    database: db/development.sqlite3\n"
                    "  animals:\n    adapter: sqlite3\n    database: db/animals_development.sqlite3\n"
                    "    migrations_paths: db/animals_migrate\n");
    // This migration sits in the folder that migrations_paths names for animals, so its class name
    // in an output shows which database was worked on.
    test::writeFile(app.path() + QStringLiteral("/db/animals_migrate/20240201000001_create_dogs.rb"),
                    "class CreateDogs < ActiveRecord::Migration[6.1]\n  def change\n    create_table :dogs\n  end\nend\n");
    auto view = open();
    ASSERT_TRUE(waitUntil([&] { return view->refreshButton()->isEnabled(); }, kRailsBoot));
    // The animals database exists, migrated, for the rollback below.
    ASSERT_TRUE(rails::runRailsCommand({QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("rails"),
                                        QStringLiteral("db:migrate")},
                                       rails::RailsSiteValues{app.path(), std::nullopt, std::nullopt})
                    .ok());
    const QStringList texts = labelTexts(view->managementState());
    EXPECT_TRUE(texts.contains(QStringLiteral("Additional Databases")));
    bool card = false;
    for (QWidget* w : view->managementState()->findChildren<QWidget*>())
        card = card || w->accessibleName() == QStringLiteral("animals database");
    EXPECT_TRUE(card);

    // What Rollback does with several databases (its enabled state follows the migration status).
    view->chooseRollbackDatabase();
    QMenu* menu = nullptr;
    // The lambda stores the menu as it looks for it by object name, so the pointer is set once the
    // wait succeeds.
    ASSERT_TRUE(waitUntil([&] { return (menu = view->findChild<QMenu*>(QStringLiteral("rollbackDatabases"))); }));
    QStringList entries;
    for (QAction* action : menu->actions())
        entries << action->text();
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Rollback primary"), QStringLiteral("Rollback animals")}));
    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    menu->actions().last()->trigger();
    ASSERT_TRUE(waitUntil([&] { return view->outputSheet() && !view->model().isLoading(); }, kRailsBoot));
    EXPECT_TRUE(ui::MessageBox::lastText().contains(QStringLiteral("of the animals database")));
    EXPECT_TRUE(view->outputSheet()->output().contains(QStringLiteral("CreateDogs: reverted")))
        << view->outputSheet()->output().toStdString();
}

TEST_F(DatabaseTabTest, ResetAsksFirstAndAFailedLoadOffersRetry) {
    // Removed before the view opens, so that the first load already fails.
    QFile::remove(app.path() + QStringLiteral("/Gemfile"));
    auto view = open();
    ASSERT_TRUE(waitUntil([&] { return view->refreshButton()->isEnabled(); }, kRailsBoot));
    auto* error = view->managementState()->findChild<QPushButton*>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Retry"));
    EXPECT_EQ(view->managementState()->accessibleName(), QStringLiteral("Error Loading Database"));
    QTest::mouseClick(error, Qt::LeftButton);
    // Two waits, because a single check for loading to be over could pass before the retry has
    // begun.
    ASSERT_TRUE(waitUntil([&] { return view->model().isLoading(); }));
    ASSERT_TRUE(waitUntil([&] { return !view->model().isLoading(); }, kRailsBoot));
    EXPECT_TRUE(view->model().errorMessage());

    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    // Goes past the buttons to the request itself. The checks follow with no wait, so the question
    // has to be asked and answered before this call returns.
    view->requestCommand(DatabaseCommand::Reset);
    EXPECT_EQ(ui::MessageBox::lastTitle(), QStringLiteral("Confirm Database Reset"));
    EXPECT_TRUE(ui::MessageBox::lastText().endsWith(QStringLiteral("ALL DATA WILL BE LOST!")));
    EXPECT_FALSE(view->model().isRunning(DatabaseCommand::Reset));
}

TEST_F(DatabaseTabTest, SchemaBrowserSearchesListsAndDraws) {
    QStringList started;
    // Notes the name of the site to start. It is set before open, and the list is declared before
    // the view, so the captured reference outlives the view.
    services.startSite = [&started](ProjectSite& s) { started << s.name(); };
    auto view = open();
    QTest::mouseClick(view->tabButton(DatabaseTab::Schema), Qt::LeftButton);
    SchemaBrowserView* browser = view->schemaBrowser();
    EXPECT_EQ(view->currentContent(), browser);
    // Waits for the schema alone; the status report that needs Rails may still be running, which
    // is why the test waits again before it presses Refresh.
    ASSERT_TRUE(waitUntil([&] { return !view->model().isLoadingSchema(); }));
    // Watches the model through the searches and the reload below. In this mode a broken model
    // rule is logged as a warning and does not fail the test.
    QAbstractItemModelTester tester(browser->tableModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_TRUE(browser->filePicker()->currentText().startsWith(QStringLiteral("Main Schema")));
    const int all = browser->tableModel()->rowCount();
    ASSERT_GT(all, 1);
    EXPECT_EQ(browser->tableCount()->text(), QStringLiteral("%1 tables").arg(all));

    QTest::keyClicks(browser->searchBar()->field(), QStringLiteral("PRODUCT"));
    EXPECT_EQ(browser->tableModel()->rowCount(), all); // products, and reviews by its product_id column
    browser->searchBar()->field()->clear();
    QTest::keyClicks(browser->searchBar()->field(), QStringLiteral("RATING"));
    // The name reviews does not hold the search text, so the match comes from a column.
    ASSERT_EQ(browser->tableModel()->rowCount(), 1);
    EXPECT_EQ(browser->tableModel()->index(0).data(SchemaTableListModel::NameRole), QStringLiteral("reviews"));
    EXPECT_EQ(browser->listCount()->text(), QStringLiteral("%1 of %2").arg(browser->tableModel()->rowCount()).arg(all));
    // The field was not cleared, so the search text is now RATINGzzz.
    QTest::keyClicks(browser->searchBar()->field(), QStringLiteral("zzz"));
    EXPECT_EQ(browser->tableModel()->rowCount(), 0);
    EXPECT_FALSE(browser->tableList()->isVisible()); // "No Matching Tables" instead
    EXPECT_TRUE(labelTexts(browser).contains(QStringLiteral("No Matching Tables")));
    QTest::mouseClick(browser->searchBar()->clearButton(), Qt::LeftButton);
    EXPECT_EQ(browser->tableModel()->rowCount(), all);

    const QRect first = browser->tableList()->visualRect(browser->tableModel()->index(0));
    // An item view takes its mouse events in the viewport, and visualRect is given in that
    // widget's coordinates.
    QTest::mouseClick(browser->tableList()->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_TRUE(view->model().selectedTable());
    auto* detail = qobject_cast<database::views::TableDetailView*>(browser->detailPane());
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->isVisible());
    // The data preview of a stopped site offers to start it.
    QTest::mouseClick(detail->tabButton(database::views::TableDetailTab::Data), Qt::LeftButton);
    QPushButton* start = detail->dataPreview()->startSiteButton();
    // The click goes to the middle of the button, so the button needs a size from the layout as
    // well as being visible.
    ASSERT_TRUE(waitUntil([start] { return start->isVisible() && !start->rect().isEmpty(); }));
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(started, QStringList{QStringLiteral("Shop")});

    QTest::mouseClick(browser->modeButton(SchemaViewMode::Diagram), Qt::LeftButton);
    ASSERT_TRUE(browser->diagram());
    EXPECT_EQ(browser->currentState(), browser->diagram());
    EXPECT_EQ(int(browser->diagram()->tables().size()), all);
    EXPECT_TRUE(browser->searchBar()->isVisible());

    // Refresh draws and lists what the file holds now.
    QFile schema(QDir(app.path()).filePath(QStringLiteral("db/schema.rb")));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    QByteArray text = schema.readAll();
    schema.close();
    // The last end closes the block around the tables, so text put in front of it becomes one more
    // table inside that block. lastIndexOf gives -1 when there is no match, which the check below
    // stops.
    const qsizetype last = text.lastIndexOf("end");
    ASSERT_GT(last, 0);
    text.insert(last, "  create_table \"coupons\", force: :cascade do |t|\n    t.string \"code\"\n  end\n");
    ASSERT_TRUE(schema.open(QIODevice::WriteOnly | QIODevice::Truncate));
    schema.write(text);
    schema.close();
    ASSERT_TRUE(
        waitUntil([&] { return view->refreshButton()->isEnabled(); }, kRailsBoot)); // the first loads end
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    // Loading has begun by the time the click returns, so the wait below cannot pass on the state
    // from before it.
    EXPECT_TRUE(view->model().isLoadingSchema());
    ASSERT_TRUE(waitUntil([&] { return !view->model().isLoadingSchema(); }));
    // The diagram is the current state here and takes in the new table without a change of mode.
    // The list is checked after switching back to it.
    EXPECT_EQ(int(browser->diagram()->tables().size()), all + 1);
    EXPECT_EQ(browser->tableCount()->text().toStdString(),
              QStringLiteral("%1 tables").arg(all + 1).toStdString());
    QTest::mouseClick(browser->modeButton(SchemaViewMode::List), Qt::LeftButton);
    EXPECT_EQ(browser->tableModel()->rowCount(), all + 1);
}

TEST_F(DatabaseTabTest, HostedPagesAreBuiltAfreshForTheirSubTab) {
    int made = 0;
    services.queryBuilder = [&made](ProjectSite&, QWidget* parent) -> QWidget* {
        ++made;
        return new QLabel(QStringLiteral("builder"), parent);
    };
    auto view = open();
    QTest::mouseClick(view->tabButton(DatabaseTab::QueryBuilder), Qt::LeftButton);
    EXPECT_EQ(qobject_cast<QLabel*>(view->currentContent())->text(), QStringLiteral("builder"));
    QTest::mouseClick(view->tabButton(DatabaseTab::Browser), Qt::LeftButton);
    EXPECT_TRUE(qobject_cast<database::views::DatabaseManagerView*>(view->currentContent()));
    // The first load has to be over, or its own loading state would be taken for a reload by the
    // check below.
    ASSERT_TRUE(waitUntil([&] { return view->refreshButton()->isEnabled(); }, kRailsBoot));
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton); // reloads nothing on a hosted page
    EXPECT_FALSE(view->model().isLoading() || view->model().isLoadingSchema());
    QTest::mouseClick(view->tabButton(DatabaseTab::QueryBuilder), Qt::LeftButton);
    // Two visits to this sub-tab built two pages: the first was not reused after the browser page
    // had been showing.
    EXPECT_EQ(made, 2);
    QTest::mouseClick(view->tabButton(DatabaseTab::Management), Qt::LeftButton);
    EXPECT_EQ(view->model().selectedTab(), DatabaseTab::Management);
    QTest::mouseClick(view->refreshButton(), Qt::LeftButton);
    EXPECT_TRUE(view->model().isLoading());
    EXPECT_FALSE(view->model().isLoadingSchema());
}

// Leaving the tab, or the page, while Setup runs lets it run to its end: the same screen comes
// back with the output and the new status, and the database is set up, not left half made.
TEST_F(DatabaseTabTest, LeavingTheTabLetsACommandFinishAndShowsItsOutputOnReturn) {
    site.setProjectTypeRawValue(QStringLiteral("rails"));
    sites::views::SiteTabRegistry registry;
    wireSiteDatabaseArea(registry, services);
    auto host = std::make_unique<sites::views::SiteTabHost>(site, registry, SiteDetailTab::Database);
    host->resize(1100, 760);
    host->show();
    // QPointer turns null when the view is destroyed, so the later checks on it show whether the
    // view is still alive.
    QPointer<SiteDatabaseView> view = qobject_cast<SiteDatabaseView*>(host->currentScreen());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return view->actionButton(QStringLiteral("Setup")) && !view->model().isLoading(); },
                          kRailsBoot));
    QTest::mouseClick(view->actionButton(QStringLiteral("Setup")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->model().isRunning(DatabaseCommand::Setup); }));
    host->select(SiteDetailTab::Overview);
    // A view given to deleteLater would be destroyed by this call. Without it the check below
    // could pass on a view already marked for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->isVisible());
    // Leaving the whole page keeps it too.
    host.reset();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return !view->model().isRunning(DatabaseCommand::Setup); }, kRailsBoot));
    // The model remembers that there is an output to show, while the sheet stays hidden until the
    // view is on screen again.
    EXPECT_TRUE(view->model().showingMigrationOutput());
    EXPECT_FALSE(view->outputSheet() && view->outputSheet()->isVisible()); // waits for the person

    host = std::make_unique<sites::views::SiteTabHost>(site, registry, SiteDetailTab::Database);
    host->show();
    EXPECT_EQ(host->currentScreen(), view.data());
    ASSERT_TRUE(waitUntil([&] { return view->outputSheet() && view->outputSheet()->isVisible(); }));
    EXPECT_FALSE(view->outputSheet()->output().startsWith(QStringLiteral("Setup failed: ")))
        << view->outputSheet()->output().toStdString();
    // The status can be empty, so its presence is part of the wait; the two checks below
    // dereference it.
    ASSERT_TRUE(waitUntil([&] { return !view->model().isLoading() && view->model().migrationStatus(); }, kRailsBoot));
    EXPECT_EQ(view->model().migrationStatus()->downCount, 0);
    EXPECT_GT(view->model().migrationStatus()->upCount, 0);
}

// A multi-database application with its primary database made and the second not yet: the rows
// stay beside the error, Setup first asks, naming the database it would write over, and a press
// on a running command's button stops it only when the person confirms.
TEST_F(DatabaseTabTest, SetupOverAnExistingDatabaseAsksFirstAndARunningCommandStopsOnlyWhenConfirmed) {
    const QString split = app.splitIntoTwoDatabasesWithThePrimaryMigrated();
    ASSERT_TRUE(split.isEmpty()) << split.toStdString();

    auto view = open();
    ASSERT_TRUE(waitUntil([&] { return view->refreshButton()->isEnabled(); }, kRailsBoot));
    const QStringList texts = labelTexts(view->managementState());
    EXPECT_TRUE(texts.contains(QStringLiteral("Needs Setup")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2"))) << texts.join(QLatin1Char('|')).toStdString(); // applied
    EXPECT_TRUE(texts.contains(QStringLiteral("primary (db/development.sqlite3): 2 applied, 0 pending")));
    EXPECT_TRUE(texts.contains(QStringLiteral("animals (db/animals.sqlite3): not created yet")));

    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    QTest::mouseClick(view->actionButton(QStringLiteral("Setup")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return ui::MessageBox::lastTitle() == QStringLiteral("Confirm Database Setup"); }));
    // The question names the primary's file, the one already there; animals has no file yet that
    // could be written over.
    EXPECT_TRUE(ui::MessageBox::lastText().startsWith(QStringLiteral("Database: db/development.sqlite3\n")));
    EXPECT_FALSE(view->model().isRunning(DatabaseCommand::Setup));

    ui::MessageBox::setNextAnswer(QMessageBox::Yes);
    QTest::mouseClick(view->actionButton(QStringLiteral("Setup")), Qt::LeftButton);
    // The second press has to meet a running command; a press before that would count as a new
    // request for Setup.
    ASSERT_TRUE(waitUntil([&] { return view->model().isRunning(DatabaseCommand::Setup); }));
    // The second press of a double click: a question, and the command goes on.
    ui::MessageBox::setNextAnswer(QMessageBox::Cancel);
    QTest::mouseClick(view->actionButton(QStringLiteral("Setup")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([] { return ui::MessageBox::lastTitle() == QStringLiteral("Stop db:setup?"); }));
    ASSERT_TRUE(waitUntil([&] { return view->outputSheet() != nullptr; }, kRailsBoot));
    // The answer was Cancel, so the command went on to its own end and the output carries no word
    // of a stop.
    EXPECT_FALSE(view->outputSheet()->output().contains(QStringLiteral("Cancelled")))
        << view->outputSheet()->output().toStdString();
}

TEST(ManagementSectionsTest, CardsAndButtonsFollowTheStatus) {
    struct Case {
        MigrationStatus status;
        const char* overall;
        bool migrate, rollback, setup;
    };
    // Five applied and none pending leaves nothing to migrate, so Rollback is enabled and Migrate
    // is not. With none applied and three pending it is the other way round. When setup is needed,
    // Setup is the one enabled of these three; Reset is expected to be enabled in each row.
    const Case cases[] = {
        {{5, 0, {}, false}, "Up to Date", false, true, false},
        {{0, 3, {}, false}, "Pending", true, false, false},
        {{0, 0, {}, true}, "Needs Setup", false, false, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> section(makeMigrationStatusSection(c.status, {}, {}, nullptr));
        EXPECT_TRUE(labelTexts(section.get()).contains(QString::fromLatin1(c.overall))) << c.overall;
        std::map<QString, bool> enabled;
        // Keyed by accessible name, because a button's text changes to "Running..." while its
        // command runs.
        for (auto* button : section->findChildren<DatabaseActionButton*>())
            enabled[button->accessibleName()] = button->isEnabled();
        EXPECT_EQ(enabled[QStringLiteral("Migrate")], c.migrate) << c.overall;
        EXPECT_EQ(enabled[QStringLiteral("Rollback")], c.rollback) << c.overall;
        EXPECT_TRUE(enabled[QStringLiteral("Reset")]);
        EXPECT_EQ(enabled[QStringLiteral("Setup")], c.setup) << c.overall;
    }
    // The first of the four flags marks Migrate as running, and Migrate is the first button found.
    std::unique_ptr<QWidget> running(makeMigrationStatusSection({0, 3, {}, false}, {true, false, false, false}, {}, nullptr));
    auto* migrate = running->findChildren<DatabaseActionButton*>().front();
    EXPECT_EQ(migrate->text(), QStringLiteral("Running..."));
    EXPECT_TRUE(migrate->isEnabled()); // a press cancels it

    DatabaseInfo info;
    // With nothing but a port set, there is a card for it and none for the empty host.
    info.port = 5432;
    std::unique_ptr<QWidget> cards(makeDatabaseInfoSection(info, nullptr));
    EXPECT_TRUE(labelTexts(cards.get()).contains(QStringLiteral("Port")));
    EXPECT_TRUE(labelTexts(cards.get()).contains(QStringLiteral("5432")));
    EXPECT_FALSE(labelTexts(cards.get()).contains(QStringLiteral("Host")));
    std::unique_ptr<QWidget> none(makeMigrationsListSection({}, {}, nullptr));
    EXPECT_TRUE(labelTexts(none.get()).contains(QStringLiteral("No migrations found")));
}
