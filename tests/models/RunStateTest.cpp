#include "models/ProjectSite.h"
#include "models/SiteProcessController.h"
#include "support/TempHome.h"

#include <QElapsedTimer>

#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

using namespace velmora;

namespace {
// Stands in for the process manager: records calls and answers as told.
class ScriptedController : public SiteProcessController {
public:
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    QString failWith;
    std::optional<QString> startedWithProcess;

    Result<void, QString> startSite(ProjectSite&) override {
        ++starts;
        if (!failWith.isEmpty())
            return Result<void, QString>::failure(failWith);
        return {};
    }
    Result<void, QString> startSite(ProjectSite& site, const ProjectProcess& process) override {
        startedWithProcess = process.name;
        return startSite(site);
    }
    void stopSite(ProjectSite&) override { ++stops; }
};

struct RunStateTest : ::testing::Test {
    test::TempHome home;
    std::shared_ptr<ScriptedController> controller = std::make_shared<ScriptedController>();
    ProjectSite site{QStringLiteral("S"), QStringLiteral("/s")};
    std::vector<SiteStatus> seen;

    void SetUp() override {
        SiteProcessController::setShared(controller);
        QObject::connect(&site, &ProjectSite::changed, &site, [this] {
            if (seen.empty() || seen.back() != site.status())
                seen.push_back(site.status());
        });
    }
    void TearDown() override { SiteProcessController::setShared(nullptr); }
};
} // namespace

TEST_F(RunStateTest, StartMovesThroughStartingToRunningOnTheMainThread) {
    int calls = 0;
    bool ok = false;
    site.setStatus(SiteStatus::Error);
    site.start([&](const Result<void, QString>& r) {
        ++calls;
        ok = r.ok();
    });
    EXPECT_EQ(site.status(), SiteStatus::Starting);
    ASSERT_TRUE(test::waitUntil([&] { return calls > 0; }));
    EXPECT_EQ(site.status(), SiteStatus::Running);
    EXPECT_TRUE(ok);
    EXPECT_EQ(calls, 1);

    // Starting a running site reports success before returning and calls nothing.
    bool immediate = false;
    site.start([&](const Result<void, QString>& r) { immediate = r.ok(); });
    EXPECT_TRUE(immediate);
    EXPECT_EQ(controller->starts.load(), 1);
}

TEST_F(RunStateTest, FailedStartLeavesErrorWithTheControllersError) {
    controller->failWith = QStringLiteral("Procfile not found at path: /s");
    std::optional<QString> error;
    site.start(ProjectProcess{QStringLiteral("web"), QStringLiteral("x"), true, {}, {}},
               [&](const Result<void, QString>& r) { error = r.ok() ? QString() : r.error(); });
    ASSERT_TRUE(test::waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, QStringLiteral("Procfile not found at path: /s"));
    EXPECT_EQ(site.status(), SiteStatus::Error);
    EXPECT_EQ(controller->startedWithProcess, QStringLiteral("web"));

    // Stopping a site that is not running succeeds at once without the process manager.
    bool stopped = false;
    site.stop([&](const Result<void, QString>& r) { stopped = r.ok(); });
    EXPECT_TRUE(stopped);
    EXPECT_EQ(controller->stops.load(), 0);
    EXPECT_EQ(site.status(), SiteStatus::Error);
}

TEST_F(RunStateTest, RestartOfARunningSiteStopsThenStartsASecondLater) {
    site.setStatus(SiteStatus::Running);
    seen.clear();
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    site.restart([&](const Result<void, QString>&) { done = true; });
    EXPECT_EQ(site.status(), SiteStatus::Stopping);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));
    EXPECT_GE(timer.elapsed(), 950);
    EXPECT_EQ(seen, (std::vector<SiteStatus>{SiteStatus::Stopping, SiteStatus::Stopped, SiteStatus::Starting,
                                             SiteStatus::Running}));
    EXPECT_EQ(controller->stops.load(), 1);
    EXPECT_EQ(controller->starts.load(), 1);
}
