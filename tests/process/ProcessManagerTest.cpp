#include "process/ProcessManager.h"
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "models/SiteRunner.h"
#include "platform/ChildProcess.h"
#include "platform/SystemLog.h"
#include "process/PortManager.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

// A web server that answers every request with its own environment as JSON, ignores SIGTERM when
// asked to, and starts a child that lives as long as it does.
const char* const kServer = R"py(import json, os, signal, subprocess, sys
from http.server import BaseHTTPRequestHandler, HTTPServer
if os.environ.get("IGNORE_TERM"):
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
child = subprocess.Popen(["sleep", "1000"])
class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        body = json.dumps({k: os.environ.get(k, "") for k in ["GREETING", "PATH", "PORT", "TERM", "GEM_HOME"]}).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
server = HTTPServer(("127.0.0.1", int(os.environ["PORT"])), Handler)
print("listening on " + os.environ["PORT"], flush=True)
server.serve_forever()
)py";

// Port 0 lets the system choose a free port. The probe closes on return so that a site's server
// can bind the number; nothing reserves it in the meantime.
int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Tries to listen on the loopback address, so a server still holding the port there makes this
// false.
bool portIsFree(int port) {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

// Running, not merely waiting to be reaped.
bool processExists(qint64 pid) {
    // A process that is gone has no stat file, so a failed open means it does not exist.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain spaces or parentheses, hence the search for the last one. In "42 (sleep) Z 1" the
    // index of ')' plus 2 lands on Z, a zombie, which counts as ended.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// Returns an empty object when nothing listens yet or the answer is not JSON, so callers can poll
// until it is non-empty. The request is HTTP/1.0: the server closes the connection after its
// answer, and that ends the read loop without waiting for the timeout.
QJsonObject httpGetJson(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(3000))
        return {};
    socket.write("GET / HTTP/1.0\r\nHost: localhost\r\n\r\n");
    QByteArray response;
    while (socket.waitForReadyRead(3000))
        response += socket.readAll();
    // The body starts 4 bytes after the start of the blank line that ends the headers.
    return QJsonDocument::fromJson(response.mid(response.indexOf("\r\n\r\n") + 4)).object();
}

// Keeps what the manager asks of the mail settings. The lock covers the two writers; tests read
// the lists directly, once the start or stop they waited for is over.
class RecordingMail : public SiteMailSettings {
public:
    // An arbitrary number that the tests expect to find again as "port" in the settings passed to
    // configureSiteSMTP.
    int smtpPort() const override { return 2626; }
    void configureSiteSMTP(const SiteRef& site, const QVariantMap& settings) override {
        std::lock_guard lock(mutex);
        configured.append({site.name, settings});
    }
    void removeSiteSMTPConfiguration(const SiteRef& site) override {
        std::lock_guard lock(mutex);
        removed.append(site.name);
    }
    std::mutex mutex;
    QList<QPair<QString, QVariantMap>> configured;
    QStringList removed;
};

class RecordingDebug : public DebugSessions {
public:
    // Answers with a session for whatever id is asked about, so stopping a process has one to
    // report. The id is part of the name, which lets a test match the log line to the process: 812
    // gives "session-812".
    std::optional<QString> endSession(qint64 pid) override {
        std::lock_guard lock(mutex);
        asked.append(pid);
        return QStringLiteral("session-") + QString::number(pid);
    }
    std::mutex mutex;
    QList<qint64> asked;
};

// Gives each test its own home, project folder, manager and one Rails site. Members are destroyed
// in reverse order, so the manager goes before the services it was built from, and the site before
// the Ruby environment it points to.
class ProcessManagerTest : public ::testing::Test {
protected:
    test::TempHome home;
    QTemporaryDir project;
    // Tests that look for leaked ports walk this whole range, 3900 to 3949, so their loops must
    // change with it.
    PortManager ports{3900, 3949};
    LogStreamTable streams;
    RecordingMail mail;
    RecordingDebug debug;
    int rehashes = 0;
    // The rehash callback counts its calls and reports success. No record path is given here;
    // tests about the record build their own manager with one.
    std::shared_ptr<ProcessManager> manager = std::make_shared<ProcessManager>(
        ProcessManager::Services{ports, streams, mail, debug, [this]() -> Result<void, QString> {
                                     ++rehashes;
                                     return {};
                                 }});
    RuntimeEnvironment ruby{QStringLiteral("Test Ruby"), RuntimeType::Ruby, QStringLiteral("3.3.0")};
    std::unique_ptr<ProjectSite> site;
    LogCapture log;
    QString installRoot = home.file(QStringLiteral(".velmora"));

    // Taken afresh for each call, so a change made to the site between two starts is seen by the
    // second.
    SiteSnapshot snap(const ProjectSite& s) const { return s.snapshot(installRoot); }

    void SetUp() override {
        site = makeSite(QStringLiteral("Shop"));
        // The runtime's bin folder holds the python3 the Procfile names, so PATH order is visible.
        const QString bin = *ruby.binPath(installRoot);
        // Only python3 is put in the runtime's bin folder, with no ruby, which is why a start logs
        // that this Ruby is not installed and still goes ahead.
        QDir().mkpath(bin);
        QFile::link(QStringLiteral("/usr/bin/python3"), bin + QStringLiteral("/python3"));
        test::writeFile(project.filePath(QStringLiteral("server.py")), kServer);
        // TERM is one the launch must override, while GREETING must come through with its quotes
        // removed.
        test::writeFile(project.filePath(QStringLiteral(".env")),
                        "GREETING=\"hello from dotenv\"\nTERM=dumb\n");
    }

    // Sites made here share the project folder, and with it the Procfile and .env, but each picks
    // its own HTTP port and is a separate object even under the same name.
    std::unique_ptr<ProjectSite> makeSite(const QString& name) {
        auto s = std::make_unique<ProjectSite>(name, project.path());
        s->setHttpPort(freePort());
        s->setProjectTypeRawValue(QStringLiteral("rails"));
        s->addEnvironment(&ruby);
        return s;
    }
    // Call it before start, which looks for the file and fails with ProcfileNotFound when there is
    // none.
    void procfile(const QByteArray& text) {
        test::writeFile(project.filePath(QStringLiteral("Procfile")), text);
    }
    // A running site's groups are in the record while they run, and leave it at stop.
    void expectARunningSiteRecordedUntilItStops(ProcessManager& manager, const QString& record) {
        procfile("web: sleep 1000\n");
        // The ASSERT macros leave only this helper on failure; the calling test carries on after
        // it.
        ASSERT_TRUE(manager.start(snap(*site)).ok());
        const QList<qint64> pids = manager.processIds(site->id());
        ASSERT_EQ(pids.size(), 1);
        // The space after the id matters: without it, id 123 would also match a record that starts
        // with 1234.
        EXPECT_TRUE(test::readFile(record).startsWith(QByteArray(QByteArray::number(pids.first()) + ' ')));
        manager.stop(snap(*site));
        EXPECT_TRUE(test::readFile(record).isEmpty());
    }
};

// Both processes resist SIGTERM: the server ignores it when IGNORE_TERM is set, and the worker's
// shell traps it. Their children inherit that, so the stop passes only if it goes beyond SIGTERM
// and reaches whole groups.
TEST_F(ProcessManagerTest, WebProcessServesOnItsPortWithItsEnvironmentAndStopsClean) {
    procfile("web: IGNORE_TERM=1 python3 server.py\nworker: trap '' TERM; sleep 1000 & sleep 1000\n");
    // Subscribed before the start, so even the first line of output has a subscription waiting for
    // it.
    auto subscription = manager->logStream(*site);
    ASSERT_TRUE(manager->start(snap(*site)).ok());
    const int port = site->httpPort();
    const QList<ProjectProcess> started = manager->processes(site->id());
    ASSERT_EQ(started.size(), 2);
    EXPECT_EQ(started[0].port, port);
    EXPECT_EQ(rehashes, 2);
    // Its Ruby is not installed (the bin folder holds only python3): it starts, and the log says so.
    EXPECT_TRUE(log.containsPart(QStringLiteral("Ruby 3.3.0 of site Shop is not installed (") + *ruby.binPath(installRoot)));

    QJsonObject env;
    // The server needs time to bind its port, so an empty answer means try again. The last answer
    // stays in env for the checks below.
    ASSERT_TRUE(test::waitUntil([&] { return !(env = httpGetJson(port)).isEmpty(); }));
    EXPECT_EQ(env.value(QStringLiteral("GREETING")).toString(), QStringLiteral("hello from dotenv"));
    EXPECT_EQ(env.value(QStringLiteral("PORT")).toString(), QString::number(port));
    EXPECT_EQ(env.value(QStringLiteral("TERM")).toString(), QStringLiteral("xterm-256color"));
    // The colon makes sure the first PATH entry is the bin folder itself and not a longer path
    // beginning the same way.
    EXPECT_TRUE(env.value(QStringLiteral("PATH"))
                    .toString()
                    .startsWith(*ruby.binPath(installRoot) + QLatin1Char(':')));
    EXPECT_EQ(env.value(QStringLiteral("GEM_HOME")).toString(), *ruby.gemHome(installRoot));

    QList<LogEntry> entries;
    // Batches are added up because the line may come in any of them. Once it is found, its process
    // name and level must be right too, or the wait runs out.
    ASSERT_TRUE(test::waitUntil([&] {
        entries += subscription->takeEntries();
        for (const LogEntry& e : entries)
            if (e.message == QStringLiteral("listening on ") + QString::number(port))
                return e.processName == QStringLiteral("web") && e.level == LogLevel::Info;
        return false;
    }));
    EXPECT_TRUE(log.contains(QStringLiteral("[web] listening on ") + QString::number(port)));
    // Two processes were started, but the site's mail is configured once.
    ASSERT_EQ(mail.configured.size(), 1);
    EXPECT_EQ(mail.configured[0].second.value(QStringLiteral("port")).toInt(), 2626);
    EXPECT_EQ(mail.configured[0].second.value(QStringLiteral("host")).toString(),
              QStringLiteral("localhost"));

    // Read while the site runs, since the ids are needed for the checks after the stop.
    const QList<qint64> pids = manager->processIds(site->id());
    ASSERT_EQ(pids.size(), 2);
    manager->stop(snap(*site));
    // There is no waiting here: stop must not return before the port is free and the processes are
    // gone.
    EXPECT_TRUE(portIsFree(port));
    for (qint64 pid : pids) {
        EXPECT_FALSE(processExists(pid));
        // Each started process leads its own group, so its id also names the group. This catches
        // the server's sleep child, which would outlive a stop that ended the leader alone.
        EXPECT_FALSE(processGroupAlive(pid_t(pid))) << "a child of the group survived";
        EXPECT_TRUE(log.contains(QStringLiteral("Ended debug session for session-") + QString::number(pid)));
    }
    EXPECT_FALSE(manager->isRunning(site->id()));
    EXPECT_EQ(mail.removed, QStringList{QStringLiteral("Shop")});
    EXPECT_TRUE(log.contains(QStringLiteral("Stopped processes for site: Shop")));
}

// The third entry has a name but only blanks for a command, so the start fails with two valid
// entries ahead of it. The command is trimmed to nothing, which leaves the error text ending after
// the colon.
TEST_F(ProcessManagerTest, AFailedStartStopsWhatAlreadyRunsAndReleasesItsPorts) {
    procfile("web: sleep 1000\nweb2: sleep 1000\nbroken:   \n");
    const auto started = manager->start(snap(*site));
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().message(), QStringLiteral("Invalid command: "));
    // The whole range is checked because the test does not know which port web2 was given.
    for (int port = 3900; port <= 3949; ++port)
        EXPECT_FALSE(ports.isAllocated(port)) << port;
    EXPECT_FALSE(manager->isRunning(site->id()));
    EXPECT_TRUE(mail.configured.isEmpty());
    for (const QString& line : log.lines())
        if (line.startsWith(QStringLiteral("Started process '"))) {
            // The process id is the last word of the log line. The failed start returned no list
            // of processes, so the log is where the ids come from.
            const qint64 pid = line.section(QLatin1Char(' '), -1).toLongLong();
            EXPECT_FALSE(processExists(pid)) << line.toStdString();
        }
}

