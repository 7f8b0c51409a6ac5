/*
 * Drives the debug screens with simulated keys against real child processes. startDebugger writes
 * the scripts to a temporary folder, starts an interpreter on one of them and registers a session
 * with the child's input descriptor. Typed commands leave through that descriptor, while output
 * comes back through the relay to the manager, the session and then the widgets. As the answers
 * arrive at their own pace, the tests poll with waitUntil instead of checking at once. TearDown
 * stops the child and disconnects the relay before the members are destroyed.
 */
#include "DebugTestSupport.h"

#include "debug/DebugManager.h"
#include "debug/DebugConsoleModel.h"
#include "debug/views/DebugHelpView.h"
#include "debug/views/DebugOverviewView.h"
#include "debug/views/DebugSessionTabs.h"
#include "debug/views/DebugSessionView.h"
#include "platform/ChildProcess.h"
#include "platform/NotificationCenter.h"
#include "process/SiteProcess.h"
#include "support/LogCapture.h"
#include "support/PictureReady.h"
#include "support/TempHome.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>

using namespace velmora;
using namespace velmora::debug;
using namespace velmora::debug::views;

namespace {

// The stand-in debugger runs as a real child with its standard input on a debug pipe, as the
// process manager starts a site for debugging; its output reaches the manager the same way.
class DebugConsoleTest : public ::testing::Test {
protected:
    // Holds both scripts and serves as the child's working directory; it is removed with the
    // fixture.
    QTemporaryDir folder;
    NotificationCenter notifications;
    // Must stay declared after notifications, because members are built in order and the manager
    // is constructed from it.
    DebugManager manager{notifications};
    LogCapture log;
    std::shared_ptr<SiteProcess> child;

    // What the child's reading thread reaches the manager through; cut before the manager goes.
    struct Relay {
        std::mutex mutex;
        DebugSessions* target = nullptr;
        // Zero until the child has been started; output arriving before that is not passed on. It
        // is atomic because the test's thread sets it without taking the mutex.
        std::atomic<qint64> pid{0};
    };
    // Shared with the child's handlers, which keep it alive even if they outlast the fixture.
    std::shared_ptr<Relay> relay = std::make_shared<Relay>();

