/*
 * Drives the Rake task screen through its own widgets and checks what the user would see. Each
 * test builds a ProjectSite and a view on the fixture's services, shows it and waits for the
 * listing to leave its loading state, because tasks and rows exist only after that. Runs are then
 * followed through runningTasks(), which empties when a run ends, and taskOutput(), which holds
 * the text by full task name. The first test lists a fixture application; the others put a shell
 * script in place of bundle, where the third argument is -T for the listing or the name of the
 * task to run.
 */
#include "RailsViewSupport.h"

#include "models/ProjectSite.h"
#include "rails/views/ListingModel.h"
#include "rails/views/SiteRakeTasksView.h"
#include "rails/views/TaskSheets.h"
#include "sites/views/SiteTabHost.h"
#include "ui/SearchBar.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace velmora;
using namespace velmora::rails;
using namespace velmora::rails::views;
using velmora::test::waitUntil;

namespace {

class RakeTab : public test::RailsViewFixture {
protected:
    // Compares with column 1, which shows the name without its namespace: "greet[name]" finds the
    // task shop:greet[name]. A name that is not listed leaves the current row as it was.
    void pick(SiteRakeTasksView& view, const QString& name) {
        for (int row = 0; row < view.model()->rowCount(); ++row)
            if (view.model()->index(row, 1).data().toString() == name)
                view.table()->setCurrentIndex(view.model()->index(row, 0));
    }
    QPushButton* button(QWidget& parent, const QString& text) {
        for (auto* b : parent.findChildren<QPushButton*>())
            if (b->text() == text)
                return b;
        return nullptr;
    }
};

} // namespace

