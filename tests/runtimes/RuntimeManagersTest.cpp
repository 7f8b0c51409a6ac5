/*
 * Exercises the Ruby and Node.js managers against small scripts that stand in for interpreters,
 * and the install helpers they rest on. The fixture lays these scripts out under a temporary root,
 * and the managers run them to learn which versions work. Listings are checked both as direct
 * calls and as asynchronous deliveries to a receiver. The last tests run real bash commands to
 * check how output is followed, split, kept and stopped.
 */
#include "runtimes/NodeBinaryManager.h"
#include "runtimes/RubyBinaryManager.h"
#include "runtimes/SystemDependencyChecker.h"

#include "RuntimeTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;

namespace {

// Members are built in declaration order: root needs home, and checker holds on to executor. The
// managers' configuration reads root through a lambda capturing this, so a manager must not
// outlive the fixture.
struct ManagersFixture : ::testing::Test {
    TempHome home;
    ProcessCommandExecutor executor;
    SystemDependencyChecker checker{executor};
    QString root = home.file(QStringLiteral("root"));

    RubyBinaryManager ruby() {
        RubyBinaryManager::Config config;
        config.installRoot = [this] { return root; };
        config.home = HomePaths(home.path());
        // The system interpreter is also a path inside the temporary home, so a Ruby on the test
        // machine cannot enter the results.
        config.systemRuby = home.file(QStringLiteral("system/ruby"));
        return RubyBinaryManager(executor, checker, nullptr, config);
    }
    NodeBinaryManager node() {
        NodeBinaryManager::Config config;
        config.installRoot = [this] { return root; };
        config.systemNode = home.file(QStringLiteral("system/node"));
        return NodeBinaryManager(executor, nullptr, config);
    }
    // Folder name and printed answer are separate arguments so that a test can make them disagree.
    void managedRuby(const QString& folder, const QByteArray& output) {
        writeVersionProgram(root + QStringLiteral("/versions/ruby/") + folder + QStringLiteral("/bin/ruby"),
                            output);
    }
    void managedNode(const QString& folder, const QByteArray& output) {
        writeVersionProgram(root + QStringLiteral("/versions/node/") + folder + QStringLiteral("/bin/node"),
                            output);
    }
};

// Takes either manager's rows, since both row types have a version member, and keeps their order
// for comparison.
QStringList versions(const auto& rows) {
    QStringList list;
    for (const auto& r : rows)
        list.append(r.version);
    return list;
}

} // namespace

TEST_F(ManagersFixture, RubyListsWorkingVersionsNewestFirstByTheirOwnAnswer) {
    managedRuby(QStringLiteral("3.1.4"), "ruby 3.1.4p223 (fixture)");
    managedRuby(QStringLiteral("3.4.1"), "ruby 3.4.1 (fixture)");
    managedRuby(QStringLiteral("3.3.0"), "ruby 3.3.1 (fixture)"); // listed by what it says
    managedRuby(QStringLiteral("3.4.0-preview1"), "ruby 3.4.0-preview1 (fixture)");
    // This program runs but its answer holds no version, and the next folder holds no program at
    // all. Both are left out, leaving four managed versions and the system one.
    managedRuby(QStringLiteral("broken"), "nothing readable");
    QDir().mkpath(root + QStringLiteral("/versions/ruby/empty"));
    writeVersionProgram(home.file(QStringLiteral("system/ruby")), "ruby 2.6.10p210 (2022-04-12) [universal]");
    // The capture has to exist before the listing runs, or the summary line would be missed.
    LogCapture log;
    const auto rows = ruby().findInstalledVersions();
    EXPECT_EQ(versions(rows),
              (QStringList{QStringLiteral("3.4.1"), QStringLiteral("3.4.0-preview1"), QStringLiteral("3.3.1"),
                           QStringLiteral("3.1.4+p223"), QStringLiteral("2.6.10+p210")}));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Found 5 total Ruby installations, 5 are actually installed and working")));
    EXPECT_EQ(rows.at(2).displayName, QStringLiteral("Ruby 3.3.1"));
    EXPECT_EQ(rows.at(2).versionManager, QStringLiteral("Velmora.app"));
    EXPECT_TRUE(rows.last().isSystem);
    EXPECT_EQ(rows.last().displayName, QStringLiteral("System Ruby 2.6.10+p210"));
}