    // The stand-in debugger by default; Ruby with its own debug gem stopped at a breakpoint when given.
    SessionPtr startDebugger(const QByteArray& rubyScript = {}) {
        // Both files are written each time; the options below decide which one runs, so an empty
        // app.rb does no harm to the Python case.
        test::writeFile(folder.filePath(QStringLiteral("debugger.py")), test::debuggerScript());
        test::writeFile(folder.filePath(QStringLiteral("app.rb")), rubyScript);
        SpawnOptions options{QStringLiteral("/usr/bin/python3"), {folder.filePath(QStringLiteral("debugger.py"))},
                             currentEnvironment(), folder.path(), true, true, true};
        if (!rubyScript.isEmpty())
            options = {QStringLiteral("/usr/bin/ruby"), {folder.filePath(QStringLiteral("app.rb"))},
                       currentEnvironment(), folder.path(), true, true, true};
        // Set before the start, since the handlers may run as soon as the child does. No lock is
        // needed yet because no handler exists.
        relay->target = &manager;
        auto started = SiteProcess::start(
            options, QStringLiteral("web"),
            [relay = relay](SiteProcess::Stream, const char* data, qsizetype size) {
                // Held during the whole call into the manager, so TearDown cannot clear the target
                // while output is being processed.
                std::lock_guard lock(relay->mutex);
                if (relay->target && relay->pid > 0)
                    relay->target->processOutput(relay->pid, data, size);
            },
            [relay = relay] {
                // The child's end is turned into the end of its session here, which is how killing
                // the child makes the session inactive.
                std::lock_guard lock(relay->mutex);
                if (relay->target)
                    relay->target->endSession(relay->pid);
            });
        // A failed start gives a null session, which the tests catch with ASSERT_TRUE before using
        // it.
        if (!started)
            return nullptr;
        child = started.value();
        // From here on output is forwarded, because the handler tests for a pid above zero.
        relay->pid = child->pid();
        // The session is registered under the child's real pid, the same number the relay uses to
        // route output and the end. The input descriptor is taken from the child and handed to the
        // manager, which writes the commands to it.
        return manager.registerSession({QStringLiteral("web"), QStringLiteral("Shop"), child->pid(), folder.path()},
                                       child->takeInputFd());
    }
    // Runs also after a failed assertion, so the child may be missing or already finished. The
    // whole process group is killed, and the wait gives the exit handler its chance to end the
    // session while the manager still exists.
    void TearDown() override {
        if (child && !child->hasFinished()) {
            child->signalGroup(SIGKILL);
            test::waitUntil([&] { return child->hasFinished(); });
        }
        // Waits for a handler that is still inside the manager; afterwards handlers find no target
        // and do nothing.
        std::lock_guard lock(relay->mutex);
        relay->target = nullptr;
    }
};

// What the console shows of the row's response, empty without one.
QString shownResponse(ConsoleTab* console, int row) {
    return console->model()->index(row).data(DebugConsoleModel::ShownResponseRole).toString();
}

QString shownCommand(ConsoleTab* console, int row) {
    return console->model()->index(row).data(DebugConsoleModel::CommandRole).toString();
}

TEST_F(DebugConsoleTest, TypedCommandsReachTheChildAndItsAnswersShowInTheConsole) {
    const SessionPtr session = startDebugger();
    ASSERT_TRUE(session);
    // The list of active sessions is polled, as the session need not be in it when registerSession
    // returns.
    ASSERT_TRUE(test::waitUntil([&] { return manager.activeSessions().size() == 1; }));
    DebugSessionView view(manager, session);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // As a person does: the first command once the debugger stopped, each next one after the
    // answer to the one before.
    ASSERT_TRUE(test::waitUntil([&] { return session->currentContext() == QStringLiteral("ready at app.rb:12\n"); }));
    // The script strips and capitalises each line, so "  ls  " comes back as "=> LS".
    const QList<std::pair<QString, QString>> exchange{{QStringLiteral("whereami"), QStringLiteral("=> WHEREAMI")},
                                                      {QStringLiteral("  ls  "), QStringLiteral("=> LS")}};
    for (int i = 0; i < exchange.size(); ++i) {
        QTest::keyClicks(view.commandField(), exchange[i].first);
        QTest::keyClick(view.commandField(), Qt::Key_Return);
        EXPECT_TRUE(view.commandField()->text().isEmpty());
        // The row count alone would be met before the answer arrives, so the row's text is awaited
        // as well. Without this wait the next command could be sent early and the answers could
        // land on the wrong rows.
        ASSERT_TRUE(test::waitUntil([&] {
            return view.console()->model()->rowCount() == i + 1 &&
                   shownResponse(view.console(), i).contains(exchange[i].second);
        })) << i;
    }
    EXPECT_EQ(shownCommand(view.console(), 0), QStringLiteral("whereami"));
    // The script prints a newline after the answer, but the shown text leaves it out.
    EXPECT_EQ(shownResponse(view.console(), 0), QStringLiteral("=> WHEREAMI"));
    // The spaces typed around the command are gone from the history too.
    EXPECT_EQ(shownCommand(view.console(), 1), QStringLiteral("ls"));
    EXPECT_TRUE(log.contains(QStringLiteral("Debug command sent: ls")));
    EXPECT_TRUE(log.contains(QStringLiteral("Sent debug command to web: whereami")));

    // Killing the child ends the session; the screen stays on it, inactive.
    child->signalGroup(SIGKILL);
    // The signal only starts the chain: the child dies, the exit handler ends the session, and
    // then it leaves the active list.
    ASSERT_TRUE(test::waitUntil([&] { return manager.activeSessions().isEmpty(); }));
    EXPECT_FALSE(session->isActive());
    // An ended session has no pipe left under its pid, which is what the command typed below runs
    // into.
    EXPECT_EQ(manager.pipe(session->pid()), nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return view.stateText() == QStringLiteral("Inactive"); }));

    // A command sent now finds no pipe: only logged.
    QTest::keyClicks(view.commandField(), QStringLiteral("next"));
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(log.containsPart(QStringLiteral("Cannot find input pipe for debug session")));
    // Lets queued work run first, so that a wrongly recorded command would show up in the count.
    // The history stays at the two commands that were really sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(session->commandHistory().size(), 2);
}

