/*
 * Tests the installation queue and its manager with fake installers, so nothing is downloaded. A
 * test inserts environments into a real store, starts them on the manager and runs the event loop
 * until queueIdle. The steps run on the queue's thread and note their names in the fixture's order
 * list, while statuses, errors and tasks are read on the test's thread. Further tests cover
 * recovery after a quit, observers, removed environments and cancelling.
 */
#include "runtimes/InstallationManager.h"

#include "RuntimeTestSupport.h"
#include "models/ModelStore.h"
#include "models/ModelContext.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;

namespace {

struct QueueFixture : ::testing::Test {
    TempHome home;
    std::unique_ptr<ModelStore> store;
    // Guards order, which the queue's thread appends to. The tests read the list only after the
    // queue has reported that it is idle.
    std::mutex mutex;
    QStringList order; // what ran, on the queue's thread

    void SetUp() override {
        auto opened = ModelStore::open(home.file(QStringLiteral("velmora.store")), home.secureStore(), home.ports());
        ASSERT_TRUE(opened.ok());
        store = std::move(opened).value();
    }
    ModelContext& context() { return store->mainContext(); }

    // Makes a fake installer that notes its call, reports half and full progress, and succeeds,
    // except for version 9.9.9. That one fails after having reported 1.0, so full progress alone
    // must not count as success.
    InstallationQueue::Installer installer(const QString& runtime) {
        return [this, runtime](const QString& version,
                               const ProgressCallback& progress) -> Result<void, InstallError> {
            {
                // The lock covers only the append and is released before the progress callback, so
                // code called from there never runs under it.
                std::lock_guard lock(mutex);
                order.append(runtime + u' ' + version);
            }
            progress(QStringLiteral("Downloading ") + version, 0.5);
            progress(QStringLiteral("Done"), 1.0);
            if (version == QStringLiteral("9.9.9"))
                return Result<void, InstallError>::failure(
                    {QStringLiteral("X"), 5, QStringLiteral("It broke"), {}});
            return {};
        };
    }
    // Both runtimes share one function for the defaults, so its entry in order names only the
    // version. The last step stays empty; the cancel test fills in its own.
    InstallationQueue::Steps steps() {
        const auto post = [this](const EnvironmentSnapshot& env,
                                 const ProgressCallback& report) -> Result<void, InstallError> {
            {
                std::lock_guard lock(mutex);
                order.append(QStringLiteral("defaults ") + env.version);
            }
            report(QStringLiteral("Installing default Node packages..."), 0.85);
            report(QStringLiteral("Default Node packages installed successfully"), 1.0);
            return {};
        };
        return {installer(QStringLiteral("ruby")), installer(QStringLiteral("node")), post, post, {}};
    }
    // Inserted into the store's context, which the manager is later given as well. The returned
    // pointer is for looking, not for deleting.
    RuntimeEnvironment* environment(RuntimeType type, const QString& version) {
        auto* env = new RuntimeEnvironment(version, type, version);
        context().insert(env);
        return env;
    }
    // Copies plain values out of the model object, so the steps work on a copy and need not touch
    // the model from the queue's thread.
    static EnvironmentSnapshot snapshot(const RuntimeEnvironment& env) {
        EnvironmentSnapshot s;
        s.id = env.id();
        s.name = env.name();
        s.version = env.version();
        s.runtimeType = env.runtimeType();
        return s;
    }
};

} // namespace

TEST(InstallationQueuePhase, FirstMatchingPartDecides) {
    // The text contains both "download" and "install", and the earlier rule wins.
    EXPECT_EQ(InstallationQueue::phase(QStringLiteral("Download and install")),
              InstallationPhase::Downloading);
    EXPECT_EQ(InstallationQueue::phase(QStringLiteral("Extracting")), InstallationPhase::Extracting);
    EXPECT_EQ(InstallationQueue::phase(QStringLiteral("Configuring")), InstallationPhase::Configuring);
    EXPECT_EQ(InstallationQueue::phase(QStringLiteral("build step")), InstallationPhase::Compiling);
    // Capitals do not matter, and a text without any known part, as in the next line, counts as
    // installing.
    EXPECT_EQ(InstallationQueue::phase(QStringLiteral("VERIFYING NOW")), InstallationPhase::Verifying);
    EXPECT_EQ(InstallationQueue::phase(QStringLiteral("Almost there")), InstallationPhase::Installing);
}

