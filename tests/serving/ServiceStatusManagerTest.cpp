/*
 * Checks the records that ServiceStatusManager keeps for Caddy, dnsmasq, the SMTP server and the
 * hosts file, using real Caddy and dnsmasq processes, a fake SMTP server and files under a
 * temporary home. The fixture builds the parts first and the board last; the board measures them
 * while it is built, so records can be read at once. Tests then perform actions, refresh, or
 * change a part directly, and read the records again. Some results are there when the call returns
 * and others need the event loop, hence the waits. The last test compares the hosts line count
 * with a plain reference count.
 */
#include "serving/ServiceStatusManager.h"
#include "FakeSmtp.h"
#include "ServingTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "serving/CaddyManager.h"
#include "serving/DNSMasqManager.h"
#include "serving/HostsFileManager.h"
#include "support/LogCapture.h"

#include <QFileInfo>
#include <QTest>

#include <QProcess>

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>

using namespace velmora;
using namespace velmora::serving;

namespace {

// Members are built in the order they are declared, and each leans on earlier ones: the paths lie
// inside the home, the runner is made from the paths, and the hosts manager from both. Moving a
// declaration can therefore hand a constructor something that does not exist yet.
class ServiceBoardTest : public ::testing::Test {
protected:
    ServiceBoardTest()
        : paths(test::servingPaths(home))
        , runner(test::sandboxedRunner(paths), home.executor())
        , hosts(paths.system.hostsFile, runner) {
        // Three of these lines name a .test domain: one is a comment, one uses a space and one a
        // tab. That is where the count of 3 in the tests comes from. The file has to be written
        // before the board is made, because the first count is taken then.
        test::writeFile(paths.system.hostsFile,
                        "127.0.0.1 localhost\n# a.test\n127.0.0.1 b.test\n127.0.0.1\tc.test\n");
        caddy = std::make_unique<CaddyManager>(paths, ServingSettings{}, executor, hosts);
        dnsmasq = std::make_unique<DnsmasqProcess>(paths);
        // The last argument stands in for opening a file on the desktop: it records the path, so a
        // test can check what would have been opened.
        board = std::make_unique<ServiceStatusManager>(
            ServiceStatusManager::Services{*caddy, smtp, *dnsmasq, executor, runner,
                                           [this](const QString& path) { opened.append(path); }},
            paths, ServingSettings{});
    }
    // The board goes first because it works with the Caddy manager and the other parts; those left
    // over follow in reverse order of declaration.
    ~ServiceBoardTest() override {
        board.reset();
        caddy.reset();
    }

    // The reference points into the board's current records, which a refresh or an action
    // replaces. Call this again after either one instead of keeping the result.
    const ServiceStatus& service(const QString& id) {
        for (const ServiceStatus& s : board->services())
            if (s.id == id)
                return s;
        // An unknown id ends the test with an exception, which the test framework reports as a
        // failure, since there is no record to refer to.
        throw std::runtime_error("no such service");
    }
    // The titles keep the order of the record's actions, so comparing them with a list checks the
    // order as well as which ones are enabled.
    QStringList enabledActions(const QString& id) {
        QStringList titles;
        for (const ServiceAction& a : service(id).actions)
            if (a.isEnabled)
                titles.append(a.title);
        return titles;
    }
    // Runs an action the way a button would, then turns the event loop until the board reports
    // completion. The action is looked up by id whether or not it is enabled. A failed assertion
    // in here leaves this helper but not the test that called it.
    void perform(const QString& serviceId, const QString& actionId) {
        bool done = false;
        std::optional<ServiceAction> action; // a copy: performing replaces the board's records
        for (const ServiceAction& a : service(serviceId).actions)
            if (a.id == actionId)
                action = a;
        ASSERT_TRUE(action.has_value()) << actionId.toStdString();
        board->performAction(*action, serviceId, [&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }, std::chrono::seconds(20)));
    }

    test::TempHome home;
    ServingPaths paths;
    PrivilegedRunner runner;
    HostsFileManager hosts;
    ProcessCommandExecutor executor;
    test::FakeSmtp smtp;
    QStringList opened;
    std::unique_ptr<CaddyManager> caddy;
    std::unique_ptr<DnsmasqProcess> dnsmasq;
    std::unique_ptr<ServiceStatusManager> board;
};

} // namespace

