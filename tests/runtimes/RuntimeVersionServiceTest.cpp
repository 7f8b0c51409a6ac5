/*
 * Checks where the version service takes its lists from: the server, the replies stored in the
 * defaults, or the built-in list. The fixture points a real endpoint at a loopback server, and
 * tests choose the outcome by adding routes or leaving them out. Stored replies are read when a
 * service is constructed, so they must be in place before that. Fetches end through a callback,
 * which the tests wait for before looking at the published lists.
 */
#include "runtimes/RuntimeVersionService.h"

#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "runtimes/ApiEndpoint.h"
#include "runtimes/RuntimeSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;

namespace {

const QByteArray kNodeReply =
    R"({"runtime":"node","versions":["23.1.0","22.12.0"],"default_version":"22.12.0","latest_stable":"23.1.0"})";
// Two versions led by 3.4.5 cannot be mistaken for the built-in Ruby list, which has 35 and starts
// at 3.4.4.
const QByteArray kRubyReply =
    R"({"runtime":"ruby","versions":["3.4.5","3.3.9"],"default_version":"3.4.5","latest_stable":"3.4.5"})";

struct CatalogueFixture : ::testing::Test {
    TempHome home;
    UserDefaults defaults{home.file(QStringLiteral("defaults.ini"))};
    LoopbackHttpServer server;
    std::unique_ptr<ApiEndpoint> api;