TEST_F(QueueFixture, RunsOneAtATimeInOrderAndGoesOnAfterAFailure) {
    InstallationManager manager(steps(), &QueueFixture::snapshot);
    auto* a = environment(RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    auto* b = environment(RuntimeType::Ruby, QStringLiteral("9.9.9"));
    auto* c = environment(RuntimeType::Ruby, QStringLiteral("3.3.0"));
    // Created before anything is started, so that the signal cannot be missed.
    QSignalSpy idle(&manager, &InstallationManager::queueIdle);
    // A screen that reacts to the failed status finds the reason already written.
    std::optional<QString> errorWhenFailed;
    // Keeps only what is seen at the first notice with the failed status. If the status were set
    // before the error, this would hold an empty text and the comparison below would fail.
    QObject::connect(b, &PersistentModel::changed, b, [&] {
        if (b->installationStatus() == InstallationStatus::Failed && !errorWhenFailed)
            errorWhenFailed = b->installationError().value_or(QString());
    });
    for (auto* env : {a, b, c})
        ASSERT_TRUE(manager.startInstallation(*env, context()).ok());
    // The environment c stands behind two others, yet it already has a task and the installing
    // status: both are set at the start, not when its turn comes.
    InstallationTask* taskOfC = manager.activeTask(c->id());
    ASSERT_NE(taskOfC, nullptr);
    EXPECT_EQ(taskOfC->currentMessage(), QStringLiteral("Preparing installation..."));
    EXPECT_EQ(taskOfC->progress(), 0.0);
    EXPECT_EQ(c->installationStatus(), InstallationStatus::Installing);

    ASSERT_TRUE(waitUntil([&] { return idle.count() > 0; }));
    // Five entries for three environments: the failed 9.9.9 never reaches the defaults step, and
    // 3.3.0 still gets its turn after it.
    EXPECT_EQ(order, (QStringList{QStringLiteral("node 20.11.0"), QStringLiteral("defaults 20.11.0"),
                                  QStringLiteral("ruby 9.9.9"), QStringLiteral("ruby 3.3.0"),
                                  QStringLiteral("defaults 3.3.0")}));
    EXPECT_EQ(a->installationStatus(), InstallationStatus::Installed);
    EXPECT_EQ(b->installationStatus(), InstallationStatus::Failed);
    EXPECT_EQ(b->installationError(), QStringLiteral("It broke"));
    EXPECT_EQ(errorWhenFailed, QStringLiteral("It broke"));
    EXPECT_EQ(c->installationStatus(), InstallationStatus::Installed);
    EXPECT_TRUE(manager.activeEnvironmentIds().isEmpty());
    // The pointer may still be used here because a finished task stays in the store for two
    // seconds. These reads must come before the wait below.
    EXPECT_EQ(taskOfC->progress(), 1.0);
    EXPECT_EQ(taskOfC->currentMessage(), QStringLiteral("Installation completed successfully"));

    // Steps: the installer's fractions scaled by 0.8, the defaults unscaled, in phase installing.
    const auto stepsOfC = taskOfC->steps();
    ASSERT_EQ(stepsOfC.size(), 4);
    // The installer reported 0.5, and 0.5 times 0.8 is 0.4; its final 1.0 becomes 0.8. The
    // defaults then go on from 0.85 to 1.0 as reported, so the bar does not run backwards.
    EXPECT_DOUBLE_EQ(stepsOfC.at(0).progress, 0.4);
    EXPECT_EQ(stepsOfC.at(0).phase, InstallationPhase::Downloading);
    EXPECT_DOUBLE_EQ(stepsOfC.at(1).progress, 0.8);
    EXPECT_EQ(stepsOfC.at(2).phase, InstallationPhase::Installing);
    EXPECT_DOUBLE_EQ(stepsOfC.at(3).progress, 1.0);

    // The failed task stays; the finished ones leave the store two seconds later.
    ASSERT_TRUE(
        waitUntil([&] { return context().fetch<InstallationTask>().size() == 1; }, std::chrono::seconds(5)));
    EXPECT_EQ(context().fetch<InstallationTask>().first()->errorMessage(), QStringLiteral("It broke"));

    // Late reports for a finished environment change nothing.
    manager.updateProgress(c->id(), InstallationPhase::Compiling, QStringLiteral("late"), 0.1);
    // Nothing is active for b any more, so this must not turn its failure into a success.
    manager.completeInstallation(b->id());
    EXPECT_EQ(b->installationStatus(), InstallationStatus::Failed);
}

TEST_F(QueueFixture, AnInstallationLeftRunningByAQuitIsFailedAtNextStart) {
    auto* env = environment(RuntimeType::Ruby, QStringLiteral("3.3.0"));
    // Builds by hand what a quit in the middle of a build leaves behind: a task without an end
    // time and an environment still marked as installing.
    auto* task = new InstallationTask(env->id(), InstallationPhase::Compiling);
    task->setEnvironment(env);
    context().insert(task);
    env->setInstallationStatus(InstallationStatus::Installing);
    auto* done = environment(RuntimeType::NodeJs, QStringLiteral("20.0.0"));
    done->setInstallationStatus(InstallationStatus::Installed);
    ASSERT_TRUE(context().save().ok());

    // The result counts the repaired tasks. The installed environment has no open task and has to
    // stay as it is.
    EXPECT_EQ(InstallationManager::recoverInterruptedTasks(context()), 1);
    EXPECT_EQ(task->errorMessage(), QStringLiteral("Installation interrupted"));
    EXPECT_TRUE(task->completedAt().has_value());
    EXPECT_EQ(env->installationStatus(), InstallationStatus::Failed);
    EXPECT_EQ(env->installationError(), QStringLiteral("Installation interrupted"));
    EXPECT_EQ(done->installationStatus(), InstallationStatus::Installed);
    // Recovery saves its own changes, so the caller need not.
    EXPECT_FALSE(context().hasChanges());
    // The task now has an end time, so a second pass finds nothing to repair.
    EXPECT_EQ(InstallationManager::recoverInterruptedTasks(context()), 0);
}

namespace {
// Writes each callback down as a short text in the order of arrival, so a test can look for an
// event together with its error message.
class RecordingObserver : public QObject, public InstallationObserver {
public:
    QStringList events;
    void installationDidUpdateProgress(InstallationTask*) override {
        events.append(QStringLiteral("progress"));
    }
    void installationDidComplete(InstallationTask*) override { events.append(QStringLiteral("complete")); }
    void installationDidFail(InstallationTask*, const QString& e) override {
        events.append(QStringLiteral("fail ") + e);
    }
};
} // namespace

TEST_F(QueueFixture, ObserversHearLaterAndDeletedEnvironmentsAreLetGo) {
    InstallationManager manager(steps(), &QueueFixture::snapshot);
    auto* env = environment(RuntimeType::Ruby, QStringLiteral("9.9.9"));
    RecordingObserver observer;
    ASSERT_TRUE(manager.startInstallation(*env, context()).ok());
    manager.addObserver(env->id(), &observer);
    // Reported from the test's own thread, where a direct call to the observer would already show
    // in the next line. Observers are told from the event loop instead.
    manager.updateProgress(env->id(), InstallationPhase::Downloading, QStringLiteral("x"), 0.1);
    EXPECT_TRUE(observer.events.isEmpty()); // never inside the call
    QSignalSpy idle(&manager, &InstallationManager::queueIdle);
    ASSERT_TRUE(waitUntil([&] { return idle.count() > 0; }));
    ASSERT_TRUE(waitUntil([&] { return observer.events.contains(QStringLiteral("fail It broke")); }));

    auto* gone = environment(RuntimeType::Ruby, QStringLiteral("3.3.0"));
    ASSERT_TRUE(manager.startInstallation(*gone, context()).ok());
    // Copied before the removal, because the object must not be used afterwards.
    const QUuid id = gone->id();
    context().remove(gone);
    // The count passes 1 with the second idle signal, so the queue has come to its end even though
    // the environment was removed under a pending installation.
    ASSERT_TRUE(waitUntil([&] { return idle.count() > 1; }));
    EXPECT_FALSE(manager.activeEnvironmentIds().contains(id));
}

TEST_F(QueueFixture, CancelTakesAWaitingInstallationOutAndEndsTheRunningOne) {
    // Atomic because the queue's thread and the test's thread both use these flags. They are
    // declared before the manager, so they are still there while it shuts down.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};
    InstallationQueue::Steps s = steps();
    // This installer ends only when cancelRunning sets the flag, so the first installation is sure
    // to be running while the second one waits.
    s.installRuby = [&](const QString&, const ProgressCallback&) -> Result<void, InstallError> {
        started = true;
        while (!cancelled) // a long build, until its tool is ended
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Result<void, InstallError>::failure({QStringLiteral("RubyBinaryManager"), 15, QStringLiteral("killed"), {}});
    };
    s.cancelRunning = [&] { cancelled = true; };
    InstallationManager manager(s, &QueueFixture::snapshot);
    auto* running = environment(RuntimeType::Ruby, QStringLiteral("3.3.0"));
    auto* waiting = environment(RuntimeType::Ruby, QStringLiteral("3.2.0"));
    QSignalSpy idle(&manager, &InstallationManager::queueIdle);
    ASSERT_TRUE(manager.startInstallation(*running, context()).ok());
    ASSERT_TRUE(manager.startInstallation(*waiting, context()).ok());
    // Without this wait the first installation might not have begun, and the test would cancel two
    // waiting ones.
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));

    manager.cancelInstallation(waiting->id());
    // Failed at once, without waiting for the queue, as a waiting installation has no process to
    // end.
    EXPECT_EQ(waiting->installationStatus(), InstallationStatus::Failed);
    EXPECT_EQ(waiting->installationError(), QStringLiteral("Installation cancelled"));
    // Taking out the waiting one must not touch the tool of the installation that is running.
    EXPECT_FALSE(cancelled.load());

    manager.cancelInstallation(running->id());
    ASSERT_TRUE(waitUntil([&] { return idle.count() > 0; }));
    EXPECT_EQ(running->installationStatus(), InstallationStatus::Failed);
    // The installer itself returned "killed"; the user's cancellation takes precedence over that
    // text.
    EXPECT_EQ(running->installationError(), QStringLiteral("Installation cancelled"));
    EXPECT_TRUE(manager.activeEnvironmentIds().isEmpty());
}
