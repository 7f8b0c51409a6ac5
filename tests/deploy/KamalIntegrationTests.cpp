/*
 * Runs KamalIntegration against a real git repository and a shell script that plays `bundle`, so
 * checkout, environment, process handling and output reading are exercised without any server. A
 * test first writes the script for a Kamal subcommand, then makes the call, and last compares the
 * returned value with what the fake wrote to disk. Those recordings are appended to within a test,
 * so later expectations count earlier commands unless the file is removed. Refusals are proved the
 * same way: the list of recorded calls has not grown.
 */
#include "KamalTestSupport.h"

#include "deploy/KamalIntegration.h"
#include "platform/SystemLog.h"
#include "sites/git/GitCommandRunner.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

using namespace velmora;
using namespace velmora::deploy;

namespace {

// The members depend on their order: the project puts its folders in `home`, and `kamal` takes the
// git runner, the paths and the project's environment. GoogleTest builds a new fixture for each
// test, so no recorded call carries over to the next one.
class KamalIntegrationTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::KamalProject project{home};
    sites::GitCommandRunner git{home.executor()};
    KamalIntegration kamal{git, home.paths(), project.processEnvironment()};

    // Uses the commit before the newest, so a deploy has to move HEAD and a skipped checkout shows
    // up in `project.head()`.
    DeploymentRecord record(QVariantMap configuration = {}) {
        return DeploymentRecord::make(test::kamalTarget(configuration), project.previousCommit(), project.repository());
    }
};

QString line(const char* text) {
    return QString::fromUtf8(text);
}

// True once the process has ended, even if nobody has collected its exit status yet. Signal 0
// delivers nothing and only asks whether the pid can be signalled.
bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return true;
    // A killed orphan stays in the process table as a zombie until its new parent reaps it, and
    // `kill` still succeeds on it. In /proc the state letter follows the command name in
    // parentheses, hence the search for ") Z ".
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}

} // namespace

TEST_F(KamalIntegrationTest, DeployChecksOutSetsUpAndDeploysInTheProject) {
    project.script(QStringLiteral("setup"), "echo 'servers ready'\n");
    // One line goes to each output stream, because the logs have to carry both.
    project.script(QStringLiteral("deploy"), "echo 'container booted'; echo 'warning' >&2\n");
    const DeploymentRecord r = record({{QStringLiteral("environment"), QStringLiteral("staging")},
                                       {QStringLiteral("servers"), QStringLiteral("192.0.2.10,192.0.2.11")}});
    QStringList streamed;
    const auto result = kamal.deploy(r, {[&streamed](const QString& l) { streamed.append(l); }, nullptr});
    ASSERT_TRUE(result) << result.error().description().toStdString();
    // Without `has_setup` the setup runs before the deploy, and a destination of staging becomes
    // `-d staging` on both commands.
    EXPECT_EQ(project.calls(), (QStringList{line("exec kamal setup -d staging"), line("exec kamal deploy -d staging")}));
    EXPECT_EQ(project.folders(), (QStringList{project.folder(), project.folder()}));
    EXPECT_EQ(project.head(), r.commit.hash());
    // The project starts without this file, so its presence shows that the run created it.
    EXPECT_TRUE(QFileInfo::exists(project.folder() + QStringLiteral("/.kamal/secrets")));
    // The order matters: the child's lines stand between the messages of the step that started it,
    // so "servers ready" comes before "Deploying with Kamal...".
    const QStringList expected{line("Starting Kamal deployment to staging..."), QStringLiteral("Checked out commit ") + r.commit.shortHash(),
                               line("Running initial Kamal setup..."), line("servers ready"), line("Deploying with Kamal..."),
                               line("container booted"), line("warning"), line("Kamal deployment successful!")};
    EXPECT_EQ(result.value().logs, expected);
    EXPECT_EQ(streamed, expected);
    EXPECT_EQ(result.value().deploymentURL, QStringLiteral("https://192.0.2.10"));
    EXPECT_TRUE(result.value().success);
}

TEST_F(KamalIntegrationTest, DestinationAndSetupFlagDecideTheCommands) {
    struct Case {
        QVariantMap configuration;
        QStringList calls;
    };
    // Setup is skipped only for the exact string "true"; "True" and a boolean true still run it.
    // The destination is passed on in its given case, so "Production" yields `-d Production`.
    const QList<Case> cases{
        {{}, {line("exec kamal setup"), line("exec kamal deploy")}},
        {{{QStringLiteral("has_setup"), QStringLiteral("true")}}, {line("exec kamal deploy")}},
        {{{QStringLiteral("has_setup"), QStringLiteral("True")}}, {line("exec kamal setup"), line("exec kamal deploy")}},
        {{{QStringLiteral("has_setup"), true}}, {line("exec kamal setup"), line("exec kamal deploy")}},
        {{{QStringLiteral("has_setup"), QStringLiteral("true")}, {QStringLiteral("environment"), QStringLiteral("Production")}},
         {line("exec kamal deploy -d Production")}},
    };
    for (const Case& c : cases) {
        // The fake appends to this file, so without the removal the second case would also see the
        // two calls of the first.
        QFile::remove(project.fakeDir() + QStringLiteral("/calls"));
        const auto result = kamal.deploy(record(c.configuration));
        ASSERT_TRUE(result);
        EXPECT_EQ(project.calls(), c.calls);
        // None of the cases names a server, so there is nothing to build a URL from.
        EXPECT_FALSE(result.value().deploymentURL);
    }
}