TEST_F(ServiceBoardTest, FourServicesMeasuredInOrder) {
    QStringList ids;
    for (const ServiceStatus& s : board->services())
        ids.append(s.id);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("caddy"), QStringLiteral("dnsmasq"),
                                QStringLiteral("smtp_capture"), QStringLiteral("hosts_file")}));
    EXPECT_EQ(service(QStringLiteral("caddy")).status, ServiceState::Stopped);
    EXPECT_EQ(enabledActions(QStringLiteral("caddy")),
              (QStringList{QStringLiteral("Start"), QStringLiteral("View Config")}));
    EXPECT_EQ(service(QStringLiteral("caddy")).details.value(QStringLiteral("Config Path")), paths.caddyfile);
    // The distribution's dnsmasq counts as installed, as Caddy's does.
    EXPECT_EQ(enabledActions(QStringLiteral("dnsmasq")),
              (QStringList{QStringLiteral("Start"), QStringLiteral("Configure Resolver")}));
    EXPECT_EQ(service(QStringLiteral("dnsmasq")).details.value(QStringLiteral("Installed")),
              QStringLiteral("Yes"));
    // Two of the four are enabled here; the record also carries the actions that do not apply at
    // the moment.
    EXPECT_EQ(service(QStringLiteral("dnsmasq")).actions.size(), 4);
    EXPECT_EQ(service(QStringLiteral("smtp_capture")).port, 2525);
    EXPECT_EQ(service(QStringLiteral("hosts_file")).details.value(QStringLiteral("Managed Domains")),
              QStringLiteral("3"));
    EXPECT_EQ(service(QStringLiteral("hosts_file")).status, ServiceState::Running);

    // Records compare by id alone.
    ServiceStatus changed = service(QStringLiteral("caddy"));
    changed.status = ServiceState::Error;
    EXPECT_EQ(changed, service(QStringLiteral("caddy")));
    // Equality ignores the status, so the hash has to ignore it too, or equal records would land
    // in different places in a hash table.
    EXPECT_EQ(qHash(changed), qHash(service(QStringLiteral("caddy"))));
}

TEST_F(ServiceBoardTest, ChangingOneStateTouchesOnlyThatRecord) {
    const QDateTime before = board->lastUpdated();
    board->updateServiceStatus(QStringLiteral("nope"), ServiceState::Error);
    // An id the board does not know changes nothing, not even the time of the last update.
    EXPECT_EQ(board->lastUpdated(), before);
    ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentDateTime() > before; })); // a later time to mark
    board->updateServiceStatus(QStringLiteral("caddy"), ServiceState::Starting);
    EXPECT_EQ(service(QStringLiteral("caddy")).status, ServiceState::Starting);
    EXPECT_EQ(service(QStringLiteral("smtp_capture")).status, ServiceState::Stopped);
    EXPECT_GT(board->lastUpdated(), before);
}

TEST_F(ServiceBoardTest, CaddyActionsRunThroughTheManager) {
    LogCapture log;
    perform(QStringLiteral("caddy"), QStringLiteral("view_config"));
    EXPECT_EQ(opened, QStringList{paths.caddyfile});

    // Built by hand because a stopped Caddy has no enabled Reload to take from its record. It is
    // marked enabled so that the refusal comes from the manager and reaches the log.
    ServiceAction reload{QStringLiteral("reload"), QStringLiteral("Reload"),
                         ServiceAction::ActionType::Reload, true};
    bool done = false;
    board->performAction(reload, QStringLiteral("caddy"), [&] { done = true; });
    ASSERT_TRUE(done); // a failure refreshes at once
    EXPECT_TRUE(log.contains(
        QStringLiteral("Failed to perform action reload for service caddy: Caddy server is not running")));

    int changes = 0;
    QObject::connect(board.get(), &ServiceStatusManager::servicesChanged, [&] { ++changes; });
    board->performAction(service(QStringLiteral("caddy")).actions.first(), QStringLiteral("caddy"));
    // Starting is set before performAction returns; no event has been processed between the two
    // lines.
    EXPECT_EQ(service(QStringLiteral("caddy")).status, ServiceState::Starting);
    // The board follows Caddy's running state without waiting for its timer.
    ASSERT_TRUE(
        test::waitUntil([&] { return service(QStringLiteral("caddy")).status == ServiceState::Running; },
                        std::chrono::seconds(20)));
    EXPECT_EQ(enabledActions(QStringLiteral("caddy")),
              (QStringList{QStringLiteral("Stop"), QStringLiteral("Reload"), QStringLiteral("View Config")}));
    EXPECT_TRUE(service(QStringLiteral("caddy")).processId.has_value());
    EXPECT_EQ(service(QStringLiteral("caddy")).details.value(QStringLiteral("Admin Socket")),
              paths.adminSocket); // Velmora's own endpoint
    perform(QStringLiteral("caddy"), QStringLiteral("stop"));
    // No further wait is needed: completion is reported once the board already shows the new
    // state.
    EXPECT_EQ(service(QStringLiteral("caddy")).status, ServiceState::Stopped);
}

