/*
 * Checks how the managed block in a hosts file is built, parsed and written, from pure text up to
 * several writers at once. The first tests call the text functions directly; the fixture tests
 * then go through a manager that reads the file and hands the new bytes to a privileged runner,
 * all inside a temporary home. One test swaps in a recording elevator script to see when a
 * password would be asked for. The last ones share a single file between threads and a second
 * process, which is this same test program started again with an environment variable set.
 */
#include "platform/PrivilegedRunner.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "serving/HostsFileManager.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QProcess>

#include <thread>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::serving;

namespace {
const QString S = hosts::kStartMarker;
const QString E = hosts::kEndMarker;
// Builds the entry the manager itself writes for a domain, so the expected lists and block texts
// agree on the loopback address.
HostsEntry local(const char* d) {
    return {QStringLiteral("127.0.0.1"), QString::fromLatin1(d)};
}
} // namespace

// Each case feeds a previous file text and the complete list of wanted entries. The old block is
// replaced, not extended: x.test from the old block is gone once n.test is the one entry passed.
TEST(HostsFileContent, BuildCases) {
    struct Case {
        const char* name;
        QString previous;
        QList<HostsEntry> entries;
        QString expected;
    };
    // Ends in a line feed, so one more gives the empty line before the block. The text "x" has no
    // line end and therefore needs two.
    const QString base = QStringLiteral("127.0.0.1 localhost\n");
    // In the expected texts the end marker closes the file without a line feed, and address and
    // domain are parted by a tab. A start marker without an end must not swallow what follows,
    // since those lines may be the user's own.
    const QList<Case> cases{
        {"block appended after a trailing line feed",
         base,
         {local("a.test")},
         base + QStringLiteral("\n") + S + QStringLiteral("\n127.0.0.1\ta.test\n") + E},
        {"empty line added when the last line is text",
         QStringLiteral("x"),
         {local("a.test")},
         QStringLiteral("x\n\n") + S + QStringLiteral("\n127.0.0.1\ta.test\n") + E},
        {"last entry gone restores the file",
         base + QStringLiteral("\n") + S + QStringLiteral("\n127.0.0.1\ta.test\n") + E,
         {},
         base},
        {"several blocks merge, stray end dropped",
         QStringLiteral("a\n") + E + QStringLiteral("\n  ") + S + QStringLiteral("  \n1.2.3.4 x.test\n") + E +
             QStringLiteral("\nb\n") + S + QStringLiteral("\n") + E,
         {local("n.test")},
         QStringLiteral("a\nb\n\n") + S + QStringLiteral("\n127.0.0.1\tn.test\n") + E},
        {"start without end keeps every following line",
         QStringLiteral("a\n") + S + QStringLiteral("\nmine\n127.0.0.1 keep.test"),
         {local("n.test")},
         QStringLiteral("a\nmine\n127.0.0.1 keep.test\n\n") + S + QStringLiteral("\n127.0.0.1\tn.test\n") +
             E},
        {"CRLF stays CRLF without extra lines",
         QStringLiteral("a\r\nb\r\n"),
         {local("c.test")},
         QStringLiteral("a\r\nb\r\n\r\n") + S + QStringLiteral("\r\n127.0.0.1\tc.test\r\n") + E},
        {"markers only with exact case",
         QStringLiteral("# velmora.app start\nz"),
         {},
         QStringLiteral("# velmora.app start\nz")},
    };
    // EXPECT instead of ASSERT lets the remaining cases run after a mismatch, and the name tells
    // which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(hosts::buildHostsContent(c.previous, c.entries), c.expected) << c.name;
}

// Entries count only between a start marker and its end: outside.test comes before the block, and
// orphan.test follows a start that is never closed. Inside, the empty line, the note and the
// single word "lonely" yield nothing, while a trailing comment is cut off. A.test keeps its
// capital letter.
TEST(HostsFileContent, ParseKeepsOnlyBlockEntries) {
    const QString text =
        QStringLiteral("127.0.0.1 outside.test\n") + S +
        QStringLiteral("\n\n# note\n10.0.0.1   other.test  # comment\nlonely\n127.0.0.1\tA.test\n") + E +
        QStringLiteral("\n") + S + QStringLiteral("\n127.0.0.1 orphan.test");
    EXPECT_EQ(
        hosts::parseManagedEntries(text),
        (QList<HostsEntry>{{QStringLiteral("10.0.0.1"), QStringLiteral("other.test")}, local("A.test")}));
}

