/*
 * Answers HTTP requests from tests over real loopback sockets. The public object and a Worker on a
 * separate thread share one State: the test's thread adds routes and reads the records, while the
 * worker gathers bytes per socket, cuts out complete requests, records them, looks up a handler
 * and writes its response. Construction starts the thread before asking the worker to listen, and
 * destruction deletes the worker before stopping the thread, since both calls need that thread's
 * event loop.
 */
#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <map>

namespace velmora::test {

namespace {

QByteArray reasonPhrase(int status) {
    static const std::map<int, QByteArray> phrases = {{200, "OK"},
                                                      {201, "Created"},
                                                      {204, "No Content"},
                                                      {301, "Moved Permanently"},
                                                      {302, "Found"},
                                                      {304, "Not Modified"},
                                                      {400, "Bad Request"},
                                                      {401, "Unauthorized"},
                                                      {403, "Forbidden"},
                                                      {404, "Not Found"},
                                                      {405, "Method Not Allowed"},
                                                      {409, "Conflict"},
                                                      {422, "Unprocessable Entity"},
                                                      {500, "Internal Server Error"},
                                                      {501, "Not Implemented"},
                                                      {502, "Bad Gateway"},
                                                      {503, "Service Unavailable"}};
    auto it = phrases.find(status);
    return it == phrases.end() ? QByteArray("Status") : it->second;
}

// Matches whole items of a comma-separated header value, ignoring case and surrounding blanks:
// "keep-alive, Close" has the token "close", while "closed" does not.
bool hasToken(const QByteArray& value, const char* token) {
    for (const QByteArray& part : value.split(','))
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const {
    const QByteArray lower = name.toLower();
    for (const auto& [key, value] : headers)
        if (key == lower)
            return value;
    return {};
}

HttpResponse HttpResponse::text(const QByteArray& body, int status) {
    return HttpResponse{status, {{"Content-Type", "text/plain; charset=utf-8"}}, body};
}

HttpResponse HttpResponse::json(const QByteArray& body, int status) {
    return HttpResponse{status, {{"Content-Type", "application/json"}}, body};
}

// The file is read during this call, so a response passed to route() keeps the contents of that
// moment. A file that cannot be opened becomes a 500 answer naming its path.
HttpResponse HttpResponse::file(const QString& path, const QByteArray& contentType) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return text("missing fixture: " + path.toUtf8(), 500);
    return HttpResponse{200, {{"Content-Type", contentType}}, f.readAll()};
}

// Held by both the server object and the worker. The mutex covers routes, requests and
// connections; port is written once, while the constructor waits for it, and is only read
// afterwards.
struct LoopbackHttpServer::State {
    mutable QMutex mutex;
    struct Route {
        QByteArray method;
        QString path;
        Handler handler;
    };
    QList<Route> routes;
    QList<HttpRequest> requests;
    int connections = 0;
    quint16 port = 0;
    QThread thread;
    QPointer<Worker> worker;

    // Searches from the newest route back, so the latest match wins, even an any-method route over
    // an earlier exact one. Returns a copy, which lets the handler run after the lock is released;
    // an empty handler means no match.
    Handler handlerFor(const HttpRequest& request) const {
        QMutexLocker lock(&mutex);
        for (auto it = routes.crbegin(); it != routes.crend(); ++it)
            if ((it->method.isEmpty() || it->method == request.method) && it->path == request.path)
                return it->handler;
        return {};
    }
};

// Lives on the server thread: accepts connections and answers their requests.
class LoopbackHttpServer::Worker : public QObject {
public:
    explicit Worker(std::shared_ptr<State> state)
        : m_state(std::move(state)) {
        connect(m_server, &QTcpServer::newConnection, this, &Worker::accept);
    }

