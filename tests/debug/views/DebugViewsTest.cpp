/*
 * Checks the debug widgets and models in the test's own process. Each session writes to a pipe
 * whose read end the fixture keeps, so a test can read exactly what a command sent, and it plays
 * the debugger by calling appendOutput. Changes to a session reach the models through the event
 * loop, which is why many checks wait or call processEvents first. The manager announces new
 * sessions through the notification centre, and the overview screen reacts by selecting them.
 */
#include "DebugTestSupport.h"

#include "debug/DebugManager.h"
#include "debug/DebugSessionListModel.h"
#include "debug/DebugConsoleModel.h"
#include "debug/views/DebugConsoleDelegate.h"
#include "debug/views/DebugHelpView.h"
#include "debug/views/DebugOverviewView.h"
#include "debug/views/DebugSessionTabs.h"
#include "debug/views/DebugSessionView.h"
#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace velmora;
using namespace velmora::debug;
using views::ConsoleTab;
using views::DebugConsoleDelegate;
using views::DebugOverviewView;
using views::DebugSessionView;

namespace {

// Shared ground for the tests: the notification centre is declared before the manager that is
// built from it, and live() supplies sessions that look running without a child behind them.
class DebugViewsTest : public ::testing::Test {
protected:
    NotificationCenter notifications;
    DebugManager manager{notifications};
    LogCapture log;
    // Read ends in the order of the live() calls, so first() belongs to the first session of a
    // test.
    QList<int> readers;

    // Closes the read ends only; the write ends were handed to the manager. This body runs before
    // the members are destroyed.
    ~DebugViewsTest() override {
        for (int fd : readers)
            ::close(fd);
    }
    // Registers a session on a fresh pipe and returns once the manager lists it as active. The
    // result of the wait is not reported, so a session that never became active shows up in the
    // test's later checks.
    SessionPtr live(const QString& name, qint32 pid) {
        const auto [read, write] = test::makePipe();
        readers.append(read);
        SessionPtr session =
            manager.registerSession({name, QStringLiteral("Shop"), pid, QStringLiteral("/srv/shop")}, write);
        test::waitUntil([&] { return manager.activeSessions().contains(session); });
        return session;
    }
    // Finds a button by its exact text, skipping those hidden within root, since several pages can
    // hold the same text. Returns null when none matches.
    QPushButton* button(QWidget* root, const QString& text) {
        for (QPushButton* candidate : root->findChildren<QPushButton*>())
            if (candidate->text() == text && candidate->isVisibleTo(root))
                return candidate;
        return nullptr;
    }
};

TEST_F(DebugViewsTest, TheCommandBarSendsOnlyTrimmedTextAndTheQuickMenuOnlyFillsTheField) {
    const SessionPtr session = live(QStringLiteral("web"), 501);
    DebugSessionView view(manager, session);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.tabs()->count(), 4);
    EXPECT_EQ(view.tabs()->tabText(0), QStringLiteral("Console"));
    EXPECT_EQ(view.tabs()->tabText(3), QStringLiteral("Context"));

    // Blanks alone count as no command: the button stays disabled, and Return neither sends nor
    // clears the field.
    QTest::keyClicks(view.commandField(), QStringLiteral("   "));
    EXPECT_FALSE(view.sendButton()->isEnabled());
    QTest::keyClick(view.commandField(), Qt::Key_Return);
    EXPECT_EQ(view.commandField()->text(), QStringLiteral("   "));
    EXPECT_FALSE(log.containsPart(QStringLiteral("Debug command sent")));

    // The blanks are still in the field, so it is emptied before the next text is typed.
    view.commandField()->clear();
    QTest::keyClicks(view.commandField(), QStringLiteral("  next  "));
    ASSERT_TRUE(view.sendButton()->isEnabled());
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(log.contains(QStringLiteral("Debug command sent: next")));
    EXPECT_TRUE(view.commandField()->text().isEmpty());
    // Focus returns to the field after a click on the button, so the next command can be typed at
    // once.
    EXPECT_TRUE(view.commandField()->hasFocus());
    // The pipe gets the trimmed text with one newline, since the debugger reads line by line.
    EXPECT_EQ(test::readAvailable(readers.first()), QByteArray("next\n"));
    ASSERT_TRUE(test::waitUntil([&] { return view.console()->model()->rowCount() == 1; }));

