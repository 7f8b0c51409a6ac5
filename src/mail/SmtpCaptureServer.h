#pragma once

#include "mail/SmtpSession.h"
#include "platform/Result.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QTcpServer;

namespace velmora {
class NotificationCenter;
class PortManager;
} // namespace velmora

namespace velmora::mail {

class EmailStorageManager;

enum class SmtpCaptureServerError { NoAvailableSMTPPorts, ConnectionFailed, InvalidEmailData };
QString smtpCaptureServerErrorMessage(SmtpCaptureServerError error);

// The application's own SMTP server: it listens on 127.0.0.1 and ::1 only, on the first port of
// its candidate list that it can listen on, and runs one SmtpSession per connection. It lives on
// the main thread; parsing and storing run on queues of their own.
class SmtpCaptureServer : public QObject {
    Q_OBJECT
public:
    struct Services {
        EmailStorageManager& storage;
        NotificationCenter& notifications;
        PortManager* portManager = nullptr; // told when the port is let go
    };

    // 2525, 1587, 10025, 10587, then 10025-10099.
    static QList<int> portCandidates();

    explicit SmtpCaptureServer(Services services, QList<int> candidates = portCandidates(),
                               SmtpLimits limits = {}, QObject* parent = nullptr);
    ~SmtpCaptureServer() override;

    bool isRunning() const;
    // 2525 before the first start; the chosen port afterwards, also after a stop.
    int port() const { return m_port; }
    int connectionCount() const { return int(m_sessions.size()); }

    // Listens on the first candidate port that is free. Listening is immediate: on success the
    // server runs when this returns.
    Result<void, SmtpCaptureServerError> start();
    void stop();

    // The launch hook of the application's set-up step: starts the server unless it runs and
    // logs the outcome; the application goes on without mail capture when it fails.
    void startMailCaptureServer();

signals:
    void runningChanged(bool running);

private:
    void acceptConnections(QTcpServer* listener);
    bool listenOn(int port);

    Services m_services;
    QList<int> m_candidates;
    std::unique_ptr<SmtpContext> m_context;
    QTcpServer* m_v4 = nullptr;
    QTcpServer* m_v6 = nullptr;
    QSet<SmtpSession*> m_sessions;
    int m_port = 2525;
};

} // namespace velmora::mail
