#include "models/ProjectSite.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "serving/CaddyManager.h"
#include "serving/HostsFileManager.h"
#include "serving/SSLCertificateGenerator.h"
#include "serving/ServingTestSupport.h"
#include "sites/lifecycle/SiteManager.h"
#include "support/LoopbackHttpServer.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::serving;
using namespace velmora::sites;

namespace {

// Stands in for the process manager: the site's web process is the loopback server of the test.
class CountingController : public SiteProcessController {
public:
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    // An empty Result means success, so the start carries on to the Caddy routing although no
    // process was launched.
    Result<void, QString> startSite(const SiteSnapshot&) override {
        ++starts;
        return {};
    }
    // Forwards to the overload above, so a start adds exactly one to the counter whichever
    // overload is called.
    Result<void, QString> startSite(const SiteSnapshot& s, const ProjectProcess&) override {
        return startSite(s);
    }
    void stopSite(const SiteSnapshot&) override { ++stops; }
    // Kept to report an exit as the process manager does, from a thread of its own.
    void setExitObserver(ExitObserver o) override {
        // Taken here and in reportExit, so the observer cannot be swapped while it runs. The mutex
        // is not recursive: an observer that called setExitObserver itself would deadlock.
        std::lock_guard lock(mutex);
        observer = std::move(o);
    }
    void reportExit(const QUuid& siteId, const QString& message) {
        // The join makes the call synchronous: on return the observer has already run on the other
        // thread, and the captured this was valid throughout. What the observer hands on to the
        // main thread may still be pending, so callers wait for the effect.
        std::thread([this, siteId, message] {
            std::lock_guard lock(mutex);
            if (observer)
                observer(siteId, message);
        }).join();
    }
    std::mutex mutex;
    ExitObserver observer;
};

class SiteManagerTest : public ::testing::Test {
protected:
    SiteManagerTest()
        : paths(test::servingPaths(home))
        , runner(test::sandboxedRunner(paths), home.executor())
        , hosts(paths.system.hostsFile, runner)
        , certificates(paths, executor, runner) {
        // Starts with the localhost line alone, so a later search for shop.test finds only what
        // was added during the test.
        test::writeFile(paths.system.hostsFile, "127.0.0.1 localhost\n");
        backend.route("GET", QStringLiteral("/"), test::HttpResponse::text("hello from the site"));
        caddy = std::make_unique<CaddyManager>(paths, ServingSettings{}, executor, hosts);
        caddy->setStartCheckDelay(std::chrono::milliseconds(300)); // no start here is meant to fail
        manager = std::make_unique<SiteManager>(*caddy, siteRunner, hosts, certificates);
    }
    ~SiteManagerTest() override {
        // The manager was built on *caddy, so it has to go first. The objects both of them use are
        // members and live until after this body.
        manager.reset();
        caddy.reset();
    }
    // The new site is a child of owner, which is declared before caddy and manager and so outlives
    // them. Each site gets the same backend port, so they all answer with the same text and differ
    // by domain alone.
    ProjectSite* site(const QString& name) {
        auto* s = new ProjectSite(name, home.file(name), std::nullopt, std::nullopt, &owner);
        s->setHttpPort(backend.port());
        manager->addSite(s);
        return s;
    }
    // Turns a callback operation into a blocking one: start receives a completion that fills
    // outcome, and the wait lasts up to 30 seconds. Without an answer the EXPECT fails and a "no
    // answer" failure is returned, so a caller's ASSERT_TRUE ends the test as well.
    Result<void, QString> wait(const std::function<void(SiteManager::Completion)>& start) {
        std::optional<Result<void, QString>> outcome;
        start([&](const Result<void, QString>& o) { outcome = o; });
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(30)));
        return outcome.value_or(Result<void, QString>::failure(QStringLiteral("no answer")));
    }
    QByteArray viaCaddy(const QString& host) {
        return test::fetch({QStringLiteral("-H"), QStringLiteral("Host: ") + host,
                            QStringLiteral("http://127.0.0.1:%1/").arg(paths.httpPort)});
    }

    // Members are built in this order, whatever the order of the constructor's list. Paths needs
    // home, hosts needs runner, certificates needs executor, and siteRunner needs controller, so
    // none of these may move above what it uses.
    test::TempHome home;
    ServingPaths paths;
    PrivilegedRunner runner;
    HostsFileManager hosts;
    ProcessCommandExecutor executor;
    SSLCertificateGenerator certificates;
    test::LoopbackHttpServer backend;
    CountingController controller;
    SiteRunner siteRunner{controller, std::chrono::milliseconds(20)};
    QObject owner;
    std::unique_ptr<CaddyManager> caddy;
    std::unique_ptr<SiteManager> manager;
};

} // namespace

