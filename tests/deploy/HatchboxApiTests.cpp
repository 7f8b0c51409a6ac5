/*
 * Runs the Hatchbox integration's calls for domains, app information, the credential check and the
 * webhook against servers on the loopback address, and checks both the requests that leave and the
 * results that come back. A test sets the routes, starts an asynchronous call whose callback fills
 * an Outcome, and waits for that value with await before it looks at the recorded requests. The
 * Outcome has to outlive its call, because the callback writes into it through a pointer. The
 * later tests hold the client to its limits: time, size, redirects, unusable tokens and receivers
 * that are gone before the answer.
 */
#include "HatchboxTestSupport.h"

#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A service that answers 200 and then never ends its body: either as fast as the client reads, or
// one byte at a time, never silent for long.
class EndlessServer {
public:
    explicit EndlessServer(bool trickle) {
        // No port is given, so the system picks a free one and base() reads it back.
        server.listen(QHostAddress::LocalHost);
        // The server is also the context object, so this handler cannot run after it is gone.
        // Accepted sockets are its children and are closed with it, and so the timer below goes
        // too.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, trickle] {
            QTcpSocket* socket = server.nextPendingConnection();
            // Neither a length nor chunked encoding is announced, so only the end of the
            // connection would end this body, and the server does not close it.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n[");
            if (trickle) {
                auto* timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("1,"); });
                timer->start(20);
            } else {
                // A new block is queued only while less than 65536 bytes wait to be sent. The
                // client's reading sets the pace, and the server's own buffer stays at 65535 +
                // 65537 = 131072 bytes at most.
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                    if (socket->bytesToWrite() < (1 << 16))
                        socket->write(QByteArray(1 << 16, '1').append(','));
                });
                socket->write(QByteArray(1 << 16, '1').append(','));
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

private:
    QTcpServer server;
};

// Hands back a copy, so a test can assert on the result and still read outcome.value afterwards.
// Used as a condition, a Result tells success from failure and not what it holds: an Outcome<bool>
// that holds false still passes ASSERT_TRUE.
template <typename T> Result<T, DeploymentError> await(Outcome<T>& outcome) {
    EXPECT_TRUE(outcome.wait());
    return *outcome.value;
}

} // namespace

TEST_F(HatchboxTest, DomainsAreListedAddedAndRemovedByTheFirstMatchingName) {
    const QString domains = kApiApp + QStringLiteral("/domains");
    // Two entries share a name, so a removal has to choose between them. The third has no id and
    // is dropped from the list: three go in, two come out.
    server.route("GET", domains, HttpResponse::json(R"({"domains":[{"id":"d1","name":"shop.test"},{"id":"d2","name":"shop.test"},{"name":"x"}]})"));
    server.route("POST", domains, HttpResponse::json(R"({"domain":{"id":"d3"}})", 201));
    server.route("DELETE", domains + QStringLiteral("/d1"), HttpResponse::json("{}"));

    Outcome<QList<HatchboxDomain>> listed;
    hatchbox->getDomains(line("acc"), line("app 1"), kBearer, &receiver, listed.done());
    ASSERT_TRUE(await(listed));
    EXPECT_EQ(listed.value->value().size(), 2);

    Outcome<bool> added;
    // The quotes in the name show that the body is built as JSON and not pasted together: they
    // have to arrive escaped.
    hatchbox->addDomain(line("new \"one\".test"), line("acc"), line("app 1"), kBearer, &receiver, added.done());
    ASSERT_TRUE(await(added));
    // The listing and the addition go to the same path, so the POST has to be picked out by its
    // method. The list is kept in a variable because the iterator points into it.
    const auto posts = requestsTo(domains);
    const auto post = std::find_if(posts.cbegin(), posts.cend(), [](const HttpRequest& r) { return r.method == "POST"; });
    ASSERT_NE(post, posts.cend());
    EXPECT_EQ(post->body, QByteArray(R"({"domain":{"name":"new \"one\".test"}})"));
    EXPECT_EQ(post->header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(post->header("authorization"), "Bearer " + kBearer.toUtf8());
    // No Accept header goes out with this call, unlike with the status polls of a deployment.
    EXPECT_TRUE(post->header("accept").isEmpty());

    Outcome<bool> removed;
    // The caller gives a name while the service deletes by id, so the domains are listed first.
    // The first match in list order is d1, and d2 must stay untouched.
    hatchbox->removeDomain(line("shop.test"), line("acc"), line("app 1"), kBearer, &receiver, removed.done());
    ASSERT_TRUE(await(removed));
    EXPECT_EQ(requestsTo(domains + QStringLiteral("/d1")).size(), 1);
    EXPECT_TRUE(requestsTo(domains + QStringLiteral("/d2")).isEmpty());

    Outcome<bool> missing;
    // Without a match the call ends after the listing, with an error that names the domain.
    hatchbox->removeDomain(line("other.test"), line("acc"), line("app 1"), kBearer, &receiver, missing.done());
    ASSERT_FALSE(await(missing));
    EXPECT_EQ(missing.value->error().description(), line("Configuration error: Domain not found: other.test"));
    EXPECT_FALSE(log.containsPart(kBearer));
}

