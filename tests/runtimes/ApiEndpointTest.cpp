/*
 * Tests the HTTP client for the runtimes API against a server on the loopback interface. The
 * fixture stores the server's address and a test key in the defaults, and replaces the client's
 * timer with one that notes each delay and goes on at once. fetch() sends one request with retries
 * and runs the event loop until the result arrives. A test therefore sets a route, fetches, and
 * compares the result with the number of requests and the recorded waits.
 */
#include "runtimes/ApiEndpoint.h"

#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "runtimes/RuntimeSettings.h"
#include "support/LoopbackHttpServer.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;

namespace {

// Members are destroyed in reverse order, so the endpoint goes before the defaults it reads from,
// and the defaults before the temporary home that holds their file.
struct ApiFixture : ::testing::Test {
    TempHome home;
    UserDefaults defaults{home.file(QStringLiteral("defaults.ini"))};
    LoopbackHttpServer server;
    // Delays in seconds, in the order the endpoint asked for them. Empty means that it never tried
    // to wait.
    QList<double> waits;
    std::unique_ptr<ApiEndpoint> api;
    QObject receiver;

    void SetUp() override {
        defaults.set(keys::apiBaseUrl.key, server.url(QStringLiteral("/api/v1")).toString());
        defaults.set(keys::apiKey.key, QStringLiteral("secret_key_for_tests"));
        api = std::make_unique<ApiEndpoint>(defaults);
        // Nothing really sleeps here, so a long delay costs no test time. The continuation is
        // queued and not called directly, so it runs from the event loop after the endpoint's
        // current step has returned, and Qt drops it if the endpoint is gone by then.
        api->setScheduler([this](double s, std::function<void()> then) {
            waits.append(s);
            QMetaObject::invokeMethod(api.get(), std::move(then), Qt::QueuedConnection);
        });
    }

    // Sends GET runtimes/ruby and waits for the outcome.
    std::optional<Result<QByteArray, ApiError>> fetch(int attempts = 3) {
        std::optional<Result<QByteArray, ApiError>> outcome;
        const auto request = api->makeRequest(QStringLiteral("runtimes/ruby"), HttpMethod::Get);
        EXPECT_TRUE(request.has_value());
        // The 1.0 is the base delay in seconds from which the waits after server errors grow.
        api->performRequestWithRetry(
            *request, attempts, 1.0,
            [](const QByteArray& body) -> std::optional<QString> {
                // No value accepts the body; a text is the reason for refusing it. Only the first
                // character is looked at, which is enough to tell "{}" from "garbage".
                return body.startsWith('{') ? std::nullopt
                                            : std::optional<QString>(QStringLiteral("not JSON"));
            },
            &receiver, [&](Result<QByteArray, ApiError> r) { outcome.emplace(std::move(r)); });
        waitUntil([&] { return outcome.has_value(); });
        return outcome;
    }

    // Gives the responses one after the other and repeats the last for any further request. The
    // list must not be empty. The queue is shared because the route handler lives on after this
    // function returns.
    void answerInTurn(QList<HttpResponse> responses) {
        auto queue = std::make_shared<QList<HttpResponse>>(std::move(responses));
        server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"), [queue](const HttpRequest&) {
            return queue->size() > 1 ? queue->takeFirst() : queue->first();
        });
    }
};

HttpResponse withHeader(HttpResponse r, const QByteArray& name, const QByteArray& value) {
    r.headers.append({name, value});
    return r;
}

} // namespace

TEST_F(ApiFixture, SendsTheDocumentedHeadersAndNeverLogsTheKey) {
    // Starts before the request so that the check at the end covers every line logged while
    // sending.
    LogCapture log;
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"), HttpResponse::json("{}"));
    const auto outcome = fetch();
    ASSERT_TRUE(outcome && outcome->ok());
    const HttpRequest sent = server.requests().first();
    EXPECT_EQ(sent.header("x-api-key"), "secret_key_for_tests");
    EXPECT_EQ(sent.header("accept"), "application/json");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("cache-control"), "no-cache");
    EXPECT_EQ(sent.header("user-agent"), QByteArray("Velmora/1.0 (Linux)")); // the platform it runs on
    EXPECT_FALSE(log.containsPart(QStringLiteral("secret_key_for_tests")));
}

TEST_F(ApiFixture, ClientErrorsFailAtOnceWithTheBodyText) {
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"), HttpResponse::text("no such runtime", 404));
    auto outcome = fetch();
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().description(), QStringLiteral("HTTP 404: no such runtime"));
    // One request and no wait, although three attempts were allowed: a client error is not
    // retried.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(waits.isEmpty());

    // These two bytes are not valid UTF-8, so the body cannot be quoted and a fixed text takes its
    // place.
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"), HttpResponse::text("\xff\xfe", 400));
    outcome = fetch();
    EXPECT_EQ(outcome->error().description(), QStringLiteral("HTTP 400: Unknown error"));
}

