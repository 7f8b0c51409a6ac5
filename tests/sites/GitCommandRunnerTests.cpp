#include "GitTestSupport.h"

#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "sites/git/GitCommandRunner.h"
#include "support/RecordingCommandExecutor.h"
#include "support/LogCapture.h"
#include "support/DeliveredCalls.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites;
using velmora::test::commitFile;
using velmora::test::git;
using velmora::test::makeRepository;

namespace {

class GitRunnerTest : public ::testing::Test {
protected:
    QString repo() const { return home.file(QStringLiteral("my repö")); }
    test::TempHome home;
    ProcessCommandExecutor executor;
    GitCommandRunner runner{executor};
};

} // namespace

TEST_F(GitRunnerTest, FolderWithoutGitGivesNoRepositoryAndRunsNothing) {
    test::RecordingCommandExecutor recording;
    GitCommandRunner fake(recording);
    EXPECT_FALSE(fake.getRepositoryInfo(home.path()));
    EXPECT_TRUE(recording.calls().isEmpty());
}

TEST_F(GitRunnerTest, RepositoryInfoOfARealRepository) {
    makeRepository(repo());
    commitFile(repo(), QStringLiteral("a.txt"), QStringLiteral("Add a | b"), 1700000123);
    auto info = runner.getRepositoryInfo(repo());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->name(), QStringLiteral("my repö"));
    EXPECT_EQ(info->currentBranch(), QStringLiteral("main"));
    EXPECT_FALSE(info->remoteURL());
    EXPECT_TRUE(info->isClean());
    ASSERT_TRUE(info->lastCommit());
    EXPECT_EQ(info->lastCommit()->message(), QStringLiteral("Add a | b"));
    EXPECT_EQ(info->lastCommit()->author(), QStringLiteral("Ada Tester"));
    EXPECT_EQ(info->lastCommit()->date().toSecsSinceEpoch(), 1700000123);

    test::writeFile(repo() + QStringLiteral("/new file.txt"), "x");
    git(repo(), {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                 QStringLiteral("https://example.test/x.git")});
    info = runner.getRepositoryInfo(repo());
    EXPECT_FALSE(info->isClean());
    EXPECT_EQ(info->remoteURL(), QStringLiteral("https://example.test/x.git"));
}

TEST_F(GitRunnerTest, EmptyRepositoryAndDetachedHead) {
    QDir().mkpath(repo());
    git(repo(),
        {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("trunk")});
    auto info = runner.getRepositoryInfo(repo());
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->lastCommit());
    EXPECT_EQ(info->currentBranch(), QStringLiteral("trunk"));

    commitFile(repo(), QStringLiteral("a"), QStringLiteral("one"));
    commitFile(repo(), QStringLiteral("a"), QStringLiteral("two"));
    const auto commits = runner.getRecentCommits(repo(), 100);
    ASSERT_EQ(commits.size(), 2);
    EXPECT_EQ(commits[0].message(), QStringLiteral("two"));
    EXPECT_TRUE(runner.checkout(commits[1].hash(), repo()).success);
    // Named by its short commit, never an empty branch.
    const QString detached = runner.getRepositoryInfo(repo())->currentBranch();
    ASSERT_TRUE(detached.startsWith(QStringLiteral("HEAD detached at "))) << detached.toStdString();
    const QString shortHash = detached.mid(17);
    EXPECT_GE(shortHash.size(), 7);
    EXPECT_TRUE(commits[1].hash().startsWith(shortHash));
}

TEST_F(GitRunnerTest, TheStatusOutputIsLoggedByItsSizeNotItsFileNames) {
    makeRepository(repo());
    test::writeFile(repo() + QStringLiteral("/private-plans.txt"), "x\n");
    LogCapture log;
    ASSERT_TRUE(runner.getRepositoryInfo(repo()));
    ASSERT_EQ(runner.getStatus(repo()).size(), 1);
    EXPECT_FALSE(log.containsPart(QStringLiteral("private-plans"))) << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.lines().count(QStringLiteral("[Git] status: 21 bytes of output")), 2); // "?? private-plans.txt\0"
}

TEST_F(GitRunnerTest, StatusAndDiffOfPathsWithSpacesAndDashes) {
    makeRepository(repo());
    test::writeFile(repo() + QStringLiteral("/README"), "changed\n");
    test::writeFile(repo() + QStringLiteral("/-n"), "dash\n");
    test::writeFile(repo() + QStringLiteral("/ünï côde.txt"), "u\n");
    const auto status = runner.getStatus(repo());
    ASSERT_EQ(status.size(), 3);
    QStringList paths;
    for (const auto& e : status)
        paths << e.path;
    EXPECT_TRUE(paths.contains(QStringLiteral("-n")));
    EXPECT_TRUE(paths.contains(QStringLiteral("ünï côde.txt")));

    const auto diff = runner.getFileDiff(QStringLiteral("README"), repo(), false);
    EXPECT_TRUE(diff.success);
    EXPECT_TRUE(diff.output.contains(QStringLiteral("+changed")));
    git(repo(), {QStringLiteral("add"), QStringLiteral("--"), QStringLiteral("-n")});
    EXPECT_TRUE(
        runner.getFileDiff(QStringLiteral("-n"), repo(), true).output.contains(QStringLiteral("+dash")));
}

