/*
 * Drives a DeploymentManager through whole deployments and checks what it reports, streams and
 * stores. The fixture builds the manager over a scripted project and a test home; run() starts one
 * deployment, waits for its outcome and then for the saved history, so a test can read the file
 * straight after. Calling start() again replaces the manager over the same home, which shows what
 * a restart would load. History that a test seeds or damages therefore has to be in the user
 * defaults before start() is called.
 */
#include "HatchboxTestSupport.h"

#include "deploy/DeploymentManager.h"
#include "models/ProjectSite.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {

class DeploymentManagerTest : public HatchboxTest {
protected:
    std::unique_ptr<DeploymentManager> manager;

    void SetUp() override {
        HatchboxTest::SetUp();
        start();
    }
    void start() {
        // The old manager has to be gone before the new one is built, so that two of them never
        // work on the same history and the new one reads what the old one left.
        manager.reset();
        DeploymentManager::Options options;
        options.hatchbox = {std::chrono::milliseconds(5), 5, 2000};
        options.processEnvironment = project.processEnvironment();
        manager = std::make_unique<DeploymentManager>(network, home.defaults(), git, home.paths(), options);
    }
    DeploymentTarget kamal(QVariantMap configuration = {{line("has_setup"), line("true")}}) const {
        return test::kamalTarget(configuration);
    }
    // Turns the callback into a return value by waiting until it has filled outcome. If the wait
    // runs out, the test is marked as failed and the caller gets a failure with a default error,
    // so the empty optional is never read.
    Result<DeploymentRecord, DeploymentError> run(const DeploymentTarget& target) {
        std::optional<Result<DeploymentRecord, DeploymentError>> outcome;
        manager->deploy(target, project.previousCommit(), project.repository(), &receiver,
                        [&outcome](Result<DeploymentRecord, DeploymentError> r) { outcome.emplace(std::move(r)); });
        EXPECT_TRUE(test::waitUntil([&outcome] { return outcome.has_value(); }));
        // The outcome alone does not promise a written file, and tests read storedHistory() right
        // after run().
        EXPECT_TRUE(manager->waitForHistorySaved(std::chrono::seconds(10)));
        return outcome.value_or(Result<DeploymentRecord, DeploymentError>::failure({}));
    }
    QString historyFile() const { return home.paths().dataDir() + line("/DeploymentHistory.json"); }
    QByteArray storedHistory() const { return test::readFile(historyFile()); }
    // Puts the records into the user defaults and not into the history file. The manager picks
    // them up from there when it is built, so start() has to follow. Each record logs its own
    // index, which lets a test tell which one it got back.
    void seedHistory(int count, const QString& name) {
        QList<DeploymentRecord> records;
        for (int i = 0; i < count; ++i) {
            DeploymentTarget target = kamal();
            target.name = name;
            DeploymentRecord record = DeploymentRecord::make(target, project.previousCommit(), std::nullopt);
            record.status = DeploymentStatus::Success;
            record.result = DeploymentResult{true, {QString::number(i)}, std::nullopt, 1, std::nullopt};
            records.append(record);
        }
        home.defaults().set(line("DeploymentHistory"), historyToJson(records));
    }
};

} // namespace