// The twin has the same name and folder as the fixture's site and differs in its id. Stopping one
// by anything but the id would take the other down as well.
TEST_F(ProcessManagerTest, SitesAreKeptApartByIdNotName) {
    procfile("worker: sleep 1000\n");
    auto twin = makeSite(QStringLiteral("Shop"));
    ASSERT_TRUE(manager->start(snap(*site)).ok());
    ASSERT_TRUE(manager->start(snap(*twin)).ok());
    const auto twinPids = manager->processIds(twin->id());
    manager->stop(snap(*site));
    ASSERT_EQ(twinPids.size(), 1);
    EXPECT_TRUE(processExists(twinPids[0]));
    EXPECT_TRUE(manager->isRunning(twin->id()));
    manager->stopAll();
    EXPECT_FALSE(manager->isRunning(twin->id()));
    // Polls after stopAll, unlike the checks after stop, which expect the processes to be gone at
    // once.
    EXPECT_TRUE(test::waitUntil([&] { return !processExists(twinPids[0]); }));
}

// With no environment a Procfile start asks for a Rails one, while a chosen script asks for a
// Node.js one even though the site is of type rails.
TEST_F(ProcessManagerTest, ErrorsBeforeAnyLaunch) {
    site->setEnvironments({});
    procfile("web: sleep 1000\n");
    EXPECT_EQ(manager->start(snap(*site)).error().message(),
              QStringLiteral(
                  "Ruby environment 'No suitable environment configured for Rails project' is not active"));
    ProjectProcess script;
    script.name = QStringLiteral("dev");
    script.command = QStringLiteral("sleep 1000");
    EXPECT_EQ(manager->start(snap(*site), script).error().message(),
              QStringLiteral(
                  "Ruby environment 'No suitable environment configured for Node.js project' is not active"));
    // The site still has no environment here, yet the error is about the Procfile: a missing
    // Procfile is reported ahead of a missing environment.
    QFile::remove(project.filePath(QStringLiteral("Procfile")));
    EXPECT_EQ(manager->start(snap(*site)).error().kind, ProcessManagerError::Kind::ProcfileNotFound);
}