class HostsFileManagerTest : public ::testing::Test {
protected:
    // Calling options() in the initializer list is allowed because home is declared before runner
    // and so already exists. The file is written here since the manager reports a missing one as a
    // read failure.
    HostsFileManagerTest()
        : runner(options(), home.executor())
        , manager(runner.paths().hostsFile, runner) {
        test::writeFile(runner.paths().hostsFile, "127.0.0.1 localhost\n");
    }
    // Puts the system paths below the temporary home and turns elevation off, so writes need no
    // password.
    PrivilegedRunner::Options options() {
        auto o = PrivilegedRunner::Options::forPaths(SystemPaths::inFolder(home.systemRoot()));
        o.elevate = false;
        return o;
    }
    // Reads the bytes from disk, so the checks don't depend on what the manager says it wrote.
    QString hostsText() { return QString::fromUtf8(test::readFile(runner.paths().hostsFile)); }

    // The order matters: runner is built from home, and manager from runner.
    test::TempHome home;
    PrivilegedRunner runner;
    HostsFileManager manager;
};

TEST_F(HostsFileManagerTest, AddAndRemoveDomainsInOneWriteEach) {
    LogCapture log;
    ASSERT_TRUE(manager.addDomains({QStringLiteral("a.test"), QStringLiteral("b.test")}));
    EXPECT_TRUE(log.contains(QStringLiteral("Added 2 new domains to hosts file (skipped 0 existing)")));
    // b.test is already there from the first call, hence one added and one skipped.
    ASSERT_TRUE(manager.addDomains({QStringLiteral("b.test"), QStringLiteral("c.test")}));
    EXPECT_TRUE(log.contains(QStringLiteral("Added 1 new domains to hosts file (skipped 1 existing)")));
    ASSERT_TRUE(manager.addDomains({QStringLiteral("a.test")}));
    EXPECT_TRUE(log.contains(QStringLiteral("All 1 domains already exist in hosts file")));
    EXPECT_EQ(manager.managedDomains().value(),
              (QStringList{QStringLiteral("a.test"), QStringLiteral("b.test"), QStringLiteral("c.test")}));
    // The list was a, b, c; adding a.test again through the single-domain call gives b, c, a.
    // Taking out b.test then leaves c before a, the order expected below.
    ASSERT_TRUE(manager.addDomain(QStringLiteral("a.test"))); // moves to the end
    ASSERT_TRUE(manager.removeDomains({QStringLiteral("b.test"), QStringLiteral("nope.test")}));
    // The 2 is the number of names passed in; nope.test had no line in the file.
    EXPECT_TRUE(log.contains(QStringLiteral("Removed 2 domains from hosts file")));
    EXPECT_EQ(hostsText(), QStringLiteral("127.0.0.1 localhost\n\n") + S +
                               QStringLiteral("\n127.0.0.1\tc.test\n127.0.0.1\ta.test\n") + E);
    // Removing the block also takes away the empty line put before it, so the file is back to its
    // starting text.
    ASSERT_TRUE(manager.cleanUpAllEntries());
    EXPECT_EQ(hostsText(), QStringLiteral("127.0.0.1 localhost\n"));
}