    QMenu* quick = view.quickMenuButton()->menu();
    QStringList titles;
    for (QAction* action : quick->actions())
        titles << action->text();
    EXPECT_EQ(titles, DebugSessionView::quickCommands());
    QTest::keyClicks(view.commandField(), QStringLiteral("whatever"));
    // The sixth quick command is "ls"; choosing it replaces "whatever" instead of adding to it.
    quick->actions()[5]->trigger();
    EXPECT_EQ(view.commandField()->text(), QStringLiteral("ls"));
    // Nothing may arrive, so the whole wait is spent here; 100 ms replaces the default of two
    // seconds.
    EXPECT_EQ(test::readAvailable(readers.first(), 100), QByteArray());

    // Ending is visible at once, both in the session and in the view's state text, without
    // waiting.
    QTest::mouseClick(button(&view, QStringLiteral("End Session")), Qt::LeftButton);
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(view.stateText(), QStringLiteral("Inactive"));
}

// The names of the buttons an entry shows, and a click on one of them as a person makes it.
QStringList shownButtons(ConsoleTab& console, int row) {
    const QModelIndex index = console.model()->index(row);
    QStringList names;
    // The delegate works out the buttons from the row's rectangle on screen, so the list has to be
    // shown and laid out before this is called.
    for (const auto& [target, spot] : console.delegate()->targets(console.list()->visualRect(index), index))
        names << DebugConsoleDelegate::targetName(target);
    return names;
}

// The current entry's buttons are real controls over the spots; the others are drawn.
void clickButton(ConsoleTab& console, int row, const QString& name) {
    const QModelIndex index = console.model()->index(row);
    QCoreApplication::processEvents(); // the current entry's controls find their places
    // A name the entry does not offer leads to no click at all; the caller's next check then
    // fails.
    for (const auto& [target, spot] : console.delegate()->targets(console.list()->visualRect(index), index)) {
        if (DebugConsoleDelegate::targetName(target) != name)
            continue;
        // The spot is tested for a real control first, because a click sent to the viewport would
        // not reach a widget lying on top of it.
        if (QWidget* control = console.list()->viewport()->childAt(spot.center()))
            QTest::mouseClick(control, Qt::LeftButton);
        else
            QTest::mouseClick(console.list()->viewport(), Qt::LeftButton, {}, spot.center());
    }
}