// The fallback is npm: for no environment, for a Node.js one without configuration and for a Ruby
// one. Only a Node.js environment configured for Yarn changes the command.
TEST_F(ProcessManagerTest, ScriptCommandFollowsTheEnvironmentsPackageManager) {
    RuntimeEnvironment node(QStringLiteral("Node"), RuntimeType::NodeJs, QStringLiteral("20.1.0"));
    EXPECT_EQ(ProcessManager::scriptRunCommand(QStringLiteral("dev"), nullptr),
              QStringLiteral("npm run dev"));
    EXPECT_EQ(ProcessManager::scriptRunCommand(QStringLiteral("dev"), &node), QStringLiteral("npm run dev"));
    EnvironmentConfiguration configuration;
    configuration.nodejs = NodeConfiguration{PackageManager::Yarn, std::nullopt, std::nullopt, {}};
    node.setConfiguration(configuration);
    EXPECT_EQ(ProcessManager::scriptRunCommand(QStringLiteral("dev"), &node), QStringLiteral("yarn dev"));
    EXPECT_EQ(ProcessManager::scriptRunCommand(QStringLiteral("dev"), &ruby), QStringLiteral("npm run dev"));
}

TEST_F(ProcessManagerTest, AChosenScriptRunsInTheRubyEnvironmentWhenThereIsNoNodeOne) {
    ProjectProcess script;
    script.name = QStringLiteral("web");
    script.command = QStringLiteral("echo \"port=$PORT\"; sleep 1000");
    script.isWebProcess = true;
    site->setProjectTypeRawValue(QStringLiteral("nodejs"));
    auto subscription = manager->logStream(*site);
    ASSERT_TRUE(manager->start(snap(*site), script).ok());
    const QString expected = QStringLiteral("port=") + QString::number(site->httpPort());
    ASSERT_TRUE(test::waitUntil([&] {
        for (const LogEntry& e : subscription->takeEntries())
            if (e.message == expected)
                return true;
        return false;
    }));
    EXPECT_TRUE(log.contains(QStringLiteral("Started Node.js site: Shop with process: web")));
    manager->stop(snap(*site));
}

