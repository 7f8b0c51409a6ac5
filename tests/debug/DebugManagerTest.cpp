/*
 * Checks the debug manager with real pipes but no debugged process: the test holds the read end
 * and plays the process by reading commands and feeding output in. A registered session is listed
 * and announced, commands go out through its pipe and enter its history, and output goes to the
 * context or to the last command. List and history updates arrive through the event loop, so tests
 * settle or wait before they read them, while ending a session closes its pipe at once.
 */
#include "DebugTestSupport.h"

#include "debug/DebugManager.h"
#include "platform/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace velmora;
using namespace velmora::debug;

namespace {

class DebugManagerTest : public ::testing::Test {
protected:
    NotificationCenter notifications;
    // Holds on to `notifications`, so it is declared after it and destroyed before it.
    DebugManager manager{notifications};
    LogCapture log;
    QList<std::pair<int, int>> pipes;

    ~DebugManagerTest() override {
        // Only the read ends are closed here. Each write end is handed to a DebugPipe, which
        // closes it; closing it again could hit a descriptor number already in use elsewhere.
        for (auto [read, write] : pipes)
            ::close(read);
    }

    // A live session whose input pipe the test reads at `readFd`.
    SessionPtr live(const QString& name, qint32 pid, int* readFd = nullptr) {
        const auto [read, write] = test::makePipe();
        pipes.append({read, write});
        if (readFd)
            *readFd = read;
        return manager.registerSession({name, QStringLiteral("Shop"), pid, QStringLiteral("/srv/shop")}, write);
    }
    // The second pass picks up events that handlers of the first one have queued.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(DebugManagerTest, SessionsAreListedInOrderAndEndingOneLeavesTheOthers) {
    EXPECT_FALSE(manager.isDebugging());
    EXPECT_EQ(manager.session(4242), nullptr);
    QList<QObject*> announced;
    // Observing starts before the first session is registered, so that each announcement is
    // caught, in order.
    notifications.addObserver(debugBreakpointHitNotification(), &manager,
                              [&](const Notification& n) { announced.append(n.object.value<QObject*>()); });
    const SessionPtr web = live(QStringLiteral("web"), 101);
    const SessionPtr worker = live(QStringLiteral("worker"), 102);
    const SessionPtr css = live(QStringLiteral("css"), 103);
    settle();
    ASSERT_EQ(manager.activeSessions(), (QList<SessionPtr>{web, worker, css}));
    EXPECT_TRUE(manager.isDebugging());
    EXPECT_EQ(announced, (QList<QObject*>{web.get(), worker.get(), css.get()}));
    EXPECT_EQ(manager.session(102), worker);

    // Keeps the pipe alive past the end of the session, which lets go of its own reference, so its
    // closed state can still be asked for.
    const std::shared_ptr<DebugPipe> pipe = worker->inputPipe();
    manager.endSession(worker);
    // At once: the pipe is closed, the session inactive and out of both tables.
    EXPECT_TRUE(pipe->isClosed());
    EXPECT_FALSE(worker->isActive());
    EXPECT_EQ(worker->inputPipe(), nullptr);
    EXPECT_EQ(manager.session(102), nullptr);
    EXPECT_EQ(manager.pipe(102), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Ended debug session for worker")));
    settle();
    EXPECT_EQ(manager.activeSessions(), (QList<SessionPtr>{web, css}));
    EXPECT_TRUE(manager.isDebugging());

    manager.endSession(worker); // twice: harmless, logged again
    manager.endSession(web);
    manager.endSession(css);
    settle();
    EXPECT_TRUE(manager.activeSessions().isEmpty());
    EXPECT_FALSE(manager.isDebugging());
    EXPECT_EQ(log.lines().count(QStringLiteral("Ended debug session for worker")), 2);
}

TEST_F(DebugManagerTest, ACommandIsWrittenWithALineFeedAndEntersTheHistoryOnlyOnceWritten) {
    int reader = -1;
    const SessionPtr session = live(QStringLiteral("web"), 201, &reader);
    settle();
    manager.sendCommand(QStringLiteral("next"), session);
    // An empty command is still sent, as a line feed on its own, and counts as a history entry.
    manager.sendCommand(QString(), session);
    EXPECT_EQ(test::readAvailable(reader), QByteArray("next\n\n"));
    ASSERT_TRUE(test::waitUntil([&] { return session->commandHistory().size() == 2; }));
    const DebugCommand& first = session->commandHistory().first();
    EXPECT_EQ(first.command, QStringLiteral("next"));
    // The response stays unset, not empty, until output arrives after the command.
    EXPECT_FALSE(first.response.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("Sent debug command to web: next")));

    // A process id without a pipe: logged, nothing recorded.
    manager.removePipe(201);
    manager.sendCommand(QStringLiteral("step"), session);
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot find input pipe for debug session ") +
                             session->id().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(" (PID: 201)")));
    settle();
    EXPECT_EQ(session->commandHistory().size(), 2);
}