TEST_F(ServiceBoardTest, DnsmasqProcessIsFoundByTheProcessCheck) {
    // Started directly and not through the board, so the board has to discover the process by
    // itself.
    ASSERT_TRUE(test::startDnsmasq(*dnsmasq));
    // The board looks again every 200 ms: one process check that a busy machine slows past its
    // time-out is followed by the next, and the wait is for the state the board shows.
    board->setRefreshInterval(std::chrono::milliseconds(200));
    board->refreshServices();
    ASSERT_TRUE(
        test::waitUntil([&] { return service(QStringLiteral("dnsmasq")).status == ServiceState::Running; },
                        std::chrono::seconds(30)));
    EXPECT_TRUE(service(QStringLiteral("dnsmasq")).processId.has_value());
    perform(QStringLiteral("dnsmasq"), QStringLiteral("stop"));
    ASSERT_TRUE(
        test::waitUntil([&] { return service(QStringLiteral("dnsmasq")).status == ServiceState::Stopped; },
                        std::chrono::seconds(30)));
}

// A dnsmasq on the same port that Velmora did not start, whether another program of this user's
// or another account's, is not reported as Velmora's; Velmora's own is, with its process id, also
// when only its pid file knows it (a board made after the start).
TEST_F(ServiceBoardTest, OnlyVelmorasOwnDnsmasqCountsAsRunning) {
    // Staying in the foreground keeps dnsmasq the direct child of the QProcess, so terminate()
    // below reaches it. The empty configuration and the skipped resolver and hosts files keep the
    // machine's own setup out of the test.
    const QStringList foreign{QStringLiteral("/usr/sbin/dnsmasq"), QStringLiteral("--keep-in-foreground"),
                              QStringLiteral("--conf-file=/dev/null"), QStringLiteral("--no-resolv"),
                              QStringLiteral("--no-hosts"), QStringLiteral("--port=%1").arg(paths.dnsPort),
                              QStringLiteral("--listen-address=127.0.0.1"), QStringLiteral("--bind-interfaces"),
                              QStringLiteral("--pid-file"), QStringLiteral("--user=nobody")};
    QList<QStringList> others{foreign};
    // Changing to another account needs root, so an ordinary user runs just the first case.
    if (::geteuid() == 0) // another account's, through setpriv
        others << QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"),
                              QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                      foreign;
    for (const QStringList& command : others) {
        SCOPED_TRACE(command.first().toStdString());
        QProcess other;
        other.start(command.first(), command.mid(1));
        ASSERT_TRUE(other.waitForStarted());
        // Waits until the foreign process can be seen by its command line. Without this, Stopped
        // could be reported simply because there was nothing to find yet.
        ASSERT_TRUE(test::waitUntil([&] {
            return test::runTool(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("dnsmasq.*%1").arg(paths.dnsPort)})
                       .exitCode == 0;
        }));
        board->refreshServices();
        EXPECT_EQ(service(QStringLiteral("dnsmasq")).status, ServiceState::Stopped);
        EXPECT_FALSE(service(QStringLiteral("dnsmasq")).processId.has_value());
        other.terminate();
        // The port has to be free again before the next dnsmasq, foreign or Velmora's own, can
        // bind it.
        other.waitForFinished();
    }

    ASSERT_TRUE(test::startDnsmasq(*dnsmasq));
    // Made after the start and not refreshed, so what it shows comes from the measurement taken
    // during construction.
    auto later = std::make_unique<ServiceStatusManager>(
        ServiceStatusManager::Services{*caddy, smtp, *dnsmasq, executor, runner, {}}, paths, ServingSettings{});
    // Returns a copy, so the result does not depend on the board that is replaced further down.
    const auto dnsmasqOf = [](const ServiceStatusManager& b) {
        for (const ServiceStatus& s : b.services())
            if (s.id == QStringLiteral("dnsmasq"))
                return s;
        return ServiceStatus{};
    };
    EXPECT_EQ(dnsmasqOf(*later).status, ServiceState::Running);
    EXPECT_EQ(dnsmasqOf(*later).processId, std::optional<qint32>(qint32(*dnsmasq->processId())));
    DnsmasqProcess otherInstance(paths); // knows nothing of the process: the pid file does
    later = std::make_unique<ServiceStatusManager>(
        ServiceStatusManager::Services{*caddy, smtp, otherInstance, executor, runner, {}}, paths, ServingSettings{});
    EXPECT_EQ(dnsmasqOf(*later).status, ServiceState::Running);
    // This board was given otherInstance, which is declared after it and would be destroyed before
    // it at the end of the scope. Resetting it here keeps the order right.
    later.reset();
    dnsmasq->stop();
}