// The bytes \303 and \251 together are one é in UTF-8. They are written 0.3 seconds apart and must
// come out as one character in one entry, not as two broken ones.
TEST_F(ProcessManagerTest, OutputIsOneEntryPerReadWithSplitCharactersKept) {
    // coreutils printf writes its whole output at once (bash's own may write line by line).
    // The pause splits a character across two reads (should both pieces come in one read, the
    // entry is the same); each later piece waits until the entry before it has arrived.
    procfile("worker: P=/usr/bin/printf; $P '\\303'; sleep 0.3; $P '\\251t\\303\\251\\n'; "
             "while [ ! -e go2 ]; do sleep 0.01; done; $P 'one\\ntwo\\n\\n'; "
             "while [ ! -e go3 ]; do sleep 0.01; done; $P '\\n'; "
             "while [ ! -e go4 ]; do sleep 0.01; done; $P 'oops\\n' >&2; sleep 1000\n");
    auto subscription = manager->logStream(*site);
    ASSERT_TRUE(manager->start(snap(*site)).ok());
    QList<LogEntry> entries;
    ASSERT_TRUE(test::waitUntil([&] {
        entries += subscription->takeEntries();
        // Lets the worker go on one step at a time: after 1 entry this creates go2, after 2 go3
        // and after 3 go4. Without these steps, separate outputs could be taken in one read and
        // merge into one entry.
        if (entries.size() >= 1 && entries.size() <= 3)
            test::writeFile(project.filePath(QStringLiteral("go%1").arg(entries.size() + 1)), "");
        return entries.size() >= 4;
    }));
    manager->stop(snap(*site));
    // Collects what came in after the last poll, so that the exact count below would notice a
    // surplus entry.
    entries += subscription->takeEntries();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].message, QStringLiteral("\u00e9t\u00e9"));
    EXPECT_EQ(entries[1].message, QStringLiteral("one\ntwo")); // one read, one entry
    EXPECT_EQ(entries[2].message, QString());                  // a lone line break still counts
    EXPECT_EQ(entries[3].message, QStringLiteral("oops"));
    EXPECT_EQ(entries[3].level, LogLevel::Error);
    EXPECT_EQ(entries[3].processName, QStringLiteral("worker"));
    // Each read is also a line of the system log, whole, although the reading thread reuses the
    // line's buffer from one read to the next.
    QStringList lines;
    // The prefix has no closing bracket so that it matches both "[worker]" and "[worker ERROR]".
    for (const QString& line : log.lines())
        if (line.startsWith(QStringLiteral("[worker")))
            lines.append(line);
    EXPECT_EQ(lines,
              QStringList({QStringLiteral("[worker] \u00e9t\u00e9"), QStringLiteral("[worker] one\ntwo"),
                           QStringLiteral("[worker] "), QStringLiteral("[worker ERROR] oops")}));
}