// Ruby's own debugger: the Variables and Stack tabs stay hidden until its answers to
// `info locals` and `bt` fill them, each read from what the session's output gives.
TEST_F(DebugConsoleTest, TheDebugGemsAnswersFillTheVariablesAndStackTabs) {
    // The line order matters: binding.break is the fifth line, which the check of the top frame
    // relies on, and the call passes 7 as order_id.
    const SessionPtr session = startDebugger("require \"debug\"\n"
                                             "def checkout(order_id)\n"
                                             "  total = 42\n"
                                             "  name = \"Ada\"\n"
                                             "  binding.break\n"
                                             "  total\n"
                                             "end\n"
                                             "checkout(7)\n");
    ASSERT_TRUE(session);
    DebugSessionView view(manager, session);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTabWidget* tabs = view.tabs();
    // Tabs 1 and 2 are Variables and Stack; they are hidden while the session has nothing for
    // them.
    EXPECT_FALSE(tabs->isTabVisible(1));
    EXPECT_FALSE(tabs->isTabVisible(2));
    // The debugger's report of where it stopped becomes the context, so the method's name in it
    // shows that commands can be typed now. Ruby is given up to 30 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return session->currentContext().contains(QStringLiteral("checkout")); },
                                std::chrono::seconds(30)));

    QTest::keyClicks(view.commandField(), QStringLiteral("info locals"));
    QTest::keyClick(view.commandField(), Qt::Key_Return);
    // Four entries are expected at least: %self, order_id, total and name.
    ASSERT_TRUE(test::waitUntil([&] { return session->variables().size() >= 4; }, std::chrono::seconds(30)));
    EXPECT_TRUE(tabs->isTabVisible(1));
    QStringList names;
    // Joins each variable as name=value:type, so one string comparison covers all three parts, for
    // example total=42:Integer.
    for (const DebugVariable& variable : session->variables())
        names.append(variable.name + QLatin1Char('=') + variable.value + QLatin1Char(':') + variable.type);
    EXPECT_TRUE(names.contains(QStringLiteral("order_id=7:Integer"))) << names.join(u' ').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("total=42:Integer")));
    EXPECT_TRUE(names.contains(QStringLiteral("name=\"Ada\":String")));
    tabs->setCurrentIndex(1);
    // The list is looked up inside the tab's page by type, as the view offers no accessor used
    // here for it.
    auto* variables = tabs->widget(1)->findChild<QListView*>();
    ASSERT_TRUE(variables);
    // The tab must list just as many rows as the session has variables.
    EXPECT_EQ(variables->model()->rowCount(), session->variables().size());

    QTest::keyClicks(view.commandField(), QStringLiteral("bt"));
    QTest::keyClick(view.commandField(), Qt::Key_Return);
    // The stack has at least the checkout method and the main program that called it.
    ASSERT_TRUE(test::waitUntil([&] { return session->stackTrace().size() >= 2; }, std::chrono::seconds(30)));
    EXPECT_TRUE(tabs->isTabVisible(2));
    const DebugStackFrame top = session->stackTrace().first();
    // Compared by its start, because the arguments follow the method name in the same text.
    EXPECT_TRUE(top.method.startsWith(QStringLiteral("Object#checkout"))) << top.method.toStdString();
    EXPECT_EQ(top.file, folder.filePath(QStringLiteral("app.rb")));
    EXPECT_EQ(top.line, 5);

    // "c" lets the script continue past the breakpoint, and with no other stop it runs to its end,
    // so the child finishes without being killed.
    QTest::keyClicks(view.commandField(), QStringLiteral("c"));
    QTest::keyClick(view.commandField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return child->hasFinished(); }, std::chrono::seconds(30)));
}