TEST_F(HatchboxTest, AnAnswerOutsideTwoHundredIsAFailure) {
    const QString domains = kApiApp + QStringLiteral("/domains");
    // The body's error text is put behind the status in the message, so the user sees the reason
    // and not just the number.
    server.route("POST", domains, HttpResponse::json(R"({"error":"Name has already been taken"})", 422));
    Outcome<bool> added;
    hatchbox->addDomain(line("shop.test"), line("acc"), line("app 1"), kBearer, &receiver, added.done());
    ASSERT_FALSE(await(added));
    EXPECT_EQ(added.value->error().description(),
              line("Network error: Hatchbox answered with HTTP status 422: Name has already been taken"));

    // The same 401 is read in two ways. For getAppInfo it is a failure; for the credential check
    // it is an answer, so the call succeeds and holds false.
    server.route("GET", kApiApp, HttpResponse::json(R"({"error":"unauthorized"})", 401));
    Outcome<std::optional<HatchboxAppInfo>> info;
    hatchbox->getAppInfo(line("acc"), line("app 1"), kBearer, &receiver, info.done());
    EXPECT_FALSE(await(info));
    Outcome<bool> valid;
    hatchbox->validateConfiguration(line("acc"), line("app 1"), kBearer, &receiver, valid.done());
    ASSERT_TRUE(await(valid));
    EXPECT_FALSE(valid.value->value());
}