// The worker prints one line, waits for the file "go", then prints two more and exits at once, so
// the last output and the exit come close together.
TEST_F(ProcessManagerTest, TheLastLinesOfAShortOutputAreHandedOverWhenTheProcessEnds) {
    procfile("worker: P=/usr/bin/printf; $P 'first\\n'; while [ ! -e go ]; do sleep 0.01; done; "
             "$P 'second\\n'; $P 'last\\n'\n");
    auto subscription = manager->logStream(*site);
    // Far longer than the wait below: what follows the first hand-over comes only with the end.
    subscription->setHandOverInterval(std::chrono::hours(1));
    QStringList received;
    // Reads only when the subscription signals, as polling takeEntries would fetch the lines early
    // and hide a missing hand-over at the end.
    QObject::connect(subscription.get(), &LogSubscription::entriesAvailable, subscription.get(), [&] {
        for (const LogEntry& entry : subscription->takeEntries(100))
            received.append(entry.message);
    });
    ASSERT_TRUE(manager->start(snap(*site)).ok());
    // The first line is handed over without waiting for the interval. Waiting for it here puts the
    // remaining lines inside the hour that follows.
    ASSERT_TRUE(test::waitUntil([&] { return received == QStringList{QStringLiteral("first")}; }));
    test::writeFile(project.filePath(QStringLiteral("go")), "");
    // The exit notice must come after all output. At least three messages are expected: "first",
    // the two lines in one entry or two, and the notice.
    ASSERT_TRUE(test::waitUntil([&] { return received.size() >= 3 && received.last().startsWith(u"Process"); }))
        << received.join(u'|').toStdString();
    // The two lines may come in one read or two.
    EXPECT_EQ(received.mid(0, received.size() - 1).join(u'\n'), QStringLiteral("first\nsecond\nlast"));
    EXPECT_TRUE(received.last().startsWith(QStringLiteral("Process 'worker' exited with code 0")));
}