// The Debug screen at its real size: the child's session is listed and selected, and a command
// typed in its console reaches the child. With VELMORA_SCREENSHOT_DIR set, the screen and the
// help sheet are saved there as PNG files.
TEST_F(DebugConsoleTest, TheDebugScreenListsTheChildAndItsConsoleReachesIt) {
    // Made before the child starts, so it is already there when the new session is announced.
    DebugOverviewView screen(manager, notifications);
    screen.resize(1100, 700);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    const SessionPtr session = startDebugger();
    ASSERT_TRUE(session);
    ASSERT_TRUE(test::waitUntil([&] { return screen.sessionList()->model()->rowCount() == 1; }));
    ASSERT_EQ(screen.selectedSession(), session); // the new session was announced
    // Any context will do: it means the script has printed its greeting and is reading its input.
    ASSERT_TRUE(test::waitUntil([&] { return !session->currentContext().isEmpty(); }));
    DebugSessionView* detail = screen.sessionView();
    QTest::keyClicks(detail->commandField(), QStringLiteral("whereami"));
    QTest::keyClick(detail->commandField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] {
        return detail->console()->model()->rowCount() == 1 &&
               shownResponse(detail->console(), 0) == QStringLiteral("=> WHEREAMI");
    }));
    // The checks proper end here when the variable is not set; what follows makes the pictures.
    // This local name hides the fixture's temporary folder for the rest of the test.
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::keyClicks(detail->commandField(), QStringLiteral("local_variables"));
    QTest::keyClick(detail->commandField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return detail->console()->model()->rowCount() == 2; }));
    ASSERT_TRUE(test::readyForPicture(screen));
    screen.grab().save(folder + QStringLiteral("/debug-screen.png"));
    // A long answer with text beyond ASCII, a copy notice on it, and a command still waiting.
    session->addCommand(QStringLiteral("backtrace"));
    // Lets the added command become the latest entry before the trace is appended as its answer.
    QCoreApplication::processEvents();
    QString trace;
    // Eighty numbered lines, more than one screen shows, with accented letters and an arrow among
    // them.
    for (int i = 0; i < 80; ++i)
        trace += QStringLiteral("#%1 app/models/caf\u00e9.rb:%1:in `total' \u2192 \u00fcber\n").arg(i);
    session->appendOutput(trace);
    session->addCommand(QStringLiteral("continue"));
    QCoreApplication::processEvents();
    ConsoleTab* console = detail->console();
    // Row 2 is the backtrace: whereami and local_variables came before it, and continue follows as
    // row 3.
    console->list()->setCurrentIndex(console->model()->index(2));
    console->copyToClipboard(2, QStringLiteral("backtrace"));
    ASSERT_TRUE(test::readyForPicture(screen));
    screen.grab().save(folder + QStringLiteral("/debug-console.png"));
    console->list()->scrollTo(console->model()->index(2), QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(test::readyForPicture(screen));
    screen.grab().save(folder + QStringLiteral("/debug-console-top.png"));
    // Tab 3 is the Context page.
    detail->tabs()->setCurrentIndex(3);
    ASSERT_TRUE(test::readyForPicture(screen));
    screen.grab().save(folder + QStringLiteral("/debug-context.png"));
    screen.showHelp();
    auto* help = screen.findChild<views::DebugHelpView*>();
    ASSERT_TRUE(help);
    ASSERT_TRUE(test::readyForPicture(*help));
    help->grab().save(folder + QStringLiteral("/debug-help.png"));
    help->close();
    // The screen keeps showing the session it had selected although the list is now empty. A
    // second screen, made afterwards, has no such selection, so the two last pictures show
    // different states.
    manager.endSession(session);
    ASSERT_TRUE(test::waitUntil([&] { return screen.showsEmptyList(); }));
    screen.resize(1100, 700);
    DebugOverviewView fresh(manager, notifications);
    fresh.resize(1100, 700);
    fresh.show();
    ASSERT_TRUE(test::readyForPicture(fresh));
    fresh.grab().save(folder + QStringLiteral("/debug-empty.png"));
    screen.grab().save(folder + QStringLiteral("/debug-ended.png"));
}

} // namespace