TEST_F(SiteManagerTest, StartServesTheSiteThroughCaddyAndTheLastStopStopsCaddy) {
    ProjectSite* shop = site(QStringLiteral("Shop"));
    LogCapture log;
    ASSERT_TRUE(wait([&](auto done) { manager->startSite(shop, done); }));
    EXPECT_TRUE(caddy->isRunning());
    EXPECT_EQ(shop->status(), SiteStatus::Running);
    EXPECT_EQ(manager->activeSites(), QList<ProjectSite*>{shop});
    EXPECT_EQ(viaCaddy(QStringLiteral("shop.test")), QByteArray("hello from the site\n200"));
    EXPECT_TRUE(test::waitUntil(
        [&] { return log.contains(QStringLiteral("Successfully started site: Shop at http://shop.test")); }));

    ASSERT_TRUE(wait([&](auto done) { manager->stopSite(shop, done); }));
    EXPECT_EQ(shop->status(), SiteStatus::Stopped);
    EXPECT_EQ(controller.stops.load(), 1);
    // Caddy goes down some time after the stop has been answered, hence the wait instead of a
    // direct check.
    EXPECT_TRUE(test::waitUntil([&] { return !caddy->isRunning(); }, std::chrono::seconds(15)));
}

TEST_F(SiteManagerTest, AutoStartStartsEveryMarkedSiteAndStopAllStopsThem) {
    ProjectSite* a = site(QStringLiteral("Alpha"));
    ProjectSite* b = site(QStringLiteral("Beta"));
    site(QStringLiteral("Gamma"));
    a->setAutoStart(true);
    b->setAutoStart(true);
    LogCapture log;
    manager->autoStartSites();
    // Checked without a wait: the count is logged before autoStartSites returns. Gamma is not
    // marked, so it is 2 and not 3.
    EXPECT_TRUE(log.contains(QStringLiteral("Starting 2 auto-start sites")));
    ASSERT_TRUE(
        test::waitUntil([&] { return manager->activeSites().size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(manager->status().runningSites, 2);
    manager->stopAllSites();
    // Each stop goes through Stopping to Stopped, and the sites end in either order; the active
    // list leaves out a site as soon as it no longer runs, so it can be empty while one still stops.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return a->status() == SiteStatus::Stopped && b->status() == SiteStatus::Stopped &&
                   manager->activeSites().isEmpty();
        },
        std::chrono::seconds(30)));
}

namespace {
// Caddy processes that run this Caddyfile, seen in /proc.
int caddiesRunning(const QString& caddyfile) {
    int count = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QByteArray command = test::readFile(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        // Arguments in cmdline end with a NUL byte. Including it in the search matches the path
        // only at the end of an argument, so a longer name that begins with the same path is not
        // counted, nor is a Caddy running another Caddyfile.
        if (command.contains("caddy") && command.contains(QByteArray(QFile::encodeName(caddyfile) + '\0')))
            ++count;
    }
    return count;
}
} // namespace

// A launch as the set-up step does it: the auto-start sites begin their starts, then the step asks
// for Caddy too, all before the first start has ended. One Caddy starts, every caller shares its
// outcome, and all three sites come up.
TEST_F(SiteManagerTest, ALaunchWithThreeAutoStartSitesBringsThemUpWithOneCaddy) {
    QList<ProjectSite*> marked;
    for (const QString name : {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}) {
        marked << site(name);
        marked.last()->setAutoStart(true);
    }
    LogCapture log;
    manager->autoStartSites();
    std::optional<CaddyOutcome> setupStart;
    caddy->startCaddyIfNeeded([&](const CaddyOutcome& o) { setupStart = o; });
    // Each auto-start answers after the reload that follows its site's start.
    ASSERT_TRUE(test::waitUntil(
        [&] { return log.lines().filter(QStringLiteral("Auto-started site: ")).size() == 3 && setupStart; },
        std::chrono::seconds(30)));
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // successful outcome.
    EXPECT_TRUE(*setupStart) << setupStart->error().message().toStdString();
    for (ProjectSite* s : marked) {
        EXPECT_EQ(s->status(), SiteStatus::Running) << s->name().toStdString();
        EXPECT_EQ(viaCaddy(s->domain()), QByteArray("hello from the site\n200")) << s->name().toStdString();
    }
    // The log shows that one start took place, and the /proc count below shows that one process is
    // alive now.
    EXPECT_EQ(log.lines().filter(QStringLiteral("Started Caddy server with PID")).size(), 1);
    EXPECT_FALSE(log.containsPart(QStringLiteral("Failed to auto-start")));
    EXPECT_EQ(caddiesRunning(paths.caddyfile), 1);
}