    void SetUp() override {
        // The address is set before the endpoint is built, so that no request can go to a default
        // server.
        defaults.set(keys::apiBaseUrl.key, server.url(QStringLiteral("/api/v1")).toString());
        api = std::make_unique<ApiEndpoint>(defaults);
        // The requested delay is dropped and the continuation queued on the event loop, so retries
        // run at once but not inside the call that scheduled them. With the endpoint as context,
        // Qt discards pending ones when it is destroyed.
        api->setScheduler([this](double, std::function<void()> then) {
            QMetaObject::invokeMethod(api.get(), std::move(then), Qt::QueuedConnection);
        });
    }
    // The callback writes to a local variable, so the helper has to wait for it before returning.
    void fetch(RuntimeVersionService& service, const QString& runtime, bool force) {
        bool done = false;
        service.fetchVersions(runtime, force, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    // Plants a reply as if it had been fetched ageSeconds ago, under the two keys per runtime that
    // the service reads.
    void store(const QString& runtime, const QByteArray& reply, qint64 ageSeconds) {
        defaults.set(QStringLiteral("CachedRuntimeVersions_") + runtime, reply);
        defaults.set(QStringLiteral("CachedRuntimeVersionsTime_") + runtime,
                     QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
    }
};

} // namespace

TEST_F(CatalogueFixture, OfflineFirstStartFallsBackToTheBuiltInList) {
    RuntimeVersionService service(*api, defaults);
    EXPECT_EQ(service.getNodeVersions().size(), 15);
    // The getter falls back to the built-in list, but the published list stays empty until
    // something is loaded or fetched.
    EXPECT_TRUE(service.nodeVersions().isEmpty());
    fetch(service, QStringLiteral("ruby"), true);
    EXPECT_EQ(service.rubyVersions().size(), 35);
    EXPECT_EQ(service.rubyVersions().first(), QStringLiteral("3.4.4"));
    EXPECT_EQ(service.rubyVersions().last(), QStringLiteral("2.7.8"));
    ASSERT_TRUE(service.lastError().has_value());
    EXPECT_TRUE(service.lastError()->startsWith(QStringLiteral("Failed to fetch ruby versions: HTTP 404: ")));
    // The fallback is not stored, so a later start cannot take it for a server's answer.
    EXPECT_FALSE(defaults.contains(QStringLiteral("CachedRuntimeVersions_ruby")));
}

TEST_F(CatalogueFixture, FetchPublishesStoresAndServesFromCacheForAnHour) {
    server.route("GET", QStringLiteral("/api/v1/runtimes/node"), HttpResponse::json(kNodeReply));
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"), HttpResponse::json(kRubyReply));
    RuntimeVersionService service(*api, defaults);
    fetch(service, QStringLiteral("node"), true);
    EXPECT_EQ(service.nodeVersions(), (QStringList{QStringLiteral("23.1.0"), QStringLiteral("22.12.0")}));
    EXPECT_EQ(RuntimeVersionsResponse::decode(defaults.data(QStringLiteral("CachedRuntimeVersions_node")))
                  ->latestStable,
              QStringLiteral("23.1.0"));

    LogCapture log;
    fetch(service, QStringLiteral("node"), false);
    EXPECT_TRUE(log.contains(QStringLiteral("📦 Using cached node versions")));
    // The count is still 1, so the second call was answered without a request.
    EXPECT_EQ(server.requestCount(), 1);

    // Each runtime keeps its own fetch time: a fresh Node.js list does not hold back Ruby's fetch.
    fetch(service, QStringLiteral("ruby"), false);
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_EQ(service.rubyVersions().first(), QStringLiteral("3.4.5"));

    // A new service starts from the stored replies.
    RuntimeVersionService restarted(*api, defaults);
    EXPECT_EQ(restarted.rubyVersions().first(), QStringLiteral("3.4.5"));
}

TEST_F(CatalogueFixture, StoredRepliesCountAsFreshForExactlyAnHour) {
    // One second short of 3600 still counts as fresh and is published on construction; 7200 does
    // not.
    store(QStringLiteral("ruby"), kRubyReply, 3599);
    store(QStringLiteral("node"), kNodeReply, 7200);
    RuntimeVersionService service(*api, defaults);
    EXPECT_EQ(service.rubyVersions().size(), 2);
    EXPECT_TRUE(service.nodeVersions().isEmpty());

    LogCapture log;
    // No route exists, so the fetch fails. The expired reply is then preferred to the built-in
    // list.
    fetch(service, QStringLiteral("node"), true);
    EXPECT_EQ(service.nodeVersions().first(), QStringLiteral("23.1.0"));
    EXPECT_TRUE(log.contains(
        QStringLiteral("📦 Loaded cached node versions: 2 versions (expired cache used due to API failure)")));
    EXPECT_FALSE(log.containsPart(QStringLiteral("hardcoded")));
}

TEST_F(CatalogueFixture, BrokenRepliesAndStoredGarbageAreIgnored) {
    defaults.set(QStringLiteral("CachedRuntimeVersions_ruby"), QByteArray("{not json"));
    defaults.set(QStringLiteral("CachedRuntimeVersionsTime_ruby"), QDateTime::currentDateTimeUtc());
    defaults.set(QStringLiteral("CachedRuntimeVersions_node"), kNodeReply);
    // The reply itself is valid, but its time is a text and no date, so its age is unknown and it
    // is not used.
    defaults.set(QStringLiteral("CachedRuntimeVersionsTime_node"), QStringLiteral("yesterday"));
    // Valid JSON that lacks latest_stable does not decode and is treated like a failed fetch.
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"),
                 HttpResponse::json(R"({"runtime":"ruby","versions":["3.4.5"],"default_version":"3.4.5"})"));
    RuntimeVersionService service(*api, defaults);
    EXPECT_TRUE(service.rubyVersions().isEmpty());
    EXPECT_TRUE(service.nodeVersions().isEmpty());
    fetch(service, QStringLiteral("ruby"), true);
    EXPECT_EQ(server.requestCount(), 3); // an undecodable reply is retried
    EXPECT_EQ(service.rubyVersions().size(), 35);
}

TEST_F(CatalogueFixture, FetchAllRefreshesBothAndClearsTheError) {
    server.route("GET", QStringLiteral("/api/v1/runtimes/node"), HttpResponse::json(kNodeReply));
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"), HttpResponse::json(kRubyReply));
    RuntimeVersionService service(*api, defaults);
    bool done = false;
    service.fetchAllVersions([&] { done = true; });
    // The call returns before any reply is handled, so the loading state is already visible here.
    EXPECT_TRUE(service.isLoading());
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(service.isLoading());
    EXPECT_EQ(service.lastError(), std::nullopt);
    // Two entries each show that the getters now prefer the fetched lists to the built-in 35 and
    // 15.
    EXPECT_EQ(service.getRubyVersions().size(), 2);
    EXPECT_EQ(service.getNodeVersions().size(), 2);
}

TEST_F(CatalogueFixture, AnOvertakenFetchStillEndsAndTheNewestAnswerWins) {
    server.route("GET", QStringLiteral("/api/v1/runtimes/node"), HttpResponse::json(kNodeReply));
    RuntimeVersionService service(*api, defaults);
    int done = 0;
    service.fetchVersions(QStringLiteral("node"), true, [&] { ++done; });
    // This starts before the first fetch could be answered. Both callbacks must still run, or a
    // caller waiting on the overtaken fetch would hang.
    service.fetchVersions(QStringLiteral("node"), true, [&] { ++done; });
    ASSERT_TRUE(waitUntil([&] { return done == 2; }));
    EXPECT_EQ(service.nodeVersions().size(), 2);
}