TEST_F(DeploymentManagerTest, AKamalDeployRunsOffTheMainThreadStreamsItsLogAndIsRemembered) {
    project.script(line("deploy"), "echo 'pushing image'\necho 'booted'\n");
    QSignalSpy deploying(manager.get(), &DeploymentManager::isDeployingChanged);
    QStringList streamed;
    QObject::connect(manager.get(), &DeploymentManager::deploymentLogAppended, &receiver,
            [&streamed](const QUuid&, const QStringList& lines) { streamed += lines; });
    std::optional<Result<DeploymentRecord, DeploymentError>> outcome;
    const DeploymentRecord made = manager->deploy(kamal(), project.previousCommit(), project.repository(), &receiver,
                                                  [&outcome](auto r) { outcome.emplace(std::move(r)); });
    // deploy() returns the record as it was made, still Pending, while the manager's own copy is
    // already Running. These checks stand before the wait because a finished deployment leaves
    // activeDeployments().
    EXPECT_EQ(made.status, DeploymentStatus::Pending);
    ASSERT_EQ(manager->activeDeployments().size(), 1);
    EXPECT_EQ(manager->activeDeployments()[0].status, DeploymentStatus::Running);
    EXPECT_TRUE(manager->isDeploying());
    ASSERT_TRUE(test::waitUntil([&outcome] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome);
    EXPECT_FALSE(manager->isDeploying());
    // One change to true at the start and one back to false at the end.
    EXPECT_EQ(deploying.count(), 2);
    EXPECT_TRUE(manager->activeDeployments().isEmpty());
    ASSERT_EQ(manager->deploymentHistory().size(), 1);
    const DeploymentRecord finished = manager->deploymentHistory()[0];
    EXPECT_EQ(finished.id, made.id);
    EXPECT_EQ(finished.status, DeploymentStatus::Success);
    EXPECT_TRUE(finished.completedAt.has_value());
    // Stream and record agree only because this output is short: a log longer than
    // kMaxStoredLogLines is cut in the record but not in the stream.
    EXPECT_EQ(streamed, finished.result->logs);
    EXPECT_TRUE(streamed.contains(line("booted")));

    start();
    EXPECT_TRUE(log.contains(line("Loaded 1 deployment records")));
    ASSERT_EQ(manager->deploymentHistory().size(), 1);
    // Reading the history gives every record a new id, so an id cannot be followed across a
    // restart. The logs show that it is the same deployment.
    EXPECT_NE(manager->deploymentHistory()[0].id, made.id);
    EXPECT_EQ(manager->deploymentHistory()[0].result->logs, finished.result->logs);
}

TEST_F(DeploymentManagerTest, AnUnsupportedKindFailsAndIsRecordedAsFailed) {
    DeploymentTarget heroku = kamal();
    heroku.type = DeploymentType{line("heroku")};
    const auto outcome = run(heroku);
    ASSERT_FALSE(outcome);
    const QString description = line("Deployment failed: Unsupported deployment type: Heroku");
    EXPECT_EQ(outcome.error().description(), description);
    const DeploymentRecord& record = manager->deploymentHistory()[0];
    EXPECT_EQ(record.status, DeploymentStatus::Failed);
    // The description already begins with "Deployment failed: " and the log line puts the same
    // words in front once more, so they stand there twice, while the error field holds the
    // description as it is.
    EXPECT_EQ(record.result->logs, QStringList{line("Deployment failed: ") + description});
    EXPECT_EQ(record.result->error, description);
    EXPECT_EQ(record.result->duration, 0);
    EXPECT_FALSE(record.result->deploymentURL);
}

TEST_F(DeploymentManagerTest, TwoDeploymentsKeepTheFlagUntilBothEndAndTheLastFinishedLeadsTheHistory) {
    // The Kamal deployment ends only once the other one has.
    project.script(line("deploy"), "while [ ! -f \"$FAKE_KAMAL_DIR/go\" ]; do sleep 0.01; done\necho done\n");
    DeploymentTarget heroku = kamal();
    heroku.type = DeploymentType{line("heroku")};
    int finished = 0;
    manager->deploy(kamal(), project.previousCommit(), project.repository(), &receiver, [&finished](auto) { ++finished; });
    // Not of the same repository: one deployment per repository runs at a time.
    manager->deploy(heroku, project.previousCommit(), std::nullopt, &receiver, [&finished](auto) { ++finished; });
    // Only the unsupported kind can have ended by now, since the script is still waiting for its
    // file. The flag must therefore outlast the first of the two ends.
    ASSERT_TRUE(test::waitUntil([&finished] { return finished == 1; }));
    EXPECT_TRUE(manager->isDeploying());
    test::writeFile(project.fakeDir() + line("/go"), "");
    ASSERT_TRUE(test::waitUntil([&finished] { return finished == 2; }));
    EXPECT_FALSE(manager->isDeploying());
    ASSERT_EQ(manager->deploymentHistory().size(), 2);
    // The Kamal deployment was started first but ended last, and it stands at index 0: the history
    // is ordered by end, newest first, and not by start.
    EXPECT_EQ(manager->deploymentHistory()[0].target.type.rawValue, line("kamal"));
    EXPECT_EQ(manager->deploymentHistory()[1].target.type.rawValue, line("heroku"));
}

TEST_F(DeploymentManagerTest, AHatchboxRunThatFailsIsRecordedWithoutTokensAndIsNoError) {
    server.route("POST", QStringLiteral("/webhooks/deployments/") + kDeployToken, HttpResponse::json(R"({"id":"act-1"})"));
    activity({R"({"activity":{"status":"failed","error":"build broke"}})"});
    const auto outcome = run(target());
    // A failure that the service itself reports comes back as a value whose record is Failed, not
    // as an error. Callers have to look at the status as well as at the outcome.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome.value().status, DeploymentStatus::Failed);
    EXPECT_EQ(outcome.value().result->error, line("build broke"));
    const QByteArray stored = storedHistory();
    // An empty file would pass both token checks below, so there must be something in it first.
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(kDeployToken.toUtf8()));
    EXPECT_FALSE(stored.contains(kBearer.toUtf8()));
}