    // Port 0 lets the system pick a free port; a return of 0 means listening failed.
    quint16 listen() { return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0; }

private:
    void accept() {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            {
                QMutexLocker lock(&m_state->mutex);
                ++m_state->connections;
            }
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_buffers.remove(socket);
                socket->deleteLater();
            });
        }
    }

    // Answers every complete request in the socket's buffer; a partial one waits for more data.
    void serve(QTcpSocket* socket) {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return; // closing after an answer with "Connection: close"
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // One read may bring several requests or just a piece of one, so the loop runs until the
        // buffer holds no complete request or the connection is closing.
        while (true) {
            const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            if (requestLine.size() != 3) {
                reply(socket, HttpResponse::text("malformed request line", 400), true);
                return;
            }
            HttpRequest request;
            request.method = requestLine[0];
            const QByteArray target = requestLine[1];
            // The query is cut off before decoding, so an encoded question mark stays in the path:
            // "/a%3Fb" becomes "/a?b" with an empty query.
            const qsizetype queryAt = target.indexOf('?');
            request.path = QUrl::fromPercentEncoding(queryAt < 0 ? target : target.left(queryAt));
            request.query = queryAt < 0 ? QString() : QString::fromUtf8(target.mid(queryAt + 1));
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.append(
                        {lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
            }
            // This parser finds the end of a body by its length alone, so it could not tell where
            // the next request begins; it answers 501 and closes.
            if (!request.header("transfer-encoding").isEmpty()) {
                reply(socket, HttpResponse::text("chunked request bodies are not supported", 501), true);
                return;
            }
            bool lengthOk = true;
            const QByteArray lengthText = request.header("content-length");
            const qsizetype length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&lengthOk);
            if (!lengthOk || length < 0) {
                reply(socket, HttpResponse::text("bad Content-Length", 400), true);
                return;
            }
            // Nothing has been removed yet, so the next readyRead parses the request again from
            // its start. With headerEnd 40 and a length of 11 the request needs 55 bytes; a buffer
            // of 49 waits.
            if (buffer.size() < headerEnd + 4 + length)
                return;
            request.body = buffer.mid(headerEnd + 4, length);
            // Takes out just this request; bytes of a following one stay for the next round of the
            // loop.
            buffer.remove(0, headerEnd + 4 + length);

            {
                // Recorded before the answer is written, so a client that has its answer finds the
                // request in requests(). The lock must end with this block, because handlerFor()
                // takes the same non-recursive mutex.
                QMutexLocker lock(&m_state->mutex);
                m_state->requests.append(request);
            }
            const Handler handler = m_state->handlerFor(request);
            HttpResponse response = handler ? handler(request) : HttpResponse::text("no route", 404);
            const QByteArray connection = request.header("connection");
            const bool http10 = requestLine[2] == "HTTP/1.0";
            bool close = http10 ? !hasToken(connection, "keep-alive") : hasToken(connection, "close");
            for (const auto& [name, value] : response.headers)
                if (name.compare("Connection", Qt::CaseInsensitive) == 0 && hasToken(value, "close"))
                    close = true;
            reply(socket, response, close, request.method == "HEAD");
            // Closing can emit disconnected, whose slot removes the entry that buffer refers to,
            // so the loop must not touch it again.
            if (close)
                return;
        }
    }

    // Builds the whole message for a single write. For HEAD the body is left out, but
    // Content-Length still gives its size unless the response sets that header itself.
    void reply(QTcpSocket* socket, const HttpResponse& response, bool close, bool headOnly = false) {
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : response.headers) {
            hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
            out += name + ": " + value + "\r\n";
        }
        if (!hasLength)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (close)
            out += "Connection: close\r\n";
        out += "\r\n";
        if (!headOnly)
            out += response.body;
        socket->write(out);
        if (close) {
            // Sends what is buffered, then closes; the socket deletes itself on disconnection.
            socket->disconnectFromHost();
        }
    }

    std::shared_ptr<State> m_state;
    QTcpServer* m_server = new QTcpServer(this); // a child, so it moves to the server thread too
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

// The worker is built here, moved with its child server, and listens on its own thread. The
// blocking call makes the port known before the constructor returns; it would wait forever if the
// thread were not started first.
LoopbackHttpServer::LoopbackHttpServer()
    : d(std::make_shared<State>()) {
    d->thread.setObjectName(QStringLiteral("LoopbackHttpServer"));
    auto* worker = new Worker(d);
    worker->moveToThread(&d->thread);
    d->worker = worker;
    d->thread.start();
    QMetaObject::invokeMethod(
        worker, [this, worker] { d->port = worker->listen(); }, Qt::BlockingQueuedConnection);
    Q_ASSERT(d->port != 0);
}

// Must not run on the server thread, from a handler for instance, since a blocking call to one's
// own thread deadlocks. State owns the QThread, which must have finished before it is destroyed.
LoopbackHttpServer::~LoopbackHttpServer() {
    // The worker and its sockets are deleted on their own thread before it stops.
    QMetaObject::invokeMethod(
        d->worker, [worker = d->worker.data()] { delete worker; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

quint16 LoopbackHttpServer::port() const {
    return d->port;
}

QUrl LoopbackHttpServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(d->port) + path);
}

void LoopbackHttpServer::route(const QByteArray& method, const QString& path, HttpResponse response) {
    route(method, path, [response](const HttpRequest&) { return response; });
}

void LoopbackHttpServer::route(const QByteArray& method, const QString& path, Handler handler) {
    QMutexLocker lock(&d->mutex);
    d->routes.append({method, path, std::move(handler)});
}

QList<HttpRequest> LoopbackHttpServer::requests() const {
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

int LoopbackHttpServer::requestCount() const {
    QMutexLocker lock(&d->mutex);
    return int(d->requests.size());
}

// Routes and the connection count are kept.
void LoopbackHttpServer::clearRequests() {
    QMutexLocker lock(&d->mutex);
    d->requests.clear();
}

// Counts accepted connections and does not fall when one closes, so a client that reuses its
// connection adds nothing.
int LoopbackHttpServer::connectionCount() const {
    QMutexLocker lock(&d->mutex);
    return d->connections;
}

} // namespace velmora::test
