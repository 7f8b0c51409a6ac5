#include "models/ProjectSite.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "support/DeliveredCalls.h"
#include "support/TempHome.h"

#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace velmora;

namespace {
// Stands in for the process manager: records calls and answers as told. A start can be held until
// the test lets it go, to act while it runs.
class ScriptedController : public SiteProcessController {
public:
    std::atomic<int> starts{0};
    std::atomic<int> held{0}; // starts that have waited for release()
    std::atomic<int> stops{0};
    QString failWith;
    std::optional<QString> startedWithProcess;
    std::optional<QString> startedName;

    void hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_cv.notify_all();
    }

    Result<void, QString> startSite(const SiteSnapshot& site) override {
        {
            std::unique_lock lock(m_mutex);
            if (m_held)
                ++held;
            m_cv.wait(lock, [this] { return !m_held; });
            startedName = site.name;
        }
        ++starts;
        if (!failWith.isEmpty())
            return Result<void, QString>::failure(failWith);
        return {};
    }
    Result<void, QString> startSite(const SiteSnapshot& site, const ProjectProcess& process) override {
        startedWithProcess = process.name;
        return startSite(site);
    }
    void stopSite(const SiteSnapshot&) override { ++stops; }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
};

struct RunStateTest : ::testing::Test {
    test::TempHome home;
    ScriptedController controller;
    SiteRunner runner{controller, std::chrono::milliseconds(20)};
    ProjectSite site{QStringLiteral("S"), QStringLiteral("/s")};
    std::vector<SiteStatus> seen;

    void SetUp() override {
        QObject::connect(&site, &ProjectSite::changed, &site, [this] {
            if (seen.empty() || seen.back() != site.status())
                seen.push_back(site.status());
        });
    }
};
} // namespace

TEST_F(RunStateTest, StartMovesThroughStartingToRunningOnTheMainThread) {
    int calls = 0;
    bool ok = false;
    site.setStatus(SiteStatus::Error);
    runner.start(site, [&](const Result<void, QString>& r) {
        ++calls;
        ok = r.ok();
    });
    EXPECT_EQ(site.status(), SiteStatus::Starting);
    ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(site.status(), SiteStatus::Running);
    EXPECT_TRUE(ok);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(controller.startedName, QStringLiteral("S")); // from the snapshot

    // Starting a running site reports success before returning and calls nothing.
    bool immediate = false;
    runner.start(site, [&](const Result<void, QString>& r) { immediate = r.ok(); });
    EXPECT_TRUE(immediate);
    EXPECT_EQ(controller.starts.load(), 1);
}

TEST_F(RunStateTest, FailedStartLeavesErrorWithTheControllersError) {
    controller.failWith = QStringLiteral("Procfile not found at path: /s");
    std::optional<QString> error;
    runner.start(site, ProjectProcess{QStringLiteral("web"), QStringLiteral("x"), true, {}, {}},
                 [&](const Result<void, QString>& r) { error = r.ok() ? QString() : r.error(); });
    ASSERT_TRUE(test::waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, QStringLiteral("Procfile not found at path: /s"));
    EXPECT_EQ(site.status(), SiteStatus::Error);
    EXPECT_EQ(controller.startedWithProcess, QStringLiteral("web"));

    // Stopping a site that is not running succeeds at once without the process manager.
    bool stopped = false;
    runner.stop(site, [&](const Result<void, QString>& r) { stopped = r.ok(); });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(controller.stops.load(), 0);
    EXPECT_EQ(site.status(), SiteStatus::Error);
}

TEST_F(RunStateTest, RestartOfARunningSiteStopsThenStartsAfterTheDelay) {
    site.setStatus(SiteStatus::Running);
    seen.clear();
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    runner.restart(site, [&](const Result<void, QString>&) { done = true; });
    EXPECT_EQ(site.status(), SiteStatus::Stopping);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_GE(timer.elapsed(), 20);
    EXPECT_EQ(seen, (std::vector<SiteStatus>{SiteStatus::Stopping, SiteStatus::Stopped, SiteStatus::Starting,
                                             SiteStatus::Running}));
    EXPECT_EQ(controller.stops.load(), 1);
    EXPECT_EQ(controller.starts.load(), 1);
}

// The background work holds a copy of the site, never the record: a site deleted while its start
// runs is not touched afterwards, and its completion is dropped with it.
TEST_F(RunStateTest, SiteDeletedWhileItsStartRunsIsLeftAlone) {
    auto* doomed = new ProjectSite(QStringLiteral("Doomed"), QStringLiteral("/d"));
    controller.hold();
    bool completed = false;
    test::DeliveredCalls delivered;
    runner.start(*doomed, [&](const Result<void, QString>&) { completed = true; });
    EXPECT_EQ(doomed->status(), SiteStatus::Starting);
    delete doomed;
    controller.release();
    ASSERT_TRUE(test::waitUntil([&] { return controller.starts.load() == 1; }));
    // The result reaches the main thread, where it finds no site.
    ASSERT_TRUE(test::waitUntil([&] { return delivered.count() >= 1; }));
    ASSERT_TRUE(test::deliverPostedEvents());
    EXPECT_FALSE(completed);
    EXPECT_EQ(controller.startedName, QStringLiteral("Doomed"));
}

// A runner that goes away first waits for the work it handed out; nothing arrives afterwards.
TEST_F(RunStateTest, RunnerDestroyedWhileAStartRunsWaitsForIt) {
    controller.hold();
    bool completed = false;
    std::atomic<bool> leaving{false};
    std::atomic<bool> released{false};
    std::thread releaser;
    {
        SiteRunner shortLived(controller);
        shortLived.start(site, [&](const Result<void, QString>&) { completed = true; });
        // The start runs, held inside the controller, when the runner goes; it is let go only then.
        ASSERT_TRUE(test::waitUntil([this] { return controller.held.load() == 1; }));
        releaser = std::thread([this, &leaving, &released] {
            for (int i = 0; i < 10000 && !leaving.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            released = true;
            controller.release();
        });
        leaving = true;
    } // returns only once the held start has been let go and has ended
    EXPECT_TRUE(released.load());
    releaser.join();
    EXPECT_EQ(controller.starts.load(), 1);
    ASSERT_TRUE(test::deliverPostedEvents()); // what the ended start posted has arrived by now
    EXPECT_FALSE(completed);
    EXPECT_EQ(site.status(), SiteStatus::Starting);
}