TEST_F(DeploymentManagerTest, CancellingAKamalDeploySignalsItAndRecordsItAsCancelled) {
    project.script(line("deploy"), "echo started\nsleep 60\n");
    QObject::connect(manager.get(), &DeploymentManager::deploymentLogAppended, &receiver,
            [this](const QUuid& id, const QStringList& lines) {
                // The printed line proves that the script is running, and its sleep keeps it from
                // ending by itself. Cancelling happens inside a slot of the manager's own signal,
                // so cancelDeployment() has to work from there.
                if (lines.contains(line("started"))) {
                    EXPECT_TRUE(manager->cancelDeployment(id));
                }
            });
    const auto outcome = run(kamal());
    // Unlike a failed Hatchbox run, a cancelled deployment comes back as an error, yet it is still
    // recorded. Once it has ended, cancelling it again returns false.
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, DeploymentError::Kind::Cancelled);
    EXPECT_EQ(manager->deploymentHistory()[0].status, DeploymentStatus::Cancelled);
    EXPECT_FALSE(manager->cancelDeployment(manager->deploymentHistory()[0].id));
}

TEST_F(DeploymentManagerTest, AFloodOfOutputReachesTheLiveLogWithoutALostLine) {
    project.script(line("deploy"), "seq 1 100000\n");
    qsizetype streamed = 0;
    QString last;
    QObject::connect(manager.get(), &DeploymentManager::deploymentLogAppended, &receiver,
                     [&](const QUuid&, const QStringList& lines) {
                         // Lines arrive in batches, so sizes are added up instead of counting
                         // signals. last() needs at least one line, which means the signal must
                         // not carry an empty list.
                         streamed += lines.size();
                         last = lines.last();
                     });
    const auto outcome = run(kamal());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(streamed, 100000 + 4); // the deploy's own four lines around the output
    EXPECT_EQ(last, line("Kamal deployment successful!"));
    const QStringList kept = outcome.value().result->logs;
    // The record keeps the newest kMaxStoredLogLines and puts one line in front that says how many
    // are left out, hence the + 1. The live stream above had all 100004.
    EXPECT_EQ(kept.size(), DeploymentManager::kMaxStoredLogLines + 1);
    EXPECT_TRUE(kept.first().contains(line("earlier lines not kept")));
}

TEST_F(DeploymentManagerTest, AManagerThatGoesStopsItsRunningCommands) {
    // The process id is written before "started" is printed, so the file is complete once that
    // line is heard. The final wait keeps the shell alive as the parent of the background sleep.
    project.script(line("deploy"), "sleep 60 &\necho $! > \"$d/grandchild\"\necho started\nwait\n");
    bool heard = false;
    bool started = false;
    QObject::connect(manager.get(), &DeploymentManager::deploymentLogAppended, &receiver,
                     [&started](const QUuid&, const QStringList& lines) { started = started || lines.contains(line("started")); });
    manager->deploy(kamal(), project.previousCommit(), project.repository(), &receiver, [&heard](auto) { heard = true; });
    ASSERT_TRUE(test::waitUntil([&started] { return started; }));
    // Going away in the middle of a run has to end the whole process tree. Stopping just the shell
    // would leave the sleep running for up to a minute.
    manager.reset();
    const pid_t grandchild = test::readFile(project.fakeDir() + line("/grandchild")).trimmed().toInt();
    ASSERT_GT(grandchild, 0);
    // An ended process stays listed under /proc until it is reaped, so a missing entry and the
    // zombie state both count as gone. In stat the state letter follows the closing parenthesis of
    // the command name, which is why the search is for ") Z ".
    EXPECT_TRUE(test::waitUntil([grandchild] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(grandchild));
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    }));
    // The manager waited for its workers as it went: whatever they posted has arrived by now.
    ASSERT_TRUE(test::deliverPostedEvents());
    // A deployment cut off by the manager's end reports neither success nor failure: its callback
    // is dropped.
    EXPECT_FALSE(heard);
}

