#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace velmora::test {

struct HttpRequest {
    QByteArray method;
    QString path;                                 // the request target without its query, percent-decoded
    QString query;                                // the text after "?", as sent
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in the order received
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // the first value, case-insensitive; empty when absent
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is added unless given
    QByteArray body;

    static HttpResponse text(const QByteArray& body, int status = 200);
    static HttpResponse json(const QByteArray& body, int status = 200);
    static HttpResponse file(const QString& path, const QByteArray& contentType = "application/octet-stream");
};

// A small HTTP/1.1 server on 127.0.0.1 that stands in for an outside service in tests: routes
// (method and path) answer with a fixed response or a handler, and every request is recorded.
// Connections stay open between requests unless the client (or a response) says
// "Connection: close". The server runs on its own thread, so a client that blocks the test's
// thread is still answered; handlers run on that thread. An unrouted request gets 404.
class LoopbackHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    LoopbackHttpServer(); // listening on a free port when constructed
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    quint16 port() const;
    QUrl url(const QString& path = QStringLiteral("/")) const; // http://127.0.0.1:<port><path>

    // A later route for the same method and path replaces the earlier one. An empty method
    // matches every method.
    void route(const QByteArray& method, const QString& path, HttpResponse response);
    void route(const QByteArray& method, const QString& path, Handler handler);

    QList<HttpRequest> requests() const;
    int requestCount() const;
    void clearRequests();
    int connectionCount() const; // connections accepted so far

private:
    struct State;
    class Worker;
    std::shared_ptr<State> d;
};

} // namespace velmora::test