TEST_F(ProcessManagerTest, AReadThatEmptiesAFullBufferDoesNotHoldUpTheOtherPipe) {
    // Exactly one read buffer's worth on standard output, then a line on standard error while the
    // process keeps running: reading on after the full read must not wait for more output. The
    // read reaches the stream in pieces of at most 32 KB.
    procfile("worker: python3 -c \"import sys, time; sys.stdout.buffer.write(b'x' * 262144); "
             "sys.stdout.flush(); sys.stderr.write('late\\n'); sys.stderr.flush(); time.sleep(1000)\"\n");
    auto subscription = manager->logStream(*site);
    ASSERT_TRUE(manager->start(snap(*site)).ok());
    QList<LogEntry> entries;
    // The result is kept and checked after the stop, so the sleeping process is ended even when
    // the line never arrives.
    const bool arrived = test::waitUntil([&] {
        entries += subscription->takeEntries();
        return std::any_of(entries.cbegin(), entries.cend(),
                           [](const LogEntry& e) { return e.message == QStringLiteral("late"); });
    });
    manager->stop(snap(*site));
    EXPECT_TRUE(arrived);
    QString output;
    for (const LogEntry& entry : entries)
        if (entry.level == LogLevel::Info) {
            // With pieces of at most 32768 characters, the 262144 written need at least 8 entries.
            // Joined in order they must give back the output with nothing lost or added at the
            // seams.
            EXPECT_LE(entry.message.size(), 32768);
            output += entry.message;
        }
    EXPECT_EQ(output, QString(262144, QLatin1Char('x')));
}