TEST_F(ServiceBoardTest, SmtpAndHostsActions) {
    LogCapture log;
    // The id means nothing, but the type is Start. The board acts on the type and uses the id in
    // its log message, which is why this action makes the SMTP server try to start below.
    ServiceAction unknown{QStringLiteral("x"), QStringLiteral("X"), ServiceAction::ActionType::Start, true};
    const QDateTime before = board->lastUpdated();
    board->performAction(unknown, QStringLiteral("nope"));
    EXPECT_EQ(board->lastUpdated(), before);

    perform(QStringLiteral("smtp_capture"), QStringLiteral("start"));
    EXPECT_EQ(service(QStringLiteral("smtp_capture")).status, ServiceState::Running);
    EXPECT_EQ(enabledActions(QStringLiteral("smtp_capture")),
              (QStringList{QStringLiteral("Stop"), QStringLiteral("Test")}));
    // Changed on the fake directly, so the board still shows Running. The next start then meets a
    // stopped server that refuses to start.
    smtp.running = false;
    smtp.failStart = true;
    bool done = false;
    board->performAction(unknown, QStringLiteral("smtp_capture"), [&] { done = true; });
    // A failed start completes within the call, so no event loop is needed here.
    EXPECT_TRUE(done);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Failed to perform action x for service smtp_capture: No available ports in "
                       "SMTP range (1025-1099)")));

    perform(QStringLiteral("hosts_file"), QStringLiteral("view"));
    EXPECT_EQ(opened, QStringList{paths.system.hostsFile});
    perform(QStringLiteral("hosts_file"), QStringLiteral("backup"));
    const QStringList backups = QDir(paths.backupDir).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(test::readFile(paths.backupDir + QLatin1Char('/') + backups.first()),
              test::readFile(paths.system.hostsFile));
}

