/*
 * Checks the test server from the outside, over real sockets. Two tests send requests through
 * QNetworkAccessManager with fetch(), which runs the event loop until the reply ends; the third
 * drives a QTcpSocket with blocking calls and no event loop, so it gets an answer only if the
 * server works on another thread. Each test builds its own server, so routes, records and
 * connection counts start empty.
 */
#include "support/LoopbackHttpServer.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <memory>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::HttpRequest;
using velmora::test::HttpResponse;
using velmora::test::LoopbackHttpServer;

namespace {

struct Answer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// A request that does not finish within waitUntil's default time gives an Answer with status 0 and
// an empty body, so the caller's comparison fails. HTTP errors such as 404 still finish and come
// back with their status and body.
Answer fetch(QNetworkAccessManager& network, const QByteArray& method, const QUrl& url,
             const QByteArray& body = {}, const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    if (!test::waitUntil([&] { return reply->isFinished(); }))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
            reply->rawHeader("Content-Type")};
}

} // namespace

TEST(LoopbackHttpServer, AnswersRoutesAndRecordsRequests) {
    test::TempHome home;
    LoopbackHttpServer server;
    server.route("GET", QStringLiteral("/appcast.xml"),
                 HttpResponse{200, {{"Content-Type", "application/xml"}}, "<rss/>"});
    server.route("POST", QStringLiteral("/api/v1/deploys"), [](const HttpRequest& request) {
        return HttpResponse::json("{\"received\":\"" + request.body + "\"}", 201);
    });
    QNetworkAccessManager network;

    struct Case {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        QByteArray answer;
    };
    // The query plays no part in route matching, so the first case reaches "/appcast.xml". The
    // third asks with GET for a path routed for POST alone and gets 404.
    const Case cases[] = {
        {"GET", QStringLiteral("/appcast.xml?channel=beta"), {}, 200, "<rss/>"},
        {"POST", QStringLiteral("/api/v1/deploys"), "abc", 201, "{\"received\":\"abc\"}"},
        {"GET", QStringLiteral("/api/v1/deploys"), {}, 404, "no route"},
        {"DELETE", QStringLiteral("/missing"), {}, 404, "no route"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.path.toStdString());
        const Answer answer = fetch(network, c.method, server.url(c.path), c.body,
                                    {{"Authorization", "Bearer t0ken"}, {"Content-Type", "text/plain"}});
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.answer);
    }

    const QList<HttpRequest> requests = server.requests();
    // Unrouted requests are recorded too, hence four. The assertion stops the test before the
    // indexing below could run past the end.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, QStringLiteral("/appcast.xml"));
    EXPECT_EQ(requests[0].query, QStringLiteral("channel=beta"));
    EXPECT_EQ(requests[0].header("authorization"), "Bearer t0ken");
    EXPECT_EQ(requests[1].header("Content-Length"), "3");
    EXPECT_EQ(requests[1].body, "abc");
    EXPECT_EQ(requests[3].method, "DELETE");
    server.clearRequests();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(LoopbackHttpServer, KeepsConnectionsAliveUntilAResponseClosesThem) {
    test::TempHome home;
    LoopbackHttpServer server;
    server.route("GET", QStringLiteral("/a"), HttpResponse::text("a"));
    server.route("GET", QStringLiteral("/last"), HttpResponse{200, {{"Connection", "close"}}, "bye"});
    QNetworkAccessManager network;

    EXPECT_EQ(fetch(network, "GET", server.url(QStringLiteral("/a"))).body, "a");
    EXPECT_EQ(fetch(network, "GET", server.url(QStringLiteral("/a"))).body, "a");
    // Both fetches share one connection because they use the same network manager and neither side
    // asked to close.
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(fetch(network, "GET", server.url(QStringLiteral("/last"))).body, "bye");
    EXPECT_EQ(fetch(network, "GET", server.url(QStringLiteral("/a"))).body, "a");
    // The close in the answer to "/last" makes the next fetch connect again: 1 + 1 = 2.
    EXPECT_EQ(server.connectionCount(), 2);
}

// The server has its own thread, so a client that blocks the test's thread is answered too; a
// request split across writes is put together, and HTTP/1.0 closes after the answer.
TEST(LoopbackHttpServer, AnswersABlockingClientOnTheTestThread) {
    test::TempHome home;
    LoopbackHttpServer server;
    server.route("PUT", QStringLiteral("/upload"),
                 [](const HttpRequest& r) { return HttpResponse::text(r.body.toUpper()); });

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(socket.waitForConnected());
    // The length covers both writes, "hello" with 5 bytes and " world" with 6, so the server must
    // hold back its answer until the second arrives.
    socket.write("PUT /upload HTTP/1.0\r\nContent-Length: 11\r\n\r\nhello");
    ASSERT_TRUE(socket.waitForBytesWritten());
    socket.write(" world");
    QByteArray answer;
    // The server closes after its answer, which ends the loop; the read after it picks up bytes
    // that came with the disconnection.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead())
        answer += socket.readAll();
    answer += socket.readAll();

    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("Content-Length: 11\r\n"));
    EXPECT_TRUE(answer.contains("Connection: close\r\n"));
    EXPECT_TRUE(answer.endsWith("\r\n\r\nHELLO WORLD"));
}