// Covers the path through SiteRunner, where the result comes by callback and the site's status
// changes with it. An empty outcome means the callback has not run yet.
TEST_F(ProcessManagerTest, TheSiteRecordStartsAndStopsThroughTheController) {
    procfile("web: python3 server.py\n");
    SiteRunner runner(*manager, std::chrono::milliseconds(10), [this] { return installRoot; });
    std::optional<Result<void, QString>> outcome;
    runner.start(*site, [&](const Result<void, QString>& r) { outcome = r; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok());
    EXPECT_EQ(site->status(), SiteStatus::Running);
    const int port = site->httpPort();
    ASSERT_TRUE(test::waitUntil([&] { return !httpGetJson(port).isEmpty(); }));

    // Without the reset the next wait would end at once on the result of the start.
    outcome.reset();
    runner.stop(*site, [&](const Result<void, QString>& r) { outcome = r; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(site->status(), SiteStatus::Stopped);
    EXPECT_TRUE(portIsFree(port));
}

// The web process runs until the test creates the file "die", then fails as a crashing server does.
const QByteArray kDyingProcfile = "web: echo booting; while [ ! -e die ]; do sleep 0.05; done; echo 'fatal: "
                                  "lost the database' >&2; exit 3\n"
                                  "worker: sleep 1000\n";

// Follows a site from Running to Error when one process fails, then starts it again and stops it
// on request to show that only the first ending is reported.
TEST_F(ProcessManagerTest, AProcessThatDiesMovesItsSiteOutOfRunningWithItsExitCodeAndLastLines) {
    procfile(kDyingProcfile);
    SiteRunner runner(*manager, std::chrono::milliseconds(10), [this] { return installRoot; });
    QSignalSpy exited(&runner, &SiteRunner::siteProcessExited);
    std::optional<Result<void, QString>> outcome;
    runner.start(*site, [&](const Result<void, QString>& r) { outcome = r; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok()) << outcome->error().toStdString();
    ASSERT_EQ(site->status(), SiteStatus::Running);
    const QList<qint64> pids = manager->processIds(site->id());
    ASSERT_EQ(pids.size(), 2);
    // The line must have been read before the process is told to die, because the report below
    // expects it among the last output.
    ASSERT_TRUE(test::waitUntil([&] { return log.contains(QStringLiteral("[web] booting")); }));

    test::writeFile(project.filePath(QStringLiteral("die")), "");
    ASSERT_TRUE(test::waitUntil([&] { return site->status() == SiteStatus::Error; }));
    ASSERT_EQ(exited.size(), 1);
    EXPECT_EQ(exited[0][0].value<ProjectSite*>(), site.get());
    // The reason carries the exit code and the last lines of both standard output and standard
    // error.
    EXPECT_EQ(
        exited[0][1].toString(),
        QStringLiteral("Process 'web' exited with code 3\nLast output:\nbooting\nfatal: lost the database"));
    // The site's other processes went with it, and what it held is given back.
    EXPECT_FALSE(manager->isRunning(site->id()));
    // The worker did nothing wrong, but the failure of the web process has to end it too.
    EXPECT_TRUE(test::waitUntil([&] { return !processExists(pids[1]); }));
    EXPECT_TRUE(portIsFree(site->httpPort()));
    EXPECT_EQ(mail.removed, QStringList{QStringLiteral("Shop")});

    // A stop asked for ends as Stopped and is not reported as a failure.
    QFile::remove(project.filePath(QStringLiteral("die")));
    outcome.reset();
    runner.start(*site, [&](const Result<void, QString>& r) { outcome = r; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_EQ(site->status(), SiteStatus::Running);
    outcome.reset();
    runner.stop(*site, [&](const Result<void, QString>& r) { outcome = r; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    // Delivers events still queued, so that a wrongly sent exit report would be counted below.
    QCoreApplication::processEvents();
    EXPECT_EQ(site->status(), SiteStatus::Stopped);
    EXPECT_EQ(exited.size(), 1);
}

TEST_F(ProcessManagerTest, AProcessThatDiesAtOnceEndsTheStartInErrorWithItsReason) {
    procfile("web: echo 'cannot load such file -- rails' >&2; exit 1\nworker: sleep 1000\n");
    SiteRunner runner(*manager, std::chrono::milliseconds(10), [this] { return installRoot; });
    QSignalSpy exited(&runner, &SiteRunner::siteProcessExited);
    std::optional<Result<void, QString>> outcome;
    runner.start(*site, [&](const Result<void, QString>& r) { outcome = r; });
    // Waits for the status as well as the callback, since a start that succeeded may turn into an
    // error only afterwards.
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value() && site->status() == SiteStatus::Error; }));
    // Ended before the start listed the site, the start fails; ended just after, it is reported.
    const QString reason = outcome->ok() && !exited.isEmpty() ? exited[0][1].toString()
                           : outcome->ok()                    ? QString()
                                                              : outcome->error();
    EXPECT_EQ(reason, QStringLiteral(
                          "Process 'web' exited with code 1\nLast output:\ncannot load such file -- rails"));
    EXPECT_FALSE(manager->isRunning(site->id()));
    for (int port = 3900; port <= 3949; ++port)
        EXPECT_FALSE(ports.isAllocated(port)) << port;
}

} // namespace

// A process that leaves the site's process group and keeps the output pipe open: the group is
// ended at quit, but the pipe never reaches its end while that process lives.
TEST_F(ProcessManagerTest, QuittingWithAProcessThatLeftTheGroupHoldingThePipeReadsNoMore) {
    // setsid gives the inner shell its own session and group, out of reach of a signal to the
    // site's group. The shell writes its id before the first tick. When no one reads the pipe any
    // more, its echo fails or SIGPIPE ends it, so the loop cannot go on.
    procfile("web: setsid sh -c 'echo $$ > orphan.pid; while echo tick; do sleep 0.01; done' & sleep 1000\n");
    // The test owns its streams and manager, apart from the fixture's, so that it can destroy them
    // in a chosen order.
    auto streams = std::make_unique<LogStreamTable>();
    auto owned = std::make_unique<ProcessManager>(ProcessManager::Services{ports, *streams, mail, debug, {}});
    auto subscription = owned->logStream(*site);
    ASSERT_TRUE(owned->start(snap(*site)).ok());
    int ticks = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        // Three entries from the web process prove that the pipe is being read before the manager
        // is destroyed.
        for (const LogEntry& e : subscription->takeEntries())
            ticks += e.processName == QStringLiteral("web") ? 1 : 0;
        return ticks >= 3;
    }));
    qint64 orphan = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        // A file that is missing or still empty converts to 0, which keeps the wait going.
        orphan = test::readFile(project.filePath(QStringLiteral("orphan.pid"))).trimmed().toLongLong();
        return orphan > 0;
    }));
    ASSERT_TRUE(processExists(orphan));

    // The order of the application's quit: the process manager goes before the log streams.
    subscription.reset();
    owned.reset();
    streams.reset();
    // The reading thread has let go of the pipe: the orphan's next write finds no reader and it ends.
    const bool orphanEnded = test::waitUntil([&] { return !processExists(orphan); });
    // If the check fails, the orphan would go on running after the test, so it is ended here by
    // its id.
    if (!orphanEnded)
        ::kill(pid_t(orphan), SIGKILL);
    EXPECT_TRUE(orphanEnded) << "the output pipe is still being read after the manager went";
}