TEST_F(DebugManagerTest, ABrokenPipeEndsTheSessionAndTheApplicationLivesOn) {
    int reader = -1;
    const SessionPtr session = live(QStringLiteral("web"), 301, &reader);
    settle();
    ::close(reader); // the debugged process is gone
    // The read end is already closed, so the destructor must not close that number a second time.
    pipes.clear();
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the whole process.
    // That the test goes on at all is part of what it checks.
    manager.sendCommand(QStringLiteral("continue"), session);
    ASSERT_TRUE(test::waitUntil([&] { return !session->isActive(); }));
    const QString id = session->id().toString(QUuid::WithoutBraces).toUpper();
    EXPECT_TRUE(log.containsPart(QStringLiteral("Failed to send debug command to web: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Broken pipe detected for session ") + id +
                             QStringLiteral(", ending debug session")));
    settle();
    EXPECT_TRUE(manager.activeSessions().isEmpty());
    EXPECT_EQ(manager.pipe(301), nullptr);
    // The write failed, so the command never entered the history.
    EXPECT_TRUE(session->commandHistory().isEmpty());
}

TEST_F(DebugManagerTest, OutputBeforeTheFirstCommandIsTheContextAndAfterItTheResponse) {
    int reader = -1;
    const SessionPtr session = live(QStringLiteral("web"), 401, &reader);
    settle();
    // The character takes three bytes, sent as one and then two. The first must be held back until
    // the others come, or the context would show replacement characters.
    const QByteArray arrow = "\xe2\x86\x92"; // "→", split between two reads
    manager.processOutput(401, "at app.rb:12 ", 13);
    manager.processOutput(401, arrow.constData(), 1);
    manager.processOutput(401, arrow.constData() + 1, 2);
    ASSERT_TRUE(test::waitUntil([&] { return session->currentContext().endsWith(QStringLiteral("\u2192")); }));
    EXPECT_EQ(session->currentContext(), QStringLiteral("at app.rb:12 \u2192"));

    manager.sendCommand(QStringLiteral("ls"), session);
    // Output is taken as a response only once there is a command to attach it to, so the entry
    // must exist before the output is fed in.
    ASSERT_TRUE(test::waitUntil([&] { return session->commandHistory().size() == 1; }));
    manager.processOutput(401, "a b c\n", 6);
    ASSERT_TRUE(test::waitUntil([&] { return session->commandHistory().first().response.has_value(); }));
    EXPECT_EQ(*session->commandHistory().first().response, QStringLiteral("a b c\n"));
    // The context stays as it was before the first command.
    EXPECT_EQ(session->currentContext(), QStringLiteral("at app.rb:12 \u2192"));
}

TEST_F(DebugManagerTest, AFullPipeNeverHoldsTheCloseAndAClosedPipeRefusesWrites) {
    const auto [read, write] = test::makePipe();
    pipes.append({read, write});
    auto pipe = std::make_shared<DebugPipe>(write);
    // Nobody reads: the write fills the pipe and waits until the close ends it.
    std::atomic<bool> done{false};
    // Set by the writer thread and read only after join(), so it needs no lock.
    Result<void, PipeWriteError> outcome;
    std::thread writer([&] {
        // 4 MiB is far more than a pipe holds by default, so the write cannot finish without a
        // reader.
        outcome = pipe->write(QByteArray(4 * 1024 * 1024, 'x'));
        done = true;
    });
    // Still waiting after 200 ms shows that the write is blocked, and so that the close below
    // meets a write in progress.
    ASSERT_FALSE(test::waitUntil([&] { return done.load(); }, std::chrono::milliseconds(200)));
    EXPECT_FALSE(pipe->close().has_value());
    EXPECT_FALSE(pipe->close().has_value()); // idempotent
    writer.join();
    ASSERT_FALSE(outcome.ok());
    // The blocked write ends with the error of a closed descriptor instead of hanging, and later
    // writes are refused as well.
    EXPECT_EQ(outcome.error().code, EBADF);
    EXPECT_FALSE(pipe->write("next\n").ok());

    // A full pipe also lets go once its writer's owner is cancelled.
    const auto [read2, write2] = test::makePipe();
    pipes.append({read2, write2});
    DebugPipe full(write2);
    // The flag is set before the call, so the write gives up with ECANCELED and is never counted
    // as begun.
    std::atomic<bool> cancelled{true};
    const auto given = full.write(QByteArray(4 * 1024 * 1024, 'x'), &cancelled);
    ASSERT_FALSE(given.ok());
    EXPECT_EQ(given.error().code, ECANCELED);
    EXPECT_EQ(full.writesBegun(), 0u);
}

} // namespace
