/*
 * Sends one HTTP request per connection to Caddy's admin socket, reads until the connection ends
 * and splits the answer into status and body. load, isReachable and stop all go through request(),
 * which reports only transport failures and malformed answers; judging the status is left to them.
 * Nothing but the socket path and the time-out is kept between calls.
 */
#include "serving/CaddyAdminClient.h"

#include <QElapsedTimer>
#include <QLocalSocket>

namespace velmora::serving {

namespace {
using Reply = Result<AdminReply, QString>;

// The status code of "HTTP/1.1 200 OK", and the body after the blank line.
Reply parse(const QByteArray& raw) {
    const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
    const qsizetype lineEnd = raw.indexOf("\r\n");
    // "HTTP/1.1 200 OK" splits into three parts, with the code at index 1.
    const QList<QByteArray> statusLine = raw.left(lineEnd).split(' ');
    bool ok = false;
    const int status = statusLine.size() >= 2 ? statusLine[1].toInt(&ok) : 0;
    // `ok` stays false when the code is absent or not a number. Input without any line break gives
    // -1 for headerEnd and is refused here too.
    if (headerEnd < 0 || !ok)
        return Reply::failure(QStringLiteral("Malformed answer from the Caddy admin interface"));
    // Skips the four bytes of the blank line; the headers are dropped unread.
    return AdminReply{status, raw.mid(headerEnd + 4)};
}
} // namespace

CaddyAdminClient::CaddyAdminClient(QString socketPath, int timeoutMs)
    : m_socketPath(std::move(socketPath))
    , m_timeoutMs(timeoutMs) {}

// Success means a well-formed answer, not an accepted request: a 400 from Caddy comes back as a
// value with status 400.
Reply CaddyAdminClient::request(const QByteArray& method, const QString& path, const QByteArray& contentType,
                                const QByteArray& body, const QByteArray& extraHeaders) const {
    QElapsedTimer clock;
    clock.start();
    // All waits draw on one budget: when 4000 of 15000 ms are used, the next wait gets 11000. The
    // floor of 1 matters because Qt takes a time-out of -1 as waiting without limit.
    const auto left = [&] { return std::max<qint64>(1, m_timeoutMs - clock.elapsed()); };
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(static_cast<int>(left())))
        return Reply::failure(QStringLiteral("Could not connect to ") + m_socketPath + QStringLiteral(": ") +
                              socket.errorString());
    // A request over a Unix socket names no host: Caddy expects the Host header, empty.
    QByteArray head = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: \r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    // Added as they stand, so each extra header must bring its own "\r\n"; the one written next
    // then forms the blank line that ends the head.
    head += extraHeaders;
    socket.write(head + "\r\n" + body);
    socket.waitForBytesWritten(static_cast<int>(left()));
    QByteArray raw;
    // "Connection: close" has the server mark the end of its answer by closing, so no length is
    // read from the headers. The bytesAvailable test drains what is still buffered after the
    // close.
    while (socket.state() == QLocalSocket::ConnectedState || socket.bytesAvailable() > 0) {
        // Checked on each round, so an answer that trickles in cannot stretch the call past the
        // budget.
        if (clock.elapsed() >= m_timeoutMs)
            return Reply::failure(QStringLiteral("The Caddy admin interface did not answer in time"));
        // A close with no further data also makes this wait fail; parse() then judges what has
        // arrived.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(left())))
            break;
        raw += socket.readAll();
    }
    raw += socket.readAll();
    return parse(raw);
}

Result<void, QString> CaddyAdminClient::load(const QByteArray& body, const QByteArray& contentType, bool force) const {
    // This header is how `force` reaches Caddy, which then reloads even an unchanged
    // configuration.
    auto reply = request("POST", QStringLiteral("/load"), contentType, body,
                         force ? QByteArray("Cache-Control: must-revalidate\r\n") : QByteArray());
    if (!reply)
        return Result<void, QString>::failure(reply.error());
    if (reply.value().status < 200 || reply.value().status >= 300)
        return Result<void, QString>::failure(QStringLiteral("HTTP ") +
                                              QString::number(reply.value().status) + QStringLiteral(": ") +
                                              QString::fromUtf8(reply.value().body).trimmed());
    return {};
}

bool CaddyAdminClient::isReachable() const {
    // A failed connection and a status other than 200 both give false. The call can block for the
    // whole time-out.
    auto reply = request("GET", QStringLiteral("/config/"));
    return reply && reply.value().status == 200;
}

Result<void, QString> CaddyAdminClient::stop() const {
    auto reply = request("POST", QStringLiteral("/stop"));
    if (!reply)
        return Result<void, QString>::failure(reply.error());
    // Success tells that Caddy answered the request; nothing here waits for its process to end.
    if (reply.value().status != 200)
        return Result<void, QString>::failure(QStringLiteral("HTTP ") +
                                              QString::number(reply.value().status));
    return {};
}

} // namespace velmora::serving