// After a run that was killed, its site processes keep serving; the next launch ends the groups it
// recorded, but only while they are still the ones it started: an id another process has taken
// (here: a recorded start time that does not match) is left alone.
// A launch after a clean quit finds nothing recorded: it leaves the record alone (no file made,
// an empty one not written again), and the first site started still records its group.
TEST_F(ProcessManagerTest, ALaunchWithNothingRecordedWritesNoRecord) {
    // The parent folder does not exist either, so a write at launch would have to create it first.
    const QString missing = home.file(QStringLiteral("var/none/site-processes"));
    {
        ProcessManager launch(ProcessManager::Services{ports, streams, mail, debug, {}, missing});
        EXPECT_FALSE(QFile::exists(missing));
    }
    const QString record = home.file(QStringLiteral("var/site-processes"));
    QDir().mkpath(QFileInfo(record).path());
    QFile empty(record);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    struct stat before {};
    // The inode number identifies the file itself: it stays the same only if the launch did not
    // replace the file.
    ASSERT_EQ(::stat(QFile::encodeName(record).constData(), &before), 0);
    ProcessManager launch(ProcessManager::Services{ports, streams, mail, debug, {}, record});
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(record).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino); // an atomic write would have put a new file in its place
    // The same manager must still write once there is something to record.
    expectARunningSiteRecordedUntilItStops(launch, record);
}

TEST_F(ProcessManagerTest, TheNextLaunchEndsTheProcessGroupsAKilledRunLeftBehind) {
    const QString record = home.file(QStringLiteral("var/site-processes"));
    const auto startGroup = [](QProcess& process) {
        // Runs in the child before sleep starts and makes it the leader of a new group, as site
        // processes are, so its process id is also the group id.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("300")});
        return process.waitForStarted();
    };
    QProcess orphan;
    QProcess stranger;
    ASSERT_TRUE(startGroup(orphan));
    ASSERT_TRUE(startGroup(stranger));
    const qint64 orphanId = orphan.processId();
    // The start time is what tells a recorded process from a later one with the same id, so it
    // must be readable before the entry is made.
    ASSERT_TRUE(test::waitUntil([&] { return processStartTime(pid_t(orphanId)).has_value(); }));
    {
        ProcessGroupRecord earlier(record); // the killed run: it never got to remove its entry
        earlier.add(pid_t(orphanId));
    }
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Written by hand in the record's format: id, start time, boot id. The boot id is the current
    // one, so the start time of 1 is the only thing that does not match the running process.
    file.write(QByteArray::number(stranger.processId()) + " 1 " +
               test::readFile(QStringLiteral("/proc/sys/kernel/random/boot_id")).trimmed() + '\n');
    file.close();

    ProcessManager next(ProcessManager::Services{ports, streams, mail, debug, {}, record});
    // The orphan is a child of this test, so waiting for it also reaps it.
    EXPECT_TRUE(orphan.waitForFinished(10000));
    EXPECT_EQ(orphan.exitStatus(), QProcess::CrashExit); // ended by a signal
    EXPECT_EQ(stranger.state(), QProcess::Running);
    EXPECT_TRUE(log.containsPart(QStringLiteral("Stopping site processes (group %1) left running by an earlier run")
                                     .arg(orphanId)))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    // Both entries are gone, including that of the stranger, which was left running.
    EXPECT_TRUE(test::readFile(record).isEmpty());
    // No one else will end the stranger, so the test does it before the manager is used again.
    stranger.kill();
    stranger.waitForFinished();
    expectARunningSiteRecordedUntilItStops(next, record);
}