TEST_F(RakeTab, TheApplicationsTasksAreListedAndATaskRunsWithItsArguments) {
    test::RailsFixtureApp app;
    ProjectSite site(QStringLiteral("shop"), app.path());
    SiteRakeTasksView view(site, services());
    // Fatal mode aborts the test program as soon as the model breaks the item model contract.
    // Declared after the view, the tester is destroyed before the model it watches.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.show();
    // ASSERT, not EXPECT: the checks below read rows that are there only once the listing has
    // arrived.
    ASSERT_TRUE(
        waitUntil([&] { return view.state() == RailsTabFrame::State::Content; }, std::chrono::seconds(30)));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("shop Tasks"));
    // The kind filter starts at "App".
    EXPECT_EQ(view.typePicker()->currentText(), QStringLiteral("App"));
    // shop:import and shop:greet; "report" has no namespace and no application word: a system task.
    EXPECT_EQ(view.model()->rowCount(), 2);
    EXPECT_EQ(view.namespaces().first(), QStringLiteral("All Namespaces"));
    EXPECT_TRUE(view.namespaces().contains(QStringLiteral("shop")));

    pick(view, QStringLiteral("greet[name]"));
    // The label follows the current task: one with arguments asks for them first and gets the
    // dots, one without shows plain "Run", as with "bye" further down.
    EXPECT_EQ(view.runButton()->text(), QStringLiteral("Run..."));
    QTest::mouseClick(view.runButton(), Qt::LeftButton);
    TaskArgumentsPrompt* prompt = view.argumentsPrompt();
    ASSERT_TRUE(prompt);
    ASSERT_EQ(prompt->fields().size(), 1);
    // The prompt opens on its field; a value set by assistive technology counts, and Return runs.
    EXPECT_EQ(prompt->focusWidget(), prompt->fields()[0]);
    // Sets the text through the accessibility interface, so no key event is sent for it. The value
    // holds a comma and a shell substitution: the name ends at the comma, and the expected output
    // shows nothing of the rest.
    QAccessible::queryAccessibleInterface(prompt->fields()[0])->setText(QAccessible::Value,
                                                                        QStringLiteral("Ada, $(id)"));
    QTest::keyClick(prompt->fields()[0], Qt::Key_Return);
    // Read straight after the key press without waiting, so the task must be entered as running,
    // and the button locked, before the key handler returns.
    EXPECT_TRUE(view.runningTasks().contains(QStringLiteral("shop:greet[name]")));
    EXPECT_EQ(view.runButton()->text(), QStringLiteral("Running..."));
    EXPECT_FALSE(view.runButton()->isEnabled());
    // The task's name leaving the set marks the end of the run. The sheet is read right after, so
    // it has to exist by then.
    ASSERT_TRUE(waitUntil([&] { return view.runningTasks().isEmpty(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(view.outputSheet());
    EXPECT_EQ(view.outputSheet()->taskName(), QStringLiteral("shop:greet[name]"));
    // Rake splits its own argument list at the comma: "Ada" is the name.
    EXPECT_EQ(view.outputSheet()->output(), QStringLiteral("Hello, Ada!\n"));

    view.typePicker()->setCurrentIndex(0);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the test sends the signal itself.
    emit view.typePicker()->activated(0);
    // A lower bound, since the number of tasks that come with the framework is not this test's
    // concern.
    EXPECT_GT(view.model()->rowCount(), 20);
    emit view.namespacePicker()->textActivated(QStringLiteral("db"));
    // Typed in capitals while the names are in small letters, so the search must ignore case. It
    // narrows the rows already limited to the db namespace.
    QTest::keyClicks(view.searchBar()->field(), QStringLiteral("MIGRATE"));
    // Also keeps the loop below from passing on an empty table.
    EXPECT_GE(view.model()->rowCount(), 2);
    for (int row = 0; row < view.model()->rowCount(); ++row)
        EXPECT_TRUE(view.model()->index(row, 1).data().toString().contains(QStringLiteral("migrate")));
}

TEST_F(RakeTab, FailedAndCancelledRunsShowTheirTextAndAnOptionLikeNameIsRefused) {
    // Task "fail" exits with 2 and prints nothing. Any other task becomes a sleep through exec,
    // which keeps the shell's process id, so ending the started process ends the sleep too.
    stubBundle(QStringLiteral("if [ \"$3\" = -T ]; then printf 'rake fail # Fails\\nrake slow # Sleeps\\n'; "
                              "elif [ \"$3\" = fail ]; then exit 2; else exec sleep 30; fi\n"));
    ProjectSite site(QStringLiteral("shop"), project());
    SiteRakeTasksView view(site, services());
    view.show();
    // Waits for the end of loading and not for Content, which would never come while the first
    // filter hides both rows.
    ASSERT_TRUE(waitUntil([&] { return view.state() != RailsTabFrame::State::Loading; }));
    // Both tasks are system tasks by name: the "App" filter shows none.
    EXPECT_EQ(view.state(), RailsTabFrame::State::NoMatch);
    // Only the signal is sent; the picker's own index is not moved. The two rows expected next
    // depend on the index that the signal carries.
    emit view.typePicker()->activated(2);
    ASSERT_EQ(view.model()->rowCount(), 2);

    view.runTask(view.tasks()[0], {});
    ASSERT_TRUE(waitUntil([&] { return view.taskOutput().contains(QStringLiteral("fail")); }));
    // The command gave no text of its own, so a fixed message stands in for the output.
    EXPECT_EQ(view.taskOutput().value(QStringLiteral("fail")), QStringLiteral("Error: Task failed"));

    view.runTask(view.tasks()[1], {});
    // Checked without a wait: the button has to appear within the runTask call.
    ASSERT_TRUE(view.cancelButton()->isVisible());
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    // A cancelled run gets an entry too, with the reason in place of the output, so waiting for
    // the key works for every way a run can end here.
    ASSERT_TRUE(waitUntil([&] { return view.taskOutput().contains(QStringLiteral("slow")); }));
    EXPECT_EQ(view.taskOutput().value(QStringLiteral("slow")),
              QStringLiteral("Error: The command was cancelled."));

    // Made by hand because the stub lists no such task. As a command argument, a name that starts
    // with dashes would be read as an option and not as a task.
    const RakeTask option =
        RakeTask::make(QStringLiteral("--version"), QStringLiteral("--version"), std::nullopt, {});
    view.runTask(option, {});
    // The refusal arrives by the same path as a finished run. Had the command been started, the
    // stub would have gone into its 30 second sleep.
    ASSERT_TRUE(waitUntil([&] { return view.taskOutput().contains(QStringLiteral("--version")); }));
    EXPECT_TRUE(
        view.taskOutput().value(QStringLiteral("--version")).contains(QStringLiteral("it is not run")));
}

// Run on the current row: the run's refresh replaces the rows, so the run takes its task's name
// and command from a copy, not from the row (a read of the replaced row is what the sanitized
// build reports).
TEST_F(RakeTab, ARunFromTheCurrentRowRunsThatRowsTask) {
    // The script prints the name it was given, so the output proves which task ran: a run of the
    // other row would give "ran hello".
    stubBundle(QStringLiteral("if [ \"$3\" = -T ]; then printf 'rake hello # Greets\\nrake bye # Leaves\\n'; "
                              "else printf 'ran %s\\n' \"$3\"; fi\n"));
    ProjectSite site(QStringLiteral("shop"), project());
    SiteRakeTasksView view(site, services());
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.state() != RailsTabFrame::State::Loading; }));
    emit view.typePicker()->activated(0);
    ASSERT_EQ(view.model()->rowCount(), 2);

    pick(view, QStringLiteral("bye"));
    EXPECT_EQ(view.runButton()->text(), QStringLiteral("Run"));
    QTest::mouseClick(view.runButton(), Qt::LeftButton);
    EXPECT_EQ(view.runningTasks(), QSet<QString>{QStringLiteral("bye")});
    ASSERT_TRUE(waitUntil([&] { return view.runningTasks().isEmpty(); }));
    EXPECT_EQ(view.taskOutput().keys(), QList<QString>{QStringLiteral("bye")});
    EXPECT_EQ(view.taskOutput().value(QStringLiteral("bye")), QStringLiteral("ran bye\n"));
}