TEST_F(GitRunnerTest, BranchesOfAClone) {
    const QString bare = home.file(QStringLiteral("origin.git"));
    makeRepository(repo());
    git(repo(), {QStringLiteral("branch"), QStringLiteral("feature/login")});
    git(home.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), repo(), bare});
    const auto cloned = runner.clone(bare, QStringLiteral("copy"), home.path());
    ASSERT_TRUE(cloned.success) << cloned.error.toStdString();
    const auto branches = runner.getBranches(home.file(QStringLiteral("copy")));
    QStringList names;
    for (const auto& b : branches)
        names << b.name() + (b.isRemote() ? QStringLiteral(" remote") : QString()) +
                     (b.isCurrentBranch() ? QStringLiteral(" *") : QString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("main *"), QStringLiteral("feature/login remote"),
                                  QStringLiteral("main remote")}));
}

TEST_F(GitRunnerTest, FailedRunFoldsIntoTheResult) {
    makeRepository(repo());
    const auto r =
        runner.runGitCommand({QStringLiteral("checkout"), QStringLiteral("no-such-branch")}, repo());
    EXPECT_FALSE(r.success);
    EXPECT_TRUE(r.output.isEmpty());
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_TRUE(
        r.error.startsWith(QStringLiteral("Command 'git checkout no-such-branch' failed with exit code ")));
    EXPECT_TRUE(runner.getRecentCommits(home.path(), 5).isEmpty());
    EXPECT_TRUE(runner.getBranches(home.path()).isEmpty());
}

TEST(GitRunnerCommands, OptionLikeAddressesAndRefsAreRefused) {
    test::RecordingCommandExecutor recording;
    GitCommandRunner runner(recording);
    for (const QString& bad :
         {QStringLiteral("--upload-pack=touch /tmp/x"), QStringLiteral(" -oProxyCommand=x")})
        EXPECT_FALSE(runner.clone(bad, QStringLiteral("/tmp/d"), QStringLiteral("/tmp")).success);
    EXPECT_FALSE(runner.checkout(QStringLiteral("-f"), QStringLiteral("/tmp")).success);
    EXPECT_TRUE(recording.calls().isEmpty());

    runner.checkout(QStringLiteral("main"), QStringLiteral("/p"));
    runner.getFileDiff(QStringLiteral("a b"), QStringLiteral("/p"), true);
    runner.clone(QStringLiteral("https://h/x.git"), QStringLiteral("/d"), QStringLiteral("/p"));
    const auto calls = recording.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].command, (QStringList{QStringLiteral("git"), QStringLiteral("checkout"),
                                             QStringLiteral("main"), QStringLiteral("--")}));
    EXPECT_EQ(calls[1].command,
              (QStringList{QStringLiteral("git"), QStringLiteral("diff"), QStringLiteral("--cached"),
                           QStringLiteral("--"), QStringLiteral("a b")}));
    EXPECT_EQ(calls[2].command,
              (QStringList{QStringLiteral("git"), QStringLiteral("clone"), QStringLiteral("--"),
                           QStringLiteral("https://h/x.git"), QStringLiteral("/d")}));
    for (const auto& call : calls) {
        EXPECT_EQ(call.config.environment->value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
        EXPECT_EQ(call.config.logPrefix, QStringLiteral("Git"));
        EXPECT_FALSE(call.config.timeout);
    }
    EXPECT_EQ(calls[0].config.workingDirectory, QStringLiteral("/p"));
}

TEST(GitRunnerCommands, CredentialsNeverReachTheCommandLineOrTheLog) {
    test::TempHome home;
    ProcessCommandExecutor executor;
    GitCommandRunner runner(executor);
    LogCapture log;
    const QString url = QStringLiteral("http://deploy:s3cr3t-t0ken@127.0.0.1:1/shop.git");
    EXPECT_EQ(withoutCredentials(url), QStringLiteral("http://127.0.0.1:1/shop.git"));
    const auto r = runner.clone(url, home.file(QStringLiteral("shop")), home.path());
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.error.contains(QStringLiteral("s3cr3t")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("s3cr3t")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("git clone -- http://127.0.0.1:1/shop.git")));

    test::RecordingCommandExecutor recording;
    GitCommandRunner fake(recording);
    fake.clone(url, QStringLiteral("/d"), QStringLiteral("/p"));
    const auto call = recording.calls().at(0);
    EXPECT_FALSE(call.command.join(QLatin1Char(' ')).contains(QStringLiteral("s3cr3t")));
    EXPECT_FALSE(call.config.logOutput);
    EXPECT_EQ(call.config.environment->value(QStringLiteral("GIT_CONFIG_KEY_0")),
              QStringLiteral("url.") + url + QStringLiteral(".insteadOf"));
}

TEST_F(GitRunnerTest, AsyncResultsReachOnlyALiveReceiver) {
    makeRepository(repo());
    auto receiver = std::make_unique<QObject>();
    std::optional<GitCommit> delivered;
    runner.async<std::optional<GitCommit>>(
        receiver.get(), [this](const GitCommandRunner& r) { return r.getLastCommit(repo()); },
        [&](std::optional<GitCommit> commit) { delivered = std::move(commit); });
    ASSERT_TRUE(test::waitUntil([&] { return delivered.has_value(); }));
    EXPECT_EQ(delivered->message(), QStringLiteral("First commit"));

    bool called = false;
    test::DeliveredCalls deliveries;
    auto gone = std::make_unique<QObject>();
    runner.async<int>(
        gone.get(), [](const GitCommandRunner&) { return 1; }, [&](int) { called = true; });
    gone.reset();
    // The result reaches the main thread, where it finds its receiver gone.
    ASSERT_TRUE(test::waitUntil([&] { return deliveries.count() >= 1; }));
    ASSERT_TRUE(test::deliverPostedEvents());
    EXPECT_FALSE(called);
}