// The board says what Configure Resolver did: a drop-in that systemd-resolved was not reloaded
// to read is not called configured.
TEST_F(ServiceBoardTest, TheResolverRowSaysWhetherSystemdResolvedWasReloaded) {
    const struct {
        const char* systemctl;
        const char* shown;
    } cases[] = {
        {"/bin/true", "Configured"},
        {"/bin/false", "Drop-in written; systemd-resolved not reloaded"},
    };
    const auto resolver = [this] {
        return service(QStringLiteral("dnsmasq")).details.value(QStringLiteral("Resolver"));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemctl);
        // Removes the drop-in left by the previous case; otherwise the second case would not begin
        // as Not Configured.
        QFile::remove(paths.system.resolverFile);
        auto options = test::sandboxedRunner(paths);
        options.allowedPrograms[QStringLiteral("systemctl")] = QString::fromUtf8(c.systemctl);
        PrivilegedRunner own(options, home.executor());
        // Replaces the fixture's board with one that uses this case's runner.
        board = std::make_unique<ServiceStatusManager>(
            ServiceStatusManager::Services{*caddy, smtp, *dnsmasq, executor, own, {}}, paths,
            ServingSettings{});
        EXPECT_EQ(resolver(), QStringLiteral("Not Configured"));
        perform(QStringLiteral("dnsmasq"), QStringLiteral("configure_resolver"));
        // Waits for any change and then compares the text, so a wrong message shows up as a
        // mismatch and not as a time-out.
        ASSERT_TRUE(test::waitUntil([&] { return resolver() != QStringLiteral("Not Configured"); },
                                    std::chrono::seconds(20)));
        EXPECT_EQ(resolver(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(QFileInfo::exists(paths.system.resolverFile));
        // The runner is local to this round, so the board using it must go first. After the loop
        // the fixture has no board, and service() can no longer be called.
        board.reset();
    }
}

TEST_F(ServiceBoardTest, TheHostsCountFollowsTheFile) {
    const auto managed = [this] {
        return service(QStringLiteral("hosts_file")).details.value(QStringLiteral("Managed Domains"));
    };
    EXPECT_EQ(managed(), QStringLiteral("3"));
    QFile file(paths.system.hostsFile);
    // The seeded text ends with a newline, so the appended entry starts a line of its own and
    // raises the count from 3 to 4.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("127.0.0.1 blog.test\n");
    file.close();
    board->refreshServices();
    EXPECT_EQ(managed(), QStringLiteral("4"));
    QFile::remove(paths.system.hostsFile);
    board->refreshServices();
    // A missing hosts file counts as no domains and is not an error.
    EXPECT_EQ(managed(), QStringLiteral("0"));
}

// The count is made over reads of 64 KB: lines and names that cross from one read into the next
// count as a whole file split into lines would count them.
TEST(HostsFileCount, CountsEachLineThatNamesATestDomainOnce) {
    test::TempHome home;
    const QString path = home.file(QStringLiteral("hosts"));
    EXPECT_EQ(countManagedHostLines(path), 0); // missing
    // The plain definition to compare with: a line counts once if .test occurs anywhere in it,
    // comments included. So " .test .test" adds 1, not 2.
    const auto reference = [](const QByteArray& text) {
        int lines = 0;
        for (const QByteArray& line : text.split('\n'))
            lines += line.contains(".test") ? 1 : 0;
        return lines;
    };
    // A fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(25);
    const QList<QByteArray> pieces = {"0.0.0.0 ads.example.com", "127.0.0.1 shop.test", ".test", " .test .test",
                                      "# comment",               "::1 localhost",       "\r"};
    for (int round = 0; round < 40; ++round) {
        QByteArray text;
        // Round 0 is the empty file; later rounds have up to 11,999 lines, enough to spread over
        // several reads.
        const int lines = round == 0 ? 0 : int(random() % 12'000);
        for (int i = 0; i < lines; ++i) {
            // The counter starts at 0, 1 or 2 and runs down through 0, so a line gets one to three
            // pieces joined together.
            for (int parts = int(random() % 3); parts >= 0; --parts)
                text += pieces[random() % pieces.size()];
            if (random() % 4'000 == 0) // longer than a read, named at either end or not at all
                text += QByteArray(70'000, 'x') + pieces[random() % pieces.size()];
            // The last line goes without its newline about half the time, to check that an
            // unfinished line is counted too.
            if (i + 1 < lines || random() % 2)
                text += '\n';
        }
        // 65,534 filler bytes leave room for just ".t" in the first read of 65,536; "est" opens
        // the second. The expected count is 1.
        if (round == 1) // a name that begins in the first read and ends in the second
            text = QByteArray(65'536 - 2, 'x') + ".test\n";
        test::writeFile(path, text);
        ASSERT_EQ(countManagedHostLines(path), reference(text)) << "round " << round;
    }
}