// Leaving the tab, and then the page, while a task runs lets it run to its end: the same screen
// comes back with the task's output in its sheet.
TEST_F(RakeTab, LeavingTheTabLetsARunningTaskFinishAndShowsItsOutputOnReturn) {
    // The task loops until this file exists, so the test decides when it ends and does not depend
    // on timing. Nothing creates the file before the tab and the page are gone.
    const QString go = project() + QStringLiteral("/go");
    stubBundle(QStringLiteral("if [ \"$3\" = -T ]; then printf 'rake slow # Waits\\n'; "
                              "else while [ ! -e '%1' ]; do sleep 0.05; done; echo finished slowly; fi\n")
                   .arg(go));
    ProjectSite site(QStringLiteral("shop"), project());
    site.setProjectTypeRawValue(QStringLiteral("rails"));
    sites::views::SiteTabRegistry tabs;
    // The host gets its screen from this factory, which makes a new view on each call. The pointer
    // comparison at the end therefore shows that the second host did not take a fresh one.
    tabs.add(SiteDetailTab::RakeTasks, [this](ProjectSite& s, QWidget* parent) -> QWidget* {
        return new SiteRakeTasksView(s, services(), parent);
    });
    auto host = std::make_unique<sites::views::SiteTabHost>(site, tabs, SiteDetailTab::RakeTasks);
    host->show();
    // A QPointer turns null when the widget is deleted, which is how the checks after host.reset()
    // can tell whether the screen outlived its page.
    QPointer<SiteRakeTasksView> view = qobject_cast<SiteRakeTasksView*>(host->currentScreen());
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return view->state() != RailsTabFrame::State::Loading; }));
    ASSERT_FALSE(view->tasks().empty());
    view->runTask(view->tasks()[0], {});
    host->select(SiteDetailTab::Overview);
    host.reset(); // and the page
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->isVisible());
    test::writeFile(go, "");
    // Tests the pointer again on each pass, since the view could be deleted while events are
    // processed.
    ASSERT_TRUE(waitUntil([&] { return view && view->taskOutput().contains(QStringLiteral("slow")); }));
    EXPECT_TRUE(view->taskOutput().value(QStringLiteral("slow")).contains(QStringLiteral("finished slowly")));
    EXPECT_FALSE(view->outputSheet() && view->outputSheet()->isVisible()); // waits for the person

    host = std::make_unique<sites::views::SiteTabHost>(site, tabs, SiteDetailTab::RakeTasks);
    host->show();
    // The same object and not an equal one: the finished output lives in the view, so a new screen
    // would have nothing to show.
    EXPECT_EQ(host->currentScreen(), view.data());
    ASSERT_TRUE(waitUntil([&] { return view->outputSheet() && view->outputSheet()->isVisible(); }));
}
