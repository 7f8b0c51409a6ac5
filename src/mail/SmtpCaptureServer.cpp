/*
 * Runs the local SMTP listener that captures mail: it opens one port on the loopback addresses,
 * hands connections to SmtpSession objects and ends them on stop. start() goes through the
 * candidate ports in order and keeps the first on which listenOn() succeeds; from then on the
 * listeners' newConnection signals drive acceptConnections(). Open sessions are tracked in
 * m_sessions, which serves both the connection limit and stop().
 */
#include "mail/SmtpCaptureServer.h"

#include "mail/MailLog.h"
#include "process/PortManager.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;
}

QString smtpCaptureServerErrorMessage(SmtpCaptureServerError error) {
    switch (error) {
    case SmtpCaptureServerError::NoAvailableSMTPPorts:
        return u"No available ports in SMTP range (1025-1099)"_s;
    case SmtpCaptureServerError::ConnectionFailed:
        return u"Failed to establish SMTP connection"_s;
    case SmtpCaptureServerError::InvalidEmailData:
        return u"Invalid email data received"_s;
    }
    return {};
}

// The order is one of preference, as start() takes the first port that can be opened.
QList<int> SmtpCaptureServer::portCandidates() {
    QList<int> ports{2525, 1587, 10025, 10587};
    for (int p = 10025; p <= 10099; ++p)
        ports.append(p);
    return ports;
}

SmtpCaptureServer::SmtpCaptureServer(Services services, QList<int> candidates, SmtpLimits limits,
                                     QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_candidates(std::move(candidates))
    , m_context(std::make_unique<SmtpContext>(services.storage, services.notifications, limits)) {}

SmtpCaptureServer::~SmtpCaptureServer() {
    stop();
}

bool SmtpCaptureServer::isRunning() const {
    // The IPv4 listener alone decides, because m_v6 stays null on a machine without IPv6 loopback.
    return m_v4 && m_v4->isListening();
}

// Listens on 127.0.0.1 and, where the machine has IPv6, on ::1 with the same port. Listening on
// the port itself (rather than probing it first) means the answer cannot go stale, and the
// address reuse Qt sets on listening sockets lets a restart take the same port again.
bool SmtpCaptureServer::listenOn(int port) {
    auto v4 = std::make_unique<QTcpServer>(this);
    if (!v4->listen(QHostAddress::LocalHost, quint16(port)))
        return false;
    auto v6 = std::make_unique<QTcpServer>(this);
    // Takes the port v4 really got, which matters for candidate 0, where the system picks one.
    // Returning early destroys both local listeners and so frees the port on 127.0.0.1.
    if (!v6->listen(QHostAddress::LocalHostIPv6, v4->serverPort())) {
        if (v6->serverError() == QAbstractSocket::AddressInUseError)
            return false; // someone else holds the port on ::1
        v6.reset();       // no IPv6 loopback here
    }
    // Members are set once both attempts are settled, so a failed candidate leaves them unchanged.
    // After release() the listeners belong to this object as their QObject parent.
    m_v4 = v4.release();
    m_v6 = v6.release();
    m_port = m_v4->serverPort();
    for (QTcpServer* listener : {m_v4, m_v6})
        if (listener)
            connect(listener, &QTcpServer::newConnection, this,
                    [this, listener] { acceptConnections(listener); });
    return true;
}

Result<void, SmtpCaptureServerError> SmtpCaptureServer::start() {
    if (isRunning()) {
        mailLog(u"Maildock Server already running on port %1"_s.arg(m_port));
        return {};
    }
    for (int candidate : m_candidates) {
        if (!listenOn(candidate))
            continue;
        mailLog(u"Maildock Server attempting to start on port %1"_s.arg(m_port));
        mailLog(u"✅ Maildock Server successfully started on port %1"_s.arg(m_port));
        emit runningChanged(true);
        return {};
    }
    return Result<void, SmtpCaptureServerError>::failure(SmtpCaptureServerError::NoAvailableSMTPPorts);
}

void SmtpCaptureServer::acceptConnections(QTcpServer* listener) {
    // One newConnection signal can stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket* socket = listener->nextPendingConnection()) {
        mailLog(u"📧 New Maildock connection received from %1:%2"_s.arg(socket->peerAddress().toString())
                    .arg(socket->peerPort()));
        if (m_sessions.size() >= m_context->limits.maxConnections) {
            socket->write("421 Too many connections, try again later\r\n");
            // Lets the pending 421 reply go out before closing, which is why the socket is deleted
            // on disconnected and not here.
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        auto* session = new SmtpSession(socket, *m_context, this);
        m_sessions.insert(session);
        // Connected before session->start(), so a session that closes during it is still removed.
        // deleteLater() is used because s is still emitting the signal.
        connect(session, &SmtpSession::closed, this, [this](SmtpSession* s) {
            m_sessions.remove(s);
            s->deleteLater();
        });
        session->start();
    }
}

void SmtpCaptureServer::stop() {
    if (!isRunning())
        return;
    // A copy, since abort() may emit closed, whose handler removes the session from m_sessions
    // during the loop.
    const auto sessions = m_sessions;
    for (SmtpSession* s : sessions)
        s->abort();
    m_sessions.clear();
    // Sessions are aborted before this because sockets from nextPendingConnection() are children
    // of their listener and may go with it. m_v6 may be null, which delete allows.
    for (QTcpServer* listener : {m_v4, m_v6})
        delete listener;
    m_v4 = m_v6 = nullptr;
    if (m_services.portManager)
        m_services.portManager->releasePort(m_port);
    mailLog(u"Maildock Server stopped"_s);
    emit runningChanged(false);
}

void SmtpCaptureServer::startMailCaptureServer() {
    if (isRunning())
        return;
    // This entry point returns nothing, so a failed start shows in the log.
    if (auto started = start(); !started) {
        mailLog(u"Failed to start Maildock server: "_s + smtpCaptureServerErrorMessage(started.error()));
        return;
    }
    mailLog(u"Maildock Server started for enhanced email capture on port %1"_s.arg(m_port));
    mailLog(u"Maildock server ready for enhanced email capture configuration"_s);
}

} // namespace velmora::mail