TEST_F(ManagersFixture, RubyCatalogueRowsCarryTheirSourceAddressAndInstalledMark) {
    writeVersionProgram(home.file(QStringLiteral("system/ruby")), "ruby 3.3.0p0 (fixture)");
    auto manager = ruby();
    // The system Ruby's "3.3.0p0" normalizes to "3.3.0+p0". The installed mark follows that exact
    // text, so the row "3.3.0+p0" gets it and the row "3.3.0" does not, although version ordering
    // treats the two as equal.
    const auto rows = manager.availableBinaries(
        {QStringLiteral("3.4.4"), QStringLiteral("3.3.0+p0"), QStringLiteral("3.3.0")});
    // The source folder is the major and minor part, so 3.4.4 is found under 3.4.
    EXPECT_EQ(rows.at(0).url.path(), QStringLiteral("/pub/ruby/3.4/ruby-3.4.4.tar.gz"));
    EXPECT_EQ(rows.at(0).versionManager, QStringLiteral("Available for Installation"));
    EXPECT_TRUE(rows.at(1).isInstalled);
    EXPECT_EQ(rows.at(1).versionManager, std::nullopt);
    EXPECT_FALSE(rows.at(2).isInstalled);
    EXPECT_EQ(RubyBinaryManager::majorMinor(QStringLiteral("3")), QStringLiteral("3"));

    const auto missing = manager.isVersionInstalled(QStringLiteral("3.2.0"));
    EXPECT_FALSE(missing.isInstalled);
    // A version that is absent still reports the bin folder it would occupy.
    EXPECT_EQ(missing.binPath, root + QStringLiteral("/versions/ruby/3.2.0/bin"));
    // A version text that climbs out of the versions folder is answered as not installed.
    EXPECT_FALSE(manager.isVersionInstalled(QStringLiteral("../../system")).isInstalled);
}

TEST_F(ManagersFixture, NodeListsWorkingVersionsNewestFirst) {
    managedNode(QStringLiteral("18.20.0"), "v18.20.0");
    managedNode(QStringLiteral("22.12.0"), "v22.12.0");
    managedNode(QStringLiteral("20.11.0"), "v20.11.1");
    // A Node.js answer needs its leading "v"; this one lacks it, so the row is dropped.
    managedNode(QStringLiteral("odd"), "20.0.0");
    writeVersionProgram(home.file(QStringLiteral("system/node")), "v20.11.0");
    const auto manager = node();
    const auto rows = manager.findInstalledVersions();
    EXPECT_EQ(versions(rows), (QStringList{QStringLiteral("22.12.0"), QStringLiteral("20.11.1"),
                                           QStringLiteral("20.11.0"), QStringLiteral("18.20.0")}));
    // The system row takes its place by version, between 20.11.1 and 18.20.0, and is not kept
    // apart at the end.
    EXPECT_TRUE(rows.at(2).isSystem);
    const auto offered = manager.availableBinaries({QStringLiteral("20.11.0"), QStringLiteral("23.0.0")});
    EXPECT_TRUE(offered.at(0).isInstalled);
    // Node.js rows point to the release's folder, whereas Ruby rows name an archive.
    EXPECT_EQ(offered.at(1).url.path(), QStringLiteral("/dist/v23.0.0/"));
    EXPECT_EQ(offered.at(1).versionManager, QStringLiteral("Available for Installation"));
    const auto missing = manager.isVersionInstalled(QStringLiteral("18.0.0"));
    EXPECT_FALSE(missing.isInstalled);
    EXPECT_EQ(missing.versionManager, std::nullopt);
}

TEST(NodeBinaryManager, ComparesVersionsNumerically) {
    EXPECT_EQ(NodeBinaryManager::compareVersions(QStringLiteral("20.10.0"), QStringLiteral("20.9.1")), 1);
    // A missing component counts as zero.
    EXPECT_EQ(NodeBinaryManager::compareVersions(QStringLiteral("1.2"), QStringLiteral("1.2.0")), 0);
    // A component that is no number is dropped, not read as zero: "1.x.3" becomes 1, 3 and equals
    // "1.3". As 1.0.3 it would have compared lower.
    EXPECT_EQ(NodeBinaryManager::compareVersions(QStringLiteral("1.x.3"), QStringLiteral("1.3")), 0);
    EXPECT_EQ(NodeBinaryManager::compareVersions(QStringLiteral("18.0.0"), QStringLiteral("20.0.0")), -1);
}

// A version text becomes a folder name, so separators, parent steps and leading dots are refused,
// as are a leading dash, which a tool could take for an option, and shell syntax. Letters, digits,
// inner dots, dashes, underscores and plus signs pass.
TEST(InstallSupport, VersionTextsMustBeOnePlainComponent) {
    for (const char* good : {"3.3.0", "20.11.0", "3.4.0-preview1", "3.3.0+p0", "jruby_9"})
        EXPECT_TRUE(isValidVersionText(QString::fromUtf8(good))) << good;
    for (const char* bad :
         {"", "..", "../3.3.0", "3.3/0", "-rf", ".hidden", "3.3.0; rm -rf ~", "3 3", "$(id)", "3.3..0"})
        EXPECT_FALSE(isValidVersionText(QString::fromUtf8(bad))) << bad;
    // A single quote cannot be escaped inside single quotes, so the quoted text is closed, an
    // escaped quote is added, and the quoting is opened again.
    EXPECT_EQ(shellQuote(QStringLiteral("it's")), QStringLiteral("'it'\\''s'"));
}