TEST_F(HatchboxTest, AppInformationAndTheCredentialCheck) {
    // The status is a number where text is expected. That member alone stays empty; name and url
    // are still read.
    server.route("GET", kApiApp, HttpResponse::json(R"({"app":{"name":"shop","url":"https://shop.test","status":7}})"));
    Outcome<std::optional<HatchboxAppInfo>> info;
    hatchbox->getAppInfo(line("acc"), line("app 1"), kBearer, &receiver, info.done());
    ASSERT_TRUE(await(info));
    ASSERT_TRUE(info.value->value());
    EXPECT_EQ(info.value->value()->name, line("shop"));
    EXPECT_EQ(info.value->value()->url, line("https://shop.test"));
    EXPECT_FALSE(info.value->value()->status);
    Outcome<bool> valid;
    hatchbox->validateConfiguration(line("acc"), line("app 1"), kBearer, &receiver, valid.done());
    ASSERT_TRUE(await(valid));
    EXPECT_TRUE(valid.value->value());
    EXPECT_EQ(requestsTo(kApiApp).last().header("authorization"), "Bearer " + kBearer.toUtf8());

    // A 200 whose body is not JSON is no failure here: the call succeeds with an empty optional.
    // The domain list treats an unreadable body as an error instead.
    server.route("GET", kApiApp, HttpResponse::text("<html>maintenance</html>"));
    Outcome<std::optional<HatchboxAppInfo>> notJson;
    hatchbox->getAppInfo(line("acc"), line("app 1"), kBearer, &receiver, notJson.done());
    ASSERT_TRUE(await(notJson));
    EXPECT_FALSE(notJson.value->value());

    server.route("GET", kApiApp, HttpResponse::json(R"({"app":{"name":"error-pages"}})"));
    Outcome<bool> named;
    hatchbox->validateConfiguration(line("acc"), line("app 1"), kBearer, &receiver, named.done());
    ASSERT_TRUE(await(named));
    EXPECT_FALSE(named.value->value());
}

TEST_F(HatchboxTest, ASlowAnswerTimesOutAndASlowButTimelyOneIsRead) {
    // The third option is the time allowed without an answer: 400 ms, which the message shows as
    // 0.4 seconds.
    make({std::chrono::milliseconds(5), 5, 400});
    // The service holds its answer until the client has given up on it (or for long, if it never does).
    auto gaveUp = std::make_shared<std::atomic<bool>>(false);
    // The flag is atomic because the handler may run on another thread than the test, and shared
    // because the route keeps its own copy of the lambda.
    server.route("GET", kApiApp, [gaveUp](const HttpRequest&) {
        QDeadlineTimer bound(std::chrono::seconds(20));
        while (!gaveUp->load() && !bound.hasExpired())
            QThread::msleep(5);
        return HttpResponse::json(R"({"app":{"name":"late"}})");
    });
    Outcome<std::optional<HatchboxAppInfo>> late;
    hatchbox->getAppInfo(line("acc"), line("app 1"), kBearer, &receiver, late.done());
    // The outcome is stored and not asserted at once: a failing ASSERT would leave the test before
    // the flag is set, and the handler would go on sleeping for up to 20 seconds.
    const bool lateFailed = !await(late);
    gaveUp->store(true);
    ASSERT_TRUE(lateFailed);
    EXPECT_EQ(late.value->error().description(), line("Network error: no answer within 0.4 seconds"));

    // With the limit at 5000 ms, an answer that takes 300 ms has to be waited for and read.
    make({std::chrono::milliseconds(5), 5, 5000});
    server.route("GET", kApiApp, [](const HttpRequest&) {
        QThread::msleep(300);
        return HttpResponse::json(R"({"app":{"name":"slow"}})");
    });
    Outcome<std::optional<HatchboxAppInfo>> slow;
    hatchbox->getAppInfo(line("acc"), line("app 1"), kBearer, &receiver, slow.done());
    ASSERT_TRUE(await(slow));
    EXPECT_EQ(slow.value->value()->name, line("slow"));
}

TEST_F(HatchboxTest, ARedirectIsNotFollowedWithTheToken) {
    // The target lies on the same server, so a request that did follow the redirect would be
    // recorded. Following it would send the Authorization header to whatever address the answer
    // names; the 302 is reported as a failure instead.
    server.route("GET", kApiApp, HttpResponse{302, {{"Location", server.url(QStringLiteral("/elsewhere")).toEncoded()}}, {}});
    server.route("GET", QStringLiteral("/elsewhere"), HttpResponse::json(R"({"app":{"name":"stolen"}})"));
    Outcome<std::optional<HatchboxAppInfo>> info;
    hatchbox->getAppInfo(line("acc"), line("app 1"), kBearer, &receiver, info.done());
    ASSERT_FALSE(await(info));
    EXPECT_TRUE(info.value->error().description().contains(line("302")));
    EXPECT_TRUE(requestsTo(QStringLiteral("/elsewhere")).isEmpty());
}

TEST_F(HatchboxTest, AnUnreachableServiceIsANetworkErrorAndAGoneReceiverHearsNothing) {
    QString base = server.url(QStringLiteral("/")).toString();
    // Nothing is expected to listen on port 1, so the connection is refused. Only the app address
    // is changed, since that is the one the webhook uses.
    settings::writeSetting(home.defaults(), keys::hatchboxAppBaseUrl, line("http://127.0.0.1:1"));
    Outcome<QString> refused;
    hatchbox->triggerDeployment(line("abc123"), kDeployToken, &receiver, refused.done());
    ASSERT_FALSE(await(refused));
    EXPECT_EQ(refused.value->error().kind, DeploymentError::Kind::NetworkError);
    // The deploy token is part of the webhook's path, so an error text that quotes the address
    // would show it.
    EXPECT_FALSE(refused.value->error().description().contains(kDeployToken));
    EXPECT_FALSE(log.containsPart(kDeployToken));

    settings::writeSetting(home.defaults(), keys::hatchboxAppBaseUrl, base);
    server.route("POST", QStringLiteral("/webhooks/deployments/") + kDeployToken, HttpResponse::json(R"({"id":"a"})"));
    auto gone = std::make_unique<QObject>();
    bool heard = false;
    // The receiver is deleted right after the call, before this thread gets back to its event
    // loop, so the answer cannot have been delivered earlier.
    hatchbox->triggerDeployment(line("abc123"), kDeployToken, gone.get(), [&heard](auto) { heard = true; });
    gone.reset();
    ASSERT_TRUE(test::waitUntil([this] { return server.requestCount() > 0; }));
    // Once the reply has finished, its answer has been handed on or dropped.
    ASSERT_TRUE(test::waitUntil([this] {
        // Replies are children of the manager. An empty list also counts as finished, which covers
        // a reply that is already deleted but would be true before any request too; hence the wait
        // for the request comes first.
        const auto replies = network.findChildren<QNetworkReply*>();
        return std::all_of(replies.cbegin(), replies.cend(), [](const QNetworkReply* r) { return r->isFinished(); });
    }));
    EXPECT_FALSE(heard);
}

// A token with a line break in it would write headers of its own: no request leaves with it,
// whichever call builds the header, and the failure says what to do without the token.
TEST_F(HatchboxTest, ATokenWithALineBreakSendsNothing) {
    // Both addresses have an answer ready, so the failures below come from the token and not from
    // a missing route.
    server.route("", kApiApp, HttpResponse::json(R"({"app":{"name":"shop"}})"));
    server.route("", QStringLiteral("/webhooks/deployments/dtok"), HttpResponse::json(R"({"id":"act-1"})"));
    const QString injected = kBearer + line("\r\nX-Injected: yes");
    // A whole injected header, a bare line feed and another control character: the rule covers
    // more than the CR LF pair.
    for (const QString& token : QStringList{injected, kBearer + line("\n"), line("btok\x01")}) {
        Outcome<std::optional<HatchboxAppInfo>> info;
        hatchbox->getAppInfo(line("acc"), line("app 1"), token, &receiver, info.done());
        ASSERT_FALSE(await(info));
        EXPECT_EQ(info.value->error().kind, DeploymentError::Kind::HatchboxConfigurationError);
        EXPECT_EQ(info.value->error().message, kUnsafeTokenMessage);
        Outcome<bool> valid;
        // The text after the line break matters. The credential check trims the ends, so the
        // second token alone, kBearer with a line feed behind it, would become usable again.
        hatchbox->validateConfiguration(line("acc"), line("app 1"), token + line("\nmore"), &receiver, valid.done());
        ASSERT_FALSE(await(valid));
        Outcome<HatchboxActivityStatus> status;
        hatchbox->getDeploymentStatus(line("app 1"), line("act-1"), token, &receiver, status.done());
        ASSERT_FALSE(await(status));
    }
    Outcome<QString> hook;
    hatchbox->triggerDeployment(line("abc123"), line("dtok\r\nX-Injected: yes"), &receiver, hook.done());
    ASSERT_FALSE(await(hook));
    // Three calls for each of three tokens and one webhook make ten calls, and none of them may
    // reach the server.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_FALSE(log.containsPart(kBearer));

    // The credential check trims white space at both ends, as a token pasted with a line break has.
    Outcome<bool> trimmed;
    hatchbox->validateConfiguration(line("acc"), line("app 1"), kBearer + line("\r\n"), &receiver, trimmed.done());
    ASSERT_TRUE(await(trimmed));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].header("authorization"), "Bearer " + kBearer.toUtf8());
    EXPECT_TRUE(server.requests()[0].header("x-injected").isEmpty());
}