// Quitting removes the sites' lines; when the file holds none of them (the sites were served through
// dnsmasq, or an earlier quit removed them), nothing is written and no password is asked for. When
// it does, the elevated command is named after what it does, which the password prompt shows.
TEST(HostsFileElevation, RemovingAsksOnlyWhenThereAreLinesToRemoveAndSaysWhy) {
    test::TempHome home;
    auto options = PrivilegedRunner::Options::forPaths(SystemPaths::inFolder(home.systemRoot()));
    const QString elevator = home.file(QStringLiteral("bin/elevate"));
    // Records the name the script runs under ($0, after "-c <script>"), then runs it.
    test::writeFile(elevator, "#!/bin/sh\necho \"$4\" >> \"$(dirname \"$0\")/elevations\"\nexec \"$@\"\n");
    // The script has to be executable by its owner, or the runner could not start it as the
    // elevator.
    QFile::setPermissions(elevator, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    options.elevate = true;
    options.elevator = elevator;
    PrivilegedRunner runner(options, home.executor());
    HostsFileManager manager(runner.paths().hostsFile, runner);
    // Reads the record anew at each call. Before the first elevation there is no such file, and
    // the result is expected to be empty.
    const auto elevations = [&] { return QString::fromUtf8(test::readFile(home.file(QStringLiteral("bin/elevations")))); };
    test::writeFile(runner.paths().hostsFile, "127.0.0.1 localhost\n");

    LogCapture log;
    ASSERT_TRUE(manager.removeDomains({QStringLiteral("shop.test")}));
    EXPECT_EQ(elevations(), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("None of the 1 domains is in the hosts file; nothing to remove")));
    EXPECT_EQ(test::readFile(runner.paths().hostsFile), "127.0.0.1 localhost\n");

    ASSERT_TRUE(manager.addDomains({QStringLiteral("shop.test")}));
    // other.test has no line, so the recorded reason names shop.test alone.
    ASSERT_TRUE(manager.removeDomains({QStringLiteral("shop.test"), QStringLiteral("other.test")}));
    const QString hosts = runner.paths().hostsFile;
    // arg() fills in both places marked %1, so one call completes the two lines.
    EXPECT_EQ(elevations(), QStringLiteral("Velmora needs to add shop.test to %1\n"
                                           "Velmora needs to remove the lines it added for shop.test from %1\n")
                                .arg(hosts));
    EXPECT_EQ(test::readFile(hosts), "127.0.0.1 localhost\n");
    // The lines are gone by now, so this succeeds without a third elevation.
    ASSERT_TRUE(manager.removeDomains({QStringLiteral("shop.test")}));
    EXPECT_EQ(elevations().count(u'\n'), 2);
}

// Every list pairs a good name with a bad one: a single bad name refuses the whole call, and
// ok.test is not written either. The name holding a line feed would otherwise add a second line of
// its own to the file.
TEST_F(HostsFileManagerTest, RefusesDomainsThatAreNotTestNamesAndChangesNothing) {
    for (const QString& bad : {QStringLiteral("bank.com"), QStringLiteral("a.test\n1.2.3.4 bank.com"),
                               QStringLiteral("a b.test"), QStringLiteral("A.test"), QString()}) {
        auto added = manager.addDomains({QStringLiteral("ok.test"), bad});
        ASSERT_FALSE(added) << bad.toStdString();
        EXPECT_EQ(added.error().code, HostsFileError::Code::InvalidDomain);
    }
    EXPECT_EQ(hostsText(), QStringLiteral("127.0.0.1 localhost\n"));
    // The runner checks the block again, whoever built it.
    auto sneaky = runner.writeHostsFile((S + QStringLiteral("\n127.0.0.1\tbank.com\n") + E).toUtf8());
    // These bytes bypass the manager, so the refusal comes from the runner itself. Correct markers
    // don't help a name outside .test.
    EXPECT_FALSE(sneaky);
    EXPECT_EQ(hostsText(), QStringLiteral("127.0.0.1 localhost\n"));
}

TEST_F(HostsFileManagerTest, MissingFileIsAReadFailure) {
    QFile::remove(runner.paths().hostsFile);
    auto added = manager.addDomain(QStringLiteral("a.test"));
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().code, HostsFileError::Code::ReadFailed);
    EXPECT_TRUE(added.error().message().startsWith(QStringLiteral("Failed to read hosts file: ")));
}