TEST_F(KamalIntegrationTest, TheChildGetsTheBuiltEnvironment) {
    test::writeFile(project.folder() + QStringLiteral("/.env"), "KAMAL_REGISTRY_PASSWORD=from-dotenv\n");
    ASSERT_TRUE(kamal.deploy(record({{QStringLiteral("has_setup"), QStringLiteral("true")}})));
    const auto env = project.environmentOf(QStringLiteral("deploy"));
    EXPECT_EQ(env.value(QStringLiteral("KAMAL_REGISTRY_PASSWORD")), QStringLiteral("from-dotenv"));
    // No environment is configured here, and the child still gets production.
    EXPECT_EQ(env.value(QStringLiteral("RAILS_ENV")), QStringLiteral("production"));
    EXPECT_EQ(env.value(QStringLiteral("VELMORA_ROOT")), home.paths().velmoraRoot());
    EXPECT_TRUE(env.value(QStringLiteral("PATH")).startsWith(home.paths().shimsDir()));
}

// A secrets file naming a FIFO neither hangs the run nor stays silent: the run's log names it.
TEST_F(KamalIntegrationTest, ASecretsFileThatNamesAFifoRunsAndSaysSo) {
    const QString fifo = project.folder() + QStringLiteral("/pipe");
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here, so a
    // plain read of the file would never return.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    test::writeFile(project.folder() + QStringLiteral("/.kamal/secrets"), "RAILS_MASTER_KEY=$(cat pipe)\n");
    const auto result = kamal.deploy(record({{QStringLiteral("has_setup"), QStringLiteral("true")}}), {});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result.value().logs.contains(QStringLiteral("Warning: .kamal/secrets: $(cat pipe) was not read: ") +
                                             fifo + QStringLiteral(" is not a regular file")));
    // The reference that could not be read reaches the child as its literal text, not as an empty
    // value.
    EXPECT_EQ(project.environmentOf(QStringLiteral("deploy")).value(QStringLiteral("RAILS_MASTER_KEY")),
              QStringLiteral("$(cat pipe)"));
}

TEST_F(KamalIntegrationTest, AFailingRunCarriesItsLastFiveLines) {
    project.script(QStringLiteral("deploy"), "for i in 1 2 3 4 5 6 7 8; do echo \"line $i\"; done\nexit 2\n");
    const auto failed = kamal.deploy(record({{QStringLiteral("has_setup"), QStringLiteral("true")}}));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, DeploymentError::Kind::KamalDeploymentFailed);
    EXPECT_EQ(failed.error().message,
              line("Kamal command failed with exit code 2\n\nLast output:\nline 4\nline 5\nline 6\nline 7\nline 8"));

    // A setup that prints nothing leaves the "Last output" part out of the message.
    project.script(QStringLiteral("setup"), "exit 1\n");
    const auto setup = kamal.deploy(record());
    ASSERT_FALSE(setup);
    EXPECT_EQ(setup.error().description(), line("Kamal setup failed: Kamal command failed with exit code 1"));
    // The first run recorded a deploy and the second a setup, which makes two calls. A deploy
    // started after the failed setup would be the third.
    EXPECT_FALSE(project.calls().contains(line("exec kamal deploy")) && project.calls().size() > 2);
}

TEST_F(KamalIntegrationTest, OutputIsReadToItsEndAfterTheCommandExits) {
    // The background subshell keeps the output pipes open for 0.3 seconds after the command itself
    // has exited, so reading has to go on until the pipes close.
    project.script(QStringLiteral("logs"), "(sleep 0.3; echo 'late line' >&2) &\necho early\nprintf 'no line end'\nexit 0\n");
    const auto lines = kamal.getLogs(project.folder(), QStringLiteral("production"), std::nullopt);
    ASSERT_TRUE(lines);
    // The text without a newline comes last: it was printed before "late line", but counts as a
    // line only when its stream ends. The two are not glued together, as stdout and stderr are
    // split into lines separately.
    EXPECT_EQ(lines.value(), (QStringList{line("early"), line("late line"), line("no line end")}));
}