TEST_F(ManagersFixture, OfferedRowsArriveOnTheReceiverWithoutBlockingIt) {
    auto manager = ruby();
    QObject receiver;
    std::optional<QList<RubyBinary>> rows;
    manager.fetchAvailableVersions(&receiver, [&](QList<RubyBinary> list) { rows = std::move(list); });
    EXPECT_FALSE(rows.has_value()); // never inside the call
    ASSERT_TRUE(waitUntil([&] { return rows.has_value(); }));
    // With no server set up, the offer has the same 35 entries, starting at 3.4.4, that the
    // version service falls back to.
    EXPECT_EQ(rows->size(), 35);
    EXPECT_EQ(rows->first().version, QStringLiteral("3.4.4"));
}

// The manager goes while its probes run: it waits for them (the sanitizer build watches that no
// probe touches a manager that is gone), and a listing that finished still reaches a live receiver.
TEST_F(ManagersFixture, AManagerDestroyedWhileItListsVersionsWaitsForItsProbes) {
    QObject receiver;
    int delivered = 0;
    {
        // The inner scope destroys the manager right after the listing starts, while the receiver
        // outside it lives on.
        auto manager = ruby();
        manager.fetchAvailableVersions(&receiver, [&](QList<RubyBinary>) { ++delivered; });
    }
    {
        auto manager = node();
        manager.fetchAvailableVersions(&receiver, [&](QList<NodeBinary>) { ++delivered; });
    }
    QCoreApplication::processEvents();
    // Delivery depends on timing, so zero to two are accepted; more would mean that a listing
    // reported twice.
    EXPECT_LE(delivered, 2);
}

TEST(InstallSupport, AFollowedRunStreamsItsOutputAndEndsWhenAskedToStop) {
    TempHome home;
    ProcessCommandExecutor executor;
    std::atomic<bool> stop{false};
    QByteArray seen;
    std::mutex mutex;
    FollowedRun run;
    // The sleep is three times the ten seconds allowed below, so passing the time check shows that
    // the command was cut short.
    run.command = {QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                   QStringLiteral("echo started; sleep 30; echo never")};
    run.logPath = home.file(QStringLiteral("run.log"));
    run.pollInterval = std::chrono::milliseconds(20);
    run.stop = &stop;
    run.onOutput = [&](const QByteArray& chunk) {
        std::lock_guard lock(mutex);
        seen += chunk;
        // Raising the flag from the first chunk makes sure that output had arrived before the
        // stop, which lets the exact output be checked.
        stop = true; // the application quits while the tool runs
    };
    QElapsedTimer clock;
    clock.start();
    const FollowedOutcome outcome = runFollowed(executor, run);
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_TRUE(outcome.exitStatus.has_value());
    EXPECT_NE(*outcome.exitStatus, 0);
    EXPECT_EQ(seen, "started\n");
    EXPECT_EQ(outcome.output, "started\n");
    // The log file only carries the output during the run and is gone afterwards.
    EXPECT_FALSE(QFileInfo::exists(run.logPath));
}

// Chunks end at line ends (a carriage return counts) wherever a read cuts the log; a line longer
// than the kept output goes on as it is; together the chunks are the whole output.
TEST(InstallSupport, AFollowedRunHandsOnWholeLinesAcrossReads) {
    TempHome home;
    ProcessCommandExecutor executor;
    FollowedRun run;
    // The output mixes about 1.4 MB of short lines, a progress text ended by a carriage return,
    // one line of 300000 bytes, and a last line with no ending.
    run.command = {QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                   QStringLiteral("for i in $(seq 1 60000); do echo \"line $i of the build\"; done; "
                                  "printf 'progress 50%%\\r'; head -c 300000 /dev/zero | tr '\\0' x; "
                                  "printf '\\nlast without end'")};
    run.logPath = home.file(QStringLiteral("run.log"));
    run.pollInterval = std::chrono::milliseconds(5);
    // 262144 bytes are kept, fewer than the 300000-byte line, so that line cannot be held back
    // until its end arrives.
    run.keepBytes = 256 * 1024;
    QList<QByteArray> chunks;
    run.onOutput = [&](const QByteArray& chunk) { chunks.append(chunk); };
    const FollowedOutcome outcome = runFollowed(executor, run);
    // An empty status also differs from 0, so this covers a run that never reported an exit.
    ASSERT_EQ(outcome.exitStatus, 0);
    ASSERT_FALSE(chunks.isEmpty());
    QByteArray all;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        // Two kinds of chunk may end mid-line: the last one, as the output has no final newline,
        // and one larger than the kept size.
        if (i + 1 < chunks.size() && chunks[i].size() <= run.keepBytes)
            EXPECT_TRUE(chunks[i].endsWith('\n') || chunks[i].endsWith('\r')) << i;
        all += chunks[i];
    }
    QByteArray expected;
    for (int i = 1; i <= 60000; ++i)
        expected += "line " + QByteArray::number(i) + " of the build\n";
    expected += "progress 50%\r" + QByteArray(300000, 'x') + "\nlast without end";
    EXPECT_EQ(all, expected);
    // The kept output is the tail: the 17 bytes from the final newline on, preceded by 262127 of
    // the x characters.
    EXPECT_EQ(outcome.output, expected.right(run.keepBytes));
}