TEST_F(DebugViewsTest, AConsoleEntryOffersWhatItsResponseAllows) {
    const SessionPtr session = live(QStringLiteral("web"), 701);
    ConsoleTab console(session);
    // Watches the model for the rest of the test and aborts on the first broken rule, such as a
    // wrong row signal.
    QAbstractItemModelTester tester(console.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    console.resize(700, 400);
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    session->addCommand(QStringLiteral("ls"));
    ASSERT_TRUE(test::waitUntil([&] { return console.model()->rowCount() == 1; }));
    EXPECT_EQ(console.model()->index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Command ls"));
    // Without an answer there is nothing else to copy, so the menu and the drawn buttons offer the
    // command alone.
    EXPECT_EQ(console.contextMenuEntries(0), QStringList{QStringLiteral("Copy Command")});
    EXPECT_EQ(shownButtons(console, 0), QStringList{QStringLiteral("Copy command")});
    clickButton(console, 0, QStringLiteral("Copy command"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ls"));
    EXPECT_TRUE(console.isCopyAlertShown(0));
    // The notice after a copy brings its own OK button, placed after the others.
    EXPECT_EQ(shownButtons(console, 0).last(), QStringLiteral("OK"));
    clickButton(console, 0, QStringLiteral("OK"));
    EXPECT_FALSE(console.isCopyAlertShown(0));

    // The answer goes to the latest command and the entry offers more right away, with no wait in
    // between.
    session->appendOutput(QStringLiteral("foo"));
    EXPECT_EQ(console.contextMenuEntries(0).size(), 4);
    EXPECT_EQ(shownButtons(console, 0), (QStringList{QStringLiteral("Copy command"), QStringLiteral("Copy response"),
                                                     QStringLiteral("Copy command and response")}));
    clickButton(console, 0, QStringLiteral("Copy command and response"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ls\n\nfoo"));
    EXPECT_TRUE(console.isCopyAlertShown(0));
    // Without anyone pressing OK, the notice goes by itself.
    EXPECT_TRUE(test::waitUntil([&] { return !console.isCopyAlertShown(0); }, std::chrono::seconds(3)));

    // By keyboard: the copy keys and the menu key act on the current entry.
    console.list()->setFocus();
    console.list()->setCurrentIndex(console.model()->index(0));
    // With Shift the copy key takes the response alone, here "foo".
    QTest::keyClick(console.list(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("foo"));
    // The current entry's buttons are controls with their names and press actions.
    QCoreApplication::processEvents();
    // Asked for by name after the events ran, because the controls are placed on the current entry
    // only then.
    QAbstractButton* copyCommand = console.entryButton(QStringLiteral("Copy command"));
    ASSERT_TRUE(copyCommand);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(copyCommand);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Copy command"));
    // Presses the button the way assistive software does, without mouse or keys; the clipboard
    // shows that it had the same effect as a click.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ls"));
    EXPECT_TRUE(console.entryButton(QStringLiteral("OK")));
    QTest::mouseClick(console.entryButton(QStringLiteral("OK")), Qt::LeftButton);
    EXPECT_FALSE(console.isCopyAlertShown(0));
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(10, 10)); // as the system turns the menu key
    // Sent straight to the list. The menu must open without blocking, or this call would not
    // return and the wait below would never start.
    QApplication::sendEvent(console.list(), &menuKey);
    QMenu* menu = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    QStringList titles;
    // Separators are left out, because contextMenuEntries gives titles alone.
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            titles << action->text();
    EXPECT_EQ(titles, console.contextMenuEntries(0));
    menu->actions()[2]->trigger(); // "Copy Both"
    // The menu's entry puts the prompt sign before the command, unlike the "Copy command and
    // response" button, which gave "ls" without it.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\u276F ls\n\nfoo"));
    menu->close();
}

// An empty answer is an answer: the entry offers the response's buttons.
TEST_F(DebugViewsTest, AnEmptyResponseShowsTheResponseRow) {
    // A plain item model is enough, since the delegate decides from the roles of the row. No
    // response text is set, so the answered flag alone has to bring up the response's buttons.
    QStandardItemModel rows;
    auto* item = new QStandardItem(QStringLiteral("ls"));
    item->setData(true, DebugConsoleModel::AnsweredRole);
    item->setData(1, DebugConsoleModel::ShownLinesRole);
    rows.appendRow(item);
    DebugConsoleDelegate delegate;
    // Three buttons: command, response and both. Once the flag is taken back, the command's button
    // is the one left.
    EXPECT_EQ(delegate.targets(QRect(0, 0, 600, 80), rows.index(0, 0)).size(), 3);
    item->setData(false, DebugConsoleModel::AnsweredRole);
    EXPECT_EQ(delegate.targets(QRect(0, 0, 600, 80), rows.index(0, 0)).size(), 1);
}

// A long answer arriving in many pieces is shown a frame at a time, and only its end is kept for
// showing.
TEST_F(DebugViewsTest, AStreamingResponseIsShownCoalescedAndBounded) {
    const SessionPtr session = live(QStringLiteral("web"), 702);
    DebugConsoleModel model(session);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    session->addCommand(QStringLiteral("dump"));
    ASSERT_TRUE(test::waitUntil([&] { return model.rowCount() == 1; }));
    // Created after the row exists, so the counts below start at zero and cover the output only.
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // The loop never returns to the event loop, so the delayed second update cannot come before
    // the first count is checked.
    for (int i = 0; i < 2000; ++i)
        session->appendOutput(QStringLiteral("line %1\n").arg(i));
    EXPECT_EQ(changes.count(), 1); // the first piece at once, the rest at the next frame
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() == 2; }));
    const QString shown = model.index(0).data(DebugConsoleModel::ShownResponseRole).toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("\u2026line 1941\n"))) << shown.left(40).toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("line 1999")));
    // 58 newlines separate the 59 lines, hence the one added here.
    EXPECT_EQ(model.index(0).data(DebugConsoleModel::ShownLinesRole).toInt(), shown.count(QLatin1Char('\n')) + 1);
    // Each piece has six fixed characters, newline included, plus its digits: 2000 * 6 + 10 + 180
    // + 2700 + 4000 = 18890.
    EXPECT_EQ(model.command(0).response->size(), 18890); // the record keeps all of it for copies
}