TEST_F(KamalIntegrationTest, StatusReadsServiceLinesAndAFailingStatusIsUnhealthy) {
    // Only the first line describes a service; the second is skipped and does not spoil the
    // health.
    project.script(QStringLiteral("status"), "echo 'web running 2h'\necho 'nothing here'\n");
    KamalStatus status = kamal.getStatus(project.folder(), QStringLiteral("production"));
    EXPECT_TRUE(status.isHealthy);
    ASSERT_EQ(status.services.size(), 1);
    EXPECT_EQ(status.services[0].status, KamalService::ServiceStatus::Running);

    // The command succeeds here, so it is the failed service that makes the status unhealthy. With
    // no third word on the line, the uptime is reported as "0".
    project.script(QStringLiteral("status"), "echo 'worker failed'\n");
    status = kamal.getStatus(project.folder(), QStringLiteral("production"));
    EXPECT_FALSE(status.isHealthy);
    ASSERT_EQ(status.services.size(), 1);
    EXPECT_EQ(status.services[0].uptime, line("0"));

    project.script(QStringLiteral("status"), "echo 'cannot reach 192.0.2.10' >&2\nexit 1\n");
    status = kamal.getStatus(project.folder(), QStringLiteral("production"));
    EXPECT_FALSE(status.isHealthy);
    EXPECT_TRUE(status.error && status.error->contains(line("exit code 1")));
}

TEST_F(KamalIntegrationTest, LogsRollbackAndRefusedNames) {
    ASSERT_TRUE(kamal.getLogs(project.folder(), QStringLiteral("staging"), QStringLiteral("web")));
    project.script(QStringLiteral("rollback"), "echo 'no previous version'\nexit 3\n");
    const auto rolled = kamal.rollback(project.folder(), QStringLiteral("production"));
    // A rollback command that exits with 3 is still a value, with `success` false, and not an
    // error. Callers have to check both.
    ASSERT_TRUE(rolled);
    EXPECT_FALSE(rolled.value().success);
    // The destination "production" adds no `-d`, while "staging" does.
    EXPECT_EQ(project.calls(), (QStringList{line("exec kamal logs --service web -d staging"), line("exec kamal rollback")}));

    // Names that begin with a dash would be read as options by the command line, so they are
    // refused before a process starts. The call count at the end is still two.
    EXPECT_FALSE(kamal.getLogs(project.folder(), QStringLiteral("production"), QStringLiteral("-x")));
    EXPECT_FALSE(kamal.getLogs(project.folder(), QStringLiteral("--config=evil"), std::nullopt));
    EXPECT_FALSE(kamal.getStatus(project.folder(), QStringLiteral("-d")).isHealthy);
    const auto refused = kamal.deploy(record({{QStringLiteral("environment"), QStringLiteral("-x")}}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DeploymentError::Kind::ConfigurationError);
    EXPECT_EQ(project.calls().size(), 2);
}

TEST_F(KamalIntegrationTest, CheckoutOnlyOfAHashAndOnlyWithARepository) {
    // Git itself could resolve "HEAD~1" and "main", but a checkout accepts hashes only, so moving
    // names are refused like the option and the empty string.
    for (const QString& ref : {line("--orphan=x"), line("HEAD~1"), line("main"), line("")}) {
        const GitCommit commit(ref, line("m"), line("a"), QDateTime::currentDateTimeUtc());
        const auto refused = kamal.deploy(DeploymentRecord::make(test::kamalTarget(), commit, project.repository()));
        ASSERT_FALSE(refused) << ref.toStdString();
        EXPECT_EQ(refused.error().kind, DeploymentError::Kind::GitCheckoutFailed);
    }
    // The target does carry a `project_path`, but it is not used in place of the missing
    // repository.
    const auto noRepository = kamal.deploy(DeploymentRecord::make(test::kamalTarget(), project.previousCommit(), std::nullopt));
    ASSERT_FALSE(noRepository);
    EXPECT_EQ(noRepository.error().description(), line("Configuration error: Repository path not available"));
    // Forty hex digits have the form of a hash, so this one gets past the form check and fails in
    // git, whose reason follows the colon.
    const GitCommit unknown(QString(40, QLatin1Char('e')), line("m"), line("a"), QDateTime::currentDateTimeUtc());
    const auto missing = kamal.deploy(DeploymentRecord::make(test::kamalTarget(), unknown, project.repository()));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().description().startsWith(QStringLiteral("Failed to checkout commit ") + unknown.hash() + line(": ")));
    // Every failure above comes before the first command and before anything is written into the
    // project.
    EXPECT_TRUE(project.calls().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(project.folder() + QStringLiteral("/.kamal")));
}

TEST_F(KamalIntegrationTest, CancellingSignalsTheWholeProcessGroup) {
    // The pid is written before "started" is printed, so the file is complete by the time the
    // callback cancels. `wait` keeps the shell alive, which gives the group two processes to end.
    project.script(QStringLiteral("deploy"), "sleep 60 &\necho $! > \"$d/grandchild\"\necho started\nwait\n");
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const auto result = kamal.deploy(record({{QStringLiteral("has_setup"), QStringLiteral("true")}}),
                                     {[cancelled](const QString& l) {
                                          // The flag is set from inside the output callback, while
                                          // `deploy` is still blocking this thread.
                                          if (l == QStringLiteral("started"))
                                              cancelled->store(true);
                                      },
                                      cancelled});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, DeploymentError::Kind::Cancelled);
    // A missing or unreadable pid would turn into 0, and `kill(0, 0)` addresses the test's own
    // process group, so the value is checked before it is used.
    const pid_t grandchild = test::readFile(project.fakeDir() + QStringLiteral("/grandchild")).trimmed().toInt();
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(test::waitUntil([grandchild] { return processGone(grandchild); }));
}