TEST_F(ApiFixture, ServerErrorsBackOffExponentiallyThenFail) {
    LogCapture log;
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"), HttpResponse::text("busy", 503));
    const auto outcome = fetch();
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error().description(), QStringLiteral("HTTP 503: busy"));
    EXPECT_EQ(server.requestCount(), 3);
    // Three attempts have two gaps between them; there is no wait after the last failure.
    ASSERT_EQ(waits.size(), 2);
    // Ranges, not exact values: the bounds fit a delay that doubles from 1.0 to 2.0 with up to one
    // second added.
    EXPECT_GE(waits[0], 1.0);
    EXPECT_LE(waits[0], 2.0);
    EXPECT_GE(waits[1], 2.0);
    EXPECT_LE(waits[1], 3.0);
    // Compares only the start of the line, because the delay after it varies.
    EXPECT_TRUE(log.containsPart(QStringLiteral("🔄 Server error 503, retrying in ")));
}

TEST_F(ApiFixture, RateLimitWaitsAsToldWithinBounds) {
    answerInTurn(
        {withHeader(HttpResponse::text("slow down", 429), "Retry-After", "2"), HttpResponse::json("{}")});
    LogCapture log;
    ASSERT_TRUE(fetch()->ok());
    // The server's 2 seconds are used exactly, in place of the 1.0 base and with nothing added.
    EXPECT_EQ(waits, QList<double>{2.0});
    EXPECT_TRUE(log.contains(QStringLiteral("⏳ Rate limited, waiting 2.0 seconds before retry 1/3")));

    // Text that is not a finite number gives 60, and even a leading space counts as such. A number
    // is kept between 0 and 300, so 86400 becomes 300 and -4 becomes 0, while a fraction like 1.5
    // stays.
    EXPECT_EQ(ApiEndpoint::retryAfterSeconds(""), 60);
    EXPECT_EQ(ApiEndpoint::retryAfterSeconds(" 5"), 60);
    EXPECT_EQ(ApiEndpoint::retryAfterSeconds("soon"), 60);
    EXPECT_EQ(ApiEndpoint::retryAfterSeconds("86400"), 300);
    EXPECT_EQ(ApiEndpoint::retryAfterSeconds("-4"), 0);
    EXPECT_EQ(ApiEndpoint::retryAfterSeconds("inf"), 60);
    EXPECT_EQ(ApiEndpoint::retryAfterSeconds("1.5"), 1.5);
}

TEST_F(ApiFixture, RateLimitOnTheLastAttemptIsAnHttpError) {
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"), HttpResponse::text("slow", 429));
    // With a single attempt there is no retry left to wait for, so the 429 is reported like other
    // HTTP errors.
    const auto outcome = fetch(1);
    EXPECT_EQ(outcome->error().description(), QStringLiteral("HTTP 429: slow"));
    EXPECT_TRUE(waits.isEmpty());
}

TEST_F(ApiFixture, UndecodableBodiesAreRetriedAndTheLastFailureIsKept) {
    // The request itself succeeds, but the check passed in by fetch() refuses the body each time.
    // This uses up all three attempts, and the caller gets the decoding error, not a general one
    // about retries.
    server.route("GET", QStringLiteral("/api/v1/runtimes/ruby"), HttpResponse::text("garbage"));
    const auto outcome = fetch();
    EXPECT_EQ(outcome->error().kind, ApiError::Kind::Decoding);
    EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(ApiFixture, ZeroAttemptsSendNothingAndBadAddressesGiveNoRequest) {
    const auto outcome = fetch(0);
    // No attempt was made, so there is no earlier failure to hand on, and this separate kind is
    // reported.
    EXPECT_EQ(outcome->error().kind, ApiError::Kind::MaxRetriesExceeded);
    EXPECT_EQ(server.requestCount(), 0);

    LogCapture log;
    // The endpoint was built long before this change, so the test also shows that the address is
    // read anew for each request.
    defaults.set(keys::apiBaseUrl.key, QStringLiteral("not an address"));
    EXPECT_FALSE(api->makeRequest(QStringLiteral("runtimes/ruby"), HttpMethod::Get).has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("❌ Invalid URL for endpoint: runtimes/ruby")));
}

TEST(ApiEndpointHosts, DevelopmentAcceptsOnlyLocalHosts) {
    EXPECT_TRUE(ApiEndpoint::isLocalDevelopmentHost(QStringLiteral("velmora.test")));
    EXPECT_TRUE(ApiEndpoint::isLocalDevelopmentHost(QStringLiteral("localhost")));
    EXPECT_TRUE(ApiEndpoint::isLocalDevelopmentHost(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(ApiEndpoint::isLocalDevelopmentHost(QStringLiteral("192.168.1.4")));
    EXPECT_FALSE(ApiEndpoint::isLocalDevelopmentHost(QStringLiteral("example.com")));
    // The name has to end in .test; having "test" at the front is not enough.
    EXPECT_FALSE(ApiEndpoint::isLocalDevelopmentHost(QStringLiteral("test.example.com")));
}