// Operations started together run one after another, so none of them is lost.
TEST_F(HostsFileManagerTest, ConcurrentOperationsRunOneAtATime) {
    // Lives in the test's thread. The callbacks change a plain int that the wait below reads, so
    // they must not run at the same time as it.
    QObject receiver;
    int finished = 0;
    for (int i = 0; i < 20; ++i) {
        const QString domain = QStringLiteral("s%1.test").arg(i);
        // The domain is captured by value because the loop variable is gone by the time a queued
        // operation may run.
        manager.execute([domain](HostsFileManager& m) { return m.addDomain(domain); }, &receiver,
                        [&](const HostsResult<bool>& r) { finished += r ? 1 : 0; });
    }
    ASSERT_TRUE(test::waitUntil([&] { return finished == 20; }));
    // Counts what is in the file: an add that started from an outdated text would have dropped
    // another's line and left fewer than 20.
    EXPECT_EQ(manager.managedDomains().value().size(), 20);
}

namespace {
PrivilegedRunner::Options runnerFor(const QString& hostsFile) {
    SystemPaths system;
    system.hostsFile = hostsFile;
    auto options = PrivilegedRunner::Options::forPaths(system);
    options.elevate = false;
    return options;
}

// Builds its own executor, runner and manager, so callers share nothing but the file. It returns
// void because ASSERT_TRUE needs that, and a failed add ends the loop for this caller alone.
void addMany(const QString& hostsFile, const QString& prefix, int count) {
    ProcessCommandExecutor executor;
    PrivilegedRunner runner(runnerFor(hostsFile), executor);
    HostsFileManager manager(hostsFile, runner);
    for (int i = 0; i < count; ++i) {
        auto added = manager.addDomain(prefix + QString::number(i) + QStringLiteral(".test"));
        ASSERT_TRUE(added) << added.error().message().toStdString();
    }
}
} // namespace

// The other process of the test below: only runs when that test starts it.
TEST(HostsFileOtherProcess, AddsDomains) {
    const QString file = qEnvironmentVariable("VELMORA_HOSTS_OTHER_PROCESS");
    // In an ordinary run the variable is unset and the test skips itself.
    if (file.isEmpty())
        GTEST_SKIP() << "started by HostsFile.ConcurrentAddsFromTwoProcessesAndTwoManagersAllLand";
    addMany(file, QStringLiteral("other"), 30);
}

// Two instances (here: another process, and two managers in this one) add domains at the same
// time: every add reported as done is in the file.
TEST(HostsFile, ConcurrentAddsFromTwoProcessesAndTwoManagersAllLand) {
    test::TempHome home;
    const QString file = home.file(QStringLiteral("hosts"));
    test::writeFile(file, "127.0.0.1 localhost\n");
    QProcess other;
    // Starts from the current environment, since the one given to the process replaces what it
    // would inherit.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELMORA_HOSTS_OTHER_PROCESS"), file);
    other.setProcessEnvironment(environment);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HostsFileOtherProcess.AddsDomains")});
    // Must come before the threads: a failed assertion returns at once, and destroying a
    // std::thread that was not joined ends the program.
    ASSERT_TRUE(other.waitForStarted());
    std::thread first([&] { addMany(file, QStringLiteral("first"), 30); });
    std::thread second([&] { addMany(file, QStringLiteral("second"), 30); });
    first.join();
    second.join();
    ASSERT_TRUE(other.waitForFinished(120000));
    // A failed add in the other process makes its exit code nonzero; the merged channels put its
    // whole output in the message.
    EXPECT_EQ(other.exitCode(), 0) << other.readAll().toStdString();

    ProcessCommandExecutor executor;
    PrivilegedRunner runner(runnerFor(file), executor);
    HostsFileManager manager(file, runner);
    auto domains = manager.managedDomains();
    ASSERT_TRUE(domains);
    // Three writers with 30 names each make 90. The loop then looks for each name, so a duplicate
    // cannot make up for a lost one.
    EXPECT_EQ(domains.value().size(), 90);
    for (const char* prefix : {"other", "first", "second"})
        for (int i = 0; i < 30; ++i)
            EXPECT_TRUE(domains.value().contains(QString::fromLatin1(prefix) + QString::number(i) +
                                                 QStringLiteral(".test")))
                << prefix << i;
    EXPECT_TRUE(test::readFile(file).startsWith("127.0.0.1 localhost\n"));
}