TEST_F(DebugViewsTest, TheOverviewListsLiveSessionsAndKeepsAnEndedSelectionOnScreen) {
    // Not shown anywhere: it follows the same manager as the screen, so the tester can check its
    // signals while sessions come and go.
    DebugSessionListModel model(manager);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    DebugOverviewView overview(manager, notifications);
    overview.resize(1000, 650);
    overview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overview));
    EXPECT_TRUE(overview.showsEmptyList());
    EXPECT_TRUE(button(&overview, QStringLiteral("Show Debug Help")));

    const SessionPtr web = live(QStringLiteral("web"), 601);
    const SessionPtr worker = live(QStringLiteral("worker"), 602);
    EXPECT_FALSE(overview.showsEmptyList());
    QListView* list = overview.sessionList();
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("worker"));
    EXPECT_EQ(list->model()->index(1, 0).data(DebugSessionListModel::PidRole).toInt(), 602);
    // No text for zero commands, and no separate form for one.
    EXPECT_EQ(DebugSessionListModel::commandCountText(0), QString());
    EXPECT_EQ(DebugSessionListModel::commandCountText(1), QStringLiteral("1 commands"));

    // Each new session was announced, and the screen selected it.
    EXPECT_EQ(overview.selectedSession(), worker);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(overview.selectedSession(), web);
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(overview.selectedSession(), worker);
    ASSERT_TRUE(overview.sessionView());
    EXPECT_EQ(overview.sessionView()->session(), worker);

    overview.copyPidAt(1);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("602"));
    overview.endSessionAt(1);
    ASSERT_TRUE(test::waitUntil([&] { return list->model()->rowCount() == 1; }));
    // The row disappears but the selection does not, so the person can still read the ended
    // session, now marked inactive.
    EXPECT_EQ(overview.selectedSession(), worker);
    EXPECT_EQ(overview.sessionView()->stateText(), QStringLiteral("Inactive"));

    // The breakpoint notification selects the session it carries; anything else changes nothing.
    QTest::keyClick(list, Qt::Key_Escape);
    // The session travels as a plain QObject pointer inside the variant.
    notifications.post(debugBreakpointHitNotification(), QVariant::fromValue<QObject*>(web.get()));
    EXPECT_EQ(overview.selectedSession(), web);
    // A QObject that is no session, and then no object at all: both must leave web selected.
    notifications.post(debugBreakpointHitNotification(), QVariant::fromValue<QObject*>(&manager));
    notifications.post(debugBreakpointHitNotification());
    EXPECT_EQ(overview.selectedSession(), web);
}

// "Start for Debugging" announces the new session and the main window then makes the Debug screen:
// the screen made after the announcement selects the session, once.
TEST_F(DebugViewsTest, AScreenMadeAfterTheAnnouncementSelectsTheNewSession) {
    bool switched = false;
    // Stands for the main window: it only records that the announcement was made before any screen
    // existed.
    notifications.addObserver(debugBreakpointHitNotification(), &manager, [&switched](const Notification&) {
        switched = true; // the main window switches to the Debug tab here
    });
    const SessionPtr web = live(QStringLiteral("web"), 611);
    EXPECT_TRUE(switched);
    {
        // The inner scope destroys this screen before the next one is made, so the second starts
        // from nothing but what the manager still holds.
        DebugOverviewView overview(manager, notifications);
        EXPECT_EQ(overview.selectedSession(), web);
        ASSERT_TRUE(overview.sessionView());
        EXPECT_EQ(overview.sessionView()->session(), web);
    }
    // The announcement was used up by the first screen; web is still active, yet it is not
    // selected again.
    DebugOverviewView later(manager, notifications); // a visit afterwards: the person chooses
    EXPECT_FALSE(later.selectedSession());
    const SessionPtr ended = live(QStringLiteral("worker"), 612);
    manager.endSession(ended);
    ASSERT_TRUE(test::waitUntil([&] { return !manager.activeSessions().contains(ended); }));
    // A session that ended after its announcement must not be selected by a screen made later.
    DebugOverviewView afterEnd(manager, notifications);
    EXPECT_FALSE(afterEnd.selectedSession());
}

TEST_F(DebugViewsTest, TheHelpSheetKeepsItsSizeAndDoneClosesIt) {
    DebugOverviewView overview(manager, notifications);
    overview.show();
    QTest::mouseClick(button(&overview, QStringLiteral("Show Debug Help")), Qt::LeftButton);
    // The sheet is found as a child of the overview, so it has to be created with the overview as
    // its parent.
    auto* sheet = overview.findChild<views::DebugHelpView*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->size(), QSize(600, 500));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Debug Help"));
    // Becomes null when the sheet is destroyed, which shows that Done deletes it and does not
    // merely hide it. The deletion may come through the event loop, hence the wait.
    QPointer<views::DebugHelpView> guard(sheet);
    QTest::mouseClick(button(sheet, QStringLiteral("Done")), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return guard.isNull(); }));
}

} // namespace