TEST_F(DeploymentManagerTest, HistoryForATargetMatchesNameAndKind) {
    seedHistory(8, line("Kamal (Shop)"));
    start();
    // Stored targets get new ids when they are read, so an id could not find them again. Name and
    // kind together identify a target, and changing just the kind below finds nothing.
    DeploymentTarget same = kamal();
    // All 8 seeded records match, and the limit of 5 takes them from the front, so the first one
    // is the record that logged "0". A limit of 0 gives an empty list, not an unlimited one.
    EXPECT_EQ(manager->getDeploymentHistory(same, 5).size(), 5);
    EXPECT_EQ(manager->getDeploymentHistory(same, 5)[0].result->logs, QStringList{line("0")});
    EXPECT_TRUE(manager->getDeploymentHistory(same, 0).isEmpty());
    same.type = DeploymentType{line("hatchbox")};
    EXPECT_TRUE(manager->getDeploymentHistory(same, 5).isEmpty());
}

TEST_F(DeploymentManagerTest, TheHistoryIsBoundedInRecordsAndStoredLines) {
    seedHistory(int(DeploymentManager::kMaxHistory) + 10, line("Kamal (Shop)"));
    start();
    // Loading trims too: ten records too many were seeded, and the size is at the limit before
    // anything is deployed. The deployment below then has to push an old record out to make room.
    EXPECT_EQ(manager->deploymentHistory().size(), DeploymentManager::kMaxHistory);
    project.script(line("deploy"), "i=0; while [ $i -lt 1000 ]; do echo \"line $i\"; i=$((i+1)); done\n");
    ASSERT_TRUE(run(kamal()));
    EXPECT_EQ(manager->deploymentHistory().size(), DeploymentManager::kMaxHistory);
    const QStringList logs = manager->deploymentHistory()[0].result->logs;
    EXPECT_EQ(logs.size(), DeploymentManager::kMaxStoredLogLines + 1);
    // The cut takes lines from the front, so the closing message is still there.
    EXPECT_EQ(logs.last(), line("Kamal deployment successful!"));
}