// The silence time-out never fires on a service that keeps sending: the reply's size and the whole
// request's time are bounded too.
TEST_F(HatchboxTest, AnEndlessOrTricklingAnswerIsCutOff) {
    // Three limits apply at once: 400 ms of silence, 1 MB of reply and 1500 ms for the whole
    // request. Each round of the loop is built to hit a different one of the last two.
    HatchboxDeploymentIntegration::Options options{std::chrono::milliseconds(5), 5, 400};
    options.maxReplyBytes = 1 << 20;
    options.requestLimitMs = 1500;
    make(options);
    for (const bool trickle : {false, true}) {
        EndlessServer endless(trickle);
        // The integration was made before this address was written, so the test relies on the
        // address being read when a call starts.
        settings::writeSetting(home.defaults(), keys::hatchboxApiBaseUrl, endless.base());
        Outcome<std::optional<HatchboxAppInfo>> info;
        hatchbox->getAppInfo(line("acc"), line("app 1"), kBearer, &receiver, info.done());
        ASSERT_FALSE(await(info));
        // The trickle sends two bytes every 20 ms, so it is never silent for 400 ms and reaches
        // only about 150 bytes in 1.5 seconds: just the total time can end it. The other server
        // passes 1 MB, 1048576 bytes, with its sixteenth block of 65537.
        EXPECT_EQ(info.value->error().description(),
                  trickle ? line("Network error: no complete answer within 1.5 seconds")
                          : line("Network error: the answer is larger than 1 MB"));
    }
    // An answer that says at once that it is too long is not read at all.
    server.route("GET", kApiApp, HttpResponse::json(QByteArray(2 << 20, ' ')));
    // The loop left the API address on an endless server that no longer exists, so it is pointed
    // back at the fixture's server.
    QString base = server.url(QStringLiteral("/")).toString();
    base.chop(1);
    settings::writeSetting(home.defaults(), keys::hatchboxApiBaseUrl, QString(base + QStringLiteral("/api")));
    Outcome<std::optional<HatchboxAppInfo>> big;
    hatchbox->getAppInfo(line("acc"), line("app 1"), kBearer, &receiver, big.done());
    ASSERT_FALSE(await(big));
    EXPECT_EQ(big.value->error().description(), line("Network error: the answer is larger than 1 MB"));
}

