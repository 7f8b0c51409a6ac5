// A server is stopped and reaped however it ends: also one whose first thread has already gone, so
// that /proc shows its leader as a zombie while the process still runs and shuts down.
#include "support/TempHome.h"
#include "platform/ChildProcess.h"
#include "serving/ServerProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/wait.h>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::serving;

namespace {

// The state letter of the process's first thread.
QByteArray leaderState(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1);
}

// Gone for good: neither running nor left as a zombie of this process.
bool reaped(qint64 pid) {
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Started, and its main thread has ended while another thread serves on.
qint64 startLingering(ServerProcess& server) {
    const auto started = server.start(QStringLiteral(VELMORA_LINGERING_EXIT_HELPER), {});
    if (!started) {
        ADD_FAILURE() << started.error().toStdString();
        return -1;
    }
    const qint64 pid = started.value();
    EXPECT_TRUE(test::waitUntil([&] { return server.recentOutput().contains(QStringLiteral("ready")); }));
    EXPECT_TRUE(test::waitUntil([&] { return leaderState(pid) == "Z"; }));
    return pid;
}

// Whatever the test leaves is ended and reaped here.
void endForGood(qint64 pid) {
    if (pid > 0 && !reaped(pid)) {
        ::kill(pid_t(pid), SIGKILL);
        ::waitpid(pid_t(pid), nullptr, 0);
    }
}

TEST(ServerProcessTest, AServerWhoseFirstThreadEndedStillCountsAsRunning) {
    ServerProcess server;
    const qint64 pid = startLingering(server);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(processGroupAlive(pid_t(pid)));
    EXPECT_TRUE(server.isRunning());
    endForGood(pid);
}

// The two ways the application ends Caddy: a stop (the last site stopped), and the destruction
// of its services at quit, which waits for the end. Either way the process is signalled, ends
// after its shutdown, and is reaped rather than left a zombie.
TEST(ServerProcessTest, AServerWhoseFirstThreadEndedIsStoppedAndReaped) {
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "stopped");
        auto server = std::make_unique<ServerProcess>();
        const qint64 pid = startLingering(*server);
        ASSERT_GT(pid, 0);
        if (destroyed) {
            server.reset();
            EXPECT_TRUE(reaped(pid)) << "the destroyed server left its process " << leaderState(pid).constData();
        } else {
            bool ended = false;
            QObject::connect(server.get(), &ServerProcess::ended, [&] { ended = true; });
            server->stop(std::chrono::seconds(30));
            EXPECT_TRUE(test::waitUntil([&] { return ended; }, std::chrono::seconds(30)));
            EXPECT_FALSE(server->isRunning());
            EXPECT_TRUE(reaped(pid));
        }
        endForGood(pid);
    }
}

} // namespace