TEST_F(DeploymentManagerTest, AnUnreadableHistoryIsKeptAsideBeforeItIsReplaced) {
    start();
    // Having no stored history is the normal first start and must not be logged as a failure.
    EXPECT_FALSE(log.containsPart(line("deployment history")));
    // This is valid JSON, but "pendin" is no status, and one record that cannot be read makes the
    // whole history unreadable.
    const QByteArray garbage = R"([{"status":"pendin"}])";
    home.defaults().set(line("DeploymentHistory"), garbage);
    log.clear();
    start();
    EXPECT_TRUE(manager->deploymentHistory().isEmpty());
    EXPECT_TRUE(log.containsPart(line("Failed to load deployment history: ")));
    const QStringList aside = QDir(home.paths().dataDir()).entryList({line("DeploymentHistory.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(test::readFile(home.paths().dataDir() + QLatin1Char('/') + aside[0]), garbage);
    // Loading copies the bytes aside and leaves the history file as it was. The next save is what
    // replaces them, and the file then reads back with just the one new record.
    EXPECT_EQ(storedHistory(), garbage);
    ASSERT_TRUE(run(kamal()));
    ASSERT_TRUE(historyFromJson(storedHistory()));
    EXPECT_EQ(historyFromJson(storedHistory())->size(), 1);
}

TEST_F(DeploymentManagerTest, TheHistoryMovesOutOfTheUserDefaultsIntoAFileOfItsOwnOnce) {
    seedHistory(3, line("old"));
    start();
    EXPECT_EQ(manager->deploymentHistory().size(), 3);
    // Moving means that the entry is also taken out of the defaults; if it stayed there, the old
    // list could be picked up again at a later start.
    EXPECT_FALSE(home.defaults().contains(line("DeploymentHistory")));
    ASSERT_TRUE(historyFromJson(storedHistory()));
    EXPECT_EQ(historyFromJson(storedHistory())->size(), 3);
    // Both bits under the mask must be off, so that neither the group nor other users can read the
    // deployment logs.
    EXPECT_EQ(QFile(historyFile()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    // A deployment is written to the file, and the defaults stay without the history.
    ASSERT_TRUE(run(kamal()));
    // Three moved records and the new one. The restart below must find all four in the file, as
    // the defaults no longer hold any.
    EXPECT_EQ(historyFromJson(storedHistory())->size(), 4);
    EXPECT_FALSE(home.defaults().contains(line("DeploymentHistory")));
    start();
    EXPECT_EQ(manager->deploymentHistory().size(), 4);
}

TEST_F(DeploymentManagerTest, AnUnreadableHistoryThatCannotBeKeptAsideIsNotWrittenOver) {
    const QByteArray garbage = "not a history";
    home.defaults().set(line("DeploymentHistory"), garbage);
    QDir().mkpath(home.paths().velmoraRoot());
    // A plain file where the directory should be makes every write below that path fail, so
    // neither the copy aside nor a new history file can be made.
    test::writeFile(home.paths().dataDir(), "a file where the data folder belongs");
    start();
    EXPECT_TRUE(log.containsPart(line("Could not keep the unreadable deployment history aside")));
    ASSERT_TRUE(run(kamal()));
    // The deployment itself still succeeds and is remembered in memory. The defaults hold the only
    // copy of the unreadable bytes, so they must stay untouched when saving fails.
    EXPECT_EQ(manager->deploymentHistory().size(), 1);
    EXPECT_EQ(home.defaults().data(line("DeploymentHistory")), garbage);
    EXPECT_TRUE(log.containsPart(line("Failed to save deployment history: ")));
}

TEST_F(DeploymentManagerTest, KamalRequestsGoOnlyToKamalTargets) {
    project.script(line("status"), "echo 'web running'\n");
    // The outer optional says whether the callback has come and the inner one is its answer, so
    // "no status" can be told from "not answered yet".
    std::optional<std::optional<KamalStatus>> hatchboxStatus;
    manager->getKamalStatus(target(), project.folder(), &receiver, [&](std::optional<KamalStatus> s) { hatchboxStatus = s; });
    ASSERT_TRUE(test::waitUntil([&] { return hatchboxStatus.has_value(); }));
    EXPECT_FALSE(hatchboxStatus->has_value());
    std::optional<std::optional<KamalStatus>> status;
    manager->getKamalStatus(kamal(), project.folder(), &receiver, [&](std::optional<KamalStatus> s) { status = s; });
    ASSERT_TRUE(test::waitUntil([&] { return status.has_value(); }));
    ASSERT_TRUE(status->has_value());
    EXPECT_TRUE((*status)->isHealthy);
    std::optional<std::optional<Result<QStringList, DeploymentError>>> logs;
    manager->getKamalLogs(kamal({{line("environment"), line("staging")}}), project.folder(), std::nullopt, &receiver,
                          [&](auto l) { logs = l; });
    ASSERT_TRUE(test::waitUntil([&] { return logs.has_value(); }));
    // Exactly two commands ran, so the request for the Hatchbox target started none. The
    // configured environment became "-d staging", while the status request without one has no -d,
    // and passing nullopt added nothing to the logs command.
    EXPECT_EQ(project.calls(), (QStringList{line("exec kamal status"), line("exec kamal logs -d staging")}));
}

TEST_F(DeploymentManagerTest, TargetsComeFromTheSiteByItsDeploymentType) {
    ProjectSite site(line("Shop"), project.folder());
    EXPECT_TRUE(DeploymentManager::getDeploymentTargets(site).isEmpty());
    site.setDeploymentType(line("kamal"));
    // Naming the type is not enough: the site must also have that kind enabled.
    EXPECT_TRUE(DeploymentManager::getDeploymentTargets(site).isEmpty());
    site.setKamalEnabled(true);
    const auto kamalTargets = DeploymentManager::getDeploymentTargets(site);
    ASSERT_EQ(kamalTargets.size(), 1);
    EXPECT_EQ(kamalTargets[0].name, line("Kamal (Shop)"));
    // Each call makes new ids, so an id from one list cannot be looked up in a later one.
    EXPECT_NE(DeploymentManager::getDeploymentTargets(site)[0].id, kamalTargets[0].id);
    // Kamal stays enabled from above, yet from here on no Kamal target comes back: the deployment
    // type picks the kind.
    site.setDeploymentType(line("hatchbox"));
    site.setHatchboxEnabled(true);
    site.setHatchboxAppId(line("1"));
    site.setHatchboxAccountId(line("2"));
    site.setHatchboxDeployToken(kDeployToken);
    // Everything but the bearer token is set, and a half-configured site offers no target instead
    // of one that lacks a token.
    EXPECT_TRUE(DeploymentManager::getDeploymentTargets(site).isEmpty());
    site.setHatchboxBearerToken(kBearer);
    ASSERT_EQ(DeploymentManager::getDeploymentTargets(site).size(), 1);
    EXPECT_EQ(DeploymentManager::getDeploymentTargets(site)[0].type.rawValue, line("hatchbox"));
}