// A large reply is read as JSON on the parser's worker: the result and its errors are the same as
// for a small one, and a receiver gone meanwhile hears nothing.
TEST_F(HatchboxTest, ALargeReplyIsReadOffTheMainThreadWithTheSameResult) {
    const QString domains = kApiApp + QStringLiteral("/domains");
    QByteArray many = R"({"domains":[)";
    for (int i = 0; i < 5000; ++i)
        many += (i ? "," : "") + QStringLiteral(R"({"id":"d%1","name":"shop-%1.test"})").arg(i).toUtf8();
    many += "]}";
    // The 5000 entries come to about 190 KB. Should the threshold ever be raised above that, this
    // fails instead of letting the test run through the inline path unnoticed.
    ASSERT_GT(many.size(), HatchboxHttp::kInlineParseBytes);
    server.route("GET", domains, HttpResponse::json(many));
    Outcome<QList<HatchboxDomain>> listed;
    hatchbox->getDomains(line("acc"), line("app 1"), kBearer, &receiver, listed.done());
    ASSERT_TRUE(await(listed));
    ASSERT_EQ(listed.value->value().size(), 5000);
    // The last entry shows that the list is complete and still in the order of the reply.
    EXPECT_EQ(listed.value->value().last().name, line("shop-4999.test"));

    // Without its last two characters, the closing bracket and brace, the text is no longer valid
    // JSON. The parser's error has to come back as an ordinary failure.
    server.route("GET", domains, HttpResponse::json(many.left(many.size() - 2)));
    Outcome<QList<HatchboxDomain>> cut;
    hatchbox->getDomains(line("acc"), line("app 1"), kBearer, &receiver, cut.done());
    ASSERT_FALSE(await(cut));
    EXPECT_TRUE(cut.value->error().description().startsWith(line("Network error: Failed to parse domains response: ")));

    server.route("GET", domains, HttpResponse::json(many));
    auto gone = std::make_unique<QObject>();
    bool heard = false;
    hatchbox->getDomains(line("acc"), line("app 1"), kBearer, gone.get(), [&heard](auto) { heard = true; });
    const int before = server.requestCount();
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() > before; }));
    gone.reset();
    Outcome<QList<HatchboxDomain>> after; // a later request's answer: the earlier one had its turn
    hatchbox->getDomains(line("acc"), line("app 1"), kBearer, &receiver, after.done());
    ASSERT_TRUE(await(after));
    EXPECT_FALSE(heard);
}