TEST_F(SiteManagerTest, RemovingASiteStopsItAndLeavesCaddyAndTheHostsFileBeforeTheRecordGoes) {
    ProjectSite* shop = site(QStringLiteral("Shop"));
    ASSERT_TRUE(wait([&](auto done) { manager->startSite(shop, done); }));
    // Adds the entry directly, so the check that removal clears it does not depend on what
    // startSite does to the hosts file.
    ASSERT_TRUE(hosts.addDomain(QStringLiteral("shop.test")).ok());
    ASSERT_TRUE(test::readFile(paths.system.hostsFile).contains("shop.test"));
    bool stoppedFirst = false;
    ASSERT_TRUE(wait([&](auto done) {
        manager->removeSite(
            shop,
            [&](ProjectSite* s) {
                // Looks at status, hosts file and Caddy's list while the record is being deleted;
                // afterwards the order could no longer be seen. The flag stays false if this
                // callback is never called.
                stoppedFirst = s->status() == SiteStatus::Stopped &&
                               !test::readFile(paths.system.hostsFile).contains("shop.test") &&
                               !caddy->sites().contains(QPointer<ProjectSite>(s));
                // Success lets the removal finish, after which the manager's list is empty.
                return Result<void, QString>();
            },
            done);
    }));
    EXPECT_TRUE(stoppedFirst);
    EXPECT_TRUE(manager->sites().isEmpty());
}

TEST_F(SiteManagerTest, AStartWhoseDomainCaddyWouldDropFailsWithTheReasonBeforeAnythingRuns) {
    const std::pair<const char*, const char*> cases[] = {
        {"my_app.test", "Invalid domain format"},
        {"-my-blog.test", "Invalid domain format"},
        {"shop.local", "Domain must end with .test"},
        {"", "Domain cannot be empty"},
    };
    for (const auto& [domain, problem] : cases) {
        ProjectSite* s = site(QStringLiteral("Site"));
        s->setDomain(QString::fromUtf8(domain));
        LogCapture log;
        const auto started = wait([&](auto done) { manager->startSite(s, done); });
        // An ASSERT, because the next check reads error(), which needs a failed result.
        ASSERT_FALSE(started.ok()) << domain;
        EXPECT_EQ(started.error(), QStringLiteral("The domain “") + QString::fromUtf8(domain) +
                                       QStringLiteral("” cannot be served: ") + QString::fromUtf8(problem));
        EXPECT_NE(s->status(), SiteStatus::Running);
        EXPECT_FALSE(log.containsPart(QStringLiteral("Successfully started site")));
    }
    // The controller is shared by the four rounds, so zero means that none of them reached the
    // process start.
    EXPECT_EQ(controller.starts.load(), 0);
    EXPECT_FALSE(caddy->isRunning());
}

TEST_F(SiteManagerTest, ASiteWhoseProcessDiesLeavesRunningAndCaddyStopsRoutingToIt) {
    ProjectSite* shop = site(QStringLiteral("Shop"));
    ASSERT_TRUE(wait([&](auto done) { manager->startSite(shop, done); }));
    // Proves that the route works before the exit, so its absence at the end can be put down to
    // the exit.
    ASSERT_EQ(viaCaddy(QStringLiteral("shop.test")), QByteArray("hello from the site\n200"));
    QList<std::pair<ProjectSite*, QString>> failed;
    QObject::connect(manager.get(), &SiteManager::siteFailed, [&](ProjectSite* s, const QString& message) {
        failed.append({s, message});
    });
    LogCapture log;
    // The exit names the site by id and comes from another thread. The message has to reach
    // siteFailed unchanged, with the id resolved to the site pointer.
    controller.reportExit(shop->id(), QStringLiteral("Process 'web' exited with code 1"));
    ASSERT_TRUE(test::waitUntil([&] { return failed.size() == 1; }));
    EXPECT_EQ(failed[0], std::make_pair(shop, QStringLiteral("Process 'web' exited with code 1")));
    EXPECT_EQ(shop->status(), SiteStatus::Error);
    EXPECT_TRUE(manager->activeSites().isEmpty());
    EXPECT_TRUE(
        log.contains(QStringLiteral("Site Shop stopped unexpectedly: Process 'web' exited with code 1")));
    // The route goes away after the status change, so this polls. It looks for the missing page
    // text and leaves open what Caddy answers instead.
    EXPECT_TRUE(test::waitUntil(
        [&] { return !viaCaddy(QStringLiteral("shop.test")).contains("hello from the site"); }));
}
