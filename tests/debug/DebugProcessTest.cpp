/*
 * Starts a site through the real process manager and follows its process into a debug session and
 * out again. A start marked for debugging gives the process a pipe as standard input, and the
 * debugger then lists a session for it, sends it commands and collects its output. The session
 * ends when the process dies or the site is stopped. Sessions come and go asynchronously, so the
 * tests wait for the list to change.
 */
#include "DebugTestSupport.h"

#include "debug/DebugManager.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "platform/NotificationCenter.h"
#include "process/PortManager.h"
#include "process/ProcessManager.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace velmora;
using namespace velmora::debug;

namespace {

int freePort() {
    QTcpServer probe;
    // Port 0 lets the system pick an unused port; the probe gives it up when the function returns,
    // so the site can take it.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A site started for debugging through the real process manager: its process reads the
// debugger's commands on its standard input.
class DebugProcessTest : public ::testing::Test {
protected:
    test::TempHome home;
    QTemporaryDir project;
    PortManager ports{3950, 3969};
    LogStreamTable streams;
    NoMailSettings mail;
    NotificationCenter notifications;
    DebugManager debugger{notifications};
    // Held by pointer so that TearDown() can end it ahead of the other members, whose references
    // it works with.
    std::unique_ptr<ProcessManager> processes =
        std::make_unique<ProcessManager>(ProcessManager::Services{ports, streams, mail, debugger, {}});
    RuntimeEnvironment ruby{QStringLiteral("Test Ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0")};
    std::unique_ptr<ProjectSite> site;
    LogCapture log;
    QString installRoot = home.file(QStringLiteral(".velmora"));

    void SetUp() override {
        const QString bin = *ruby.binPath(installRoot);
        QDir().mkpath(bin);
        // The Procfile names python3 without a path, so the runtime's bin folder gets a link to
        // the system's interpreter.
        QFile::link(QStringLiteral("/usr/bin/python3"), bin + QStringLiteral("/python3"));
        test::writeFile(project.filePath(QStringLiteral("debugger.py")), test::debuggerScript());
        test::writeFile(project.filePath(QStringLiteral("Procfile")), "web: python3 debugger.py\n");
        site = std::make_unique<ProjectSite>(QStringLiteral("Shop"), project.path());
        site->setHttpPort(freePort());
        site->setProjectTypeRawValue(QStringLiteral("rails"));
        site->addEnvironment(&ruby);
    }
    // `site` is declared later and would be destroyed before the process manager, so the manager
    // is ended here while the site and the project folder still exist.
    void TearDown() override { processes.reset(); }
};

TEST_F(DebugProcessTest, ASiteStartedForDebuggingBecomesASessionThatAnswersAndEndsWithItsProcess) {
    // The mark has to be set before the start, because standard input is fixed when the process is
    // made. Taking it back after the start does not affect the session.
    debugger.setDebugInput(site->id(), true);
    ASSERT_TRUE(processes->start(site->snapshot(installRoot)).ok());
    debugger.setDebugInput(site->id(), false);
    const QList<qint64> pids = processes->processIds(site->id());
    // The Procfile has one line, hence one process and one session.
    ASSERT_EQ(pids.size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return debugger.activeSessions().size() == 1; }));
    const SessionPtr session = debugger.activeSessions().first();
    EXPECT_EQ(session->pid(), pids.first());
    EXPECT_EQ(session->processName(), QStringLiteral("web"));
    EXPECT_EQ(session->siteName(), QStringLiteral("Shop"));
    EXPECT_EQ(session->projectPath(), project.path());
    ASSERT_TRUE(test::waitUntil([&] { return session->currentContext().contains(QStringLiteral("ready at app.rb:12")); }));

    debugger.sendCommand(QStringLiteral("whereami"), session);
    ASSERT_TRUE(test::waitUntil([&] {
        const auto& history = session->commandHistory();
        // The answer can arrive in several reads and is missing at first, so the test waits until
        // the expected part is there.
        return !history.isEmpty() && history.last().response.value_or(QString()).contains(QStringLiteral("=> WHEREAMI"));
    }));

    // The process dies: its site's run ends, and so does the session.
    ::kill(pid_t(pids.first()), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return debugger.activeSessions().isEmpty(); }));
    EXPECT_FALSE(session->isActive());
    EXPECT_FALSE(debugger.isDebugging());
    EXPECT_EQ(debugger.session(qint32(pids.first())), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("Ended debug session for web")));
}

TEST_F(DebugProcessTest, OnlyAMarkedStartGivesItsProcessesAnInputPipe) {
    // sleep never reads its input and runs on, so the tests can look at its descriptors while it
    // lives.
    test::writeFile(project.filePath(QStringLiteral("Procfile")), "web: sleep 1000\n");
    auto standardInput = [&] {
        const QList<qint64> pids = processes->processIds(site->id());
        // On Linux this link names what the process has as standard input. Without exactly one
        // process the result is empty and matches neither check below.
        return pids.size() == 1 ? QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(pids.first())) : QString();
    };
    ASSERT_TRUE(processes->start(site->snapshot(installRoot)).ok());
    EXPECT_EQ(standardInput(), QStringLiteral("/dev/null"));
    // Lets queued events run first, so that a session on its way would be seen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(debugger.activeSessions().isEmpty());
    processes->stop(site->snapshot(installRoot));

    // Same site and same Procfile as before; the mark is the only difference between the two
    // starts.
    debugger.setDebugInput(site->id(), true);
    ASSERT_TRUE(processes->start(site->snapshot(installRoot)).ok());
    // Linux names a pipe as "pipe:" and a number that changes, so only the first part is compared.
    EXPECT_TRUE(standardInput().contains(QStringLiteral("pipe:"))) << standardInput().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return debugger.activeSessions().size() == 1; }));
    // A stop of the site ends its sessions.
    processes->stop(site->snapshot(installRoot));
    ASSERT_TRUE(test::waitUntil([&] { return debugger.activeSessions().isEmpty(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("Ended debug session for web")));
}

} // namespace
