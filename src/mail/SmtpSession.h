#pragma once

#include "mail/EmailParser.h"
#include "platform/TaskOwner.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;

namespace velmora {
class NotificationCenter;
}

namespace velmora::mail {

class EmailStorageManager;

// Bounds that keep one client from exhausting memory or connections. Ordinary development mail of
// several megabytes with attachments passes well within them.
struct SmtpLimits {
    qsizetype maxCommandLine = 4096;
    qsizetype maxDataLine = 1024 * 1024;
    qsizetype maxMessageSize = 35 * 1024 * 1024;
    int maxConnections = 64;
    std::chrono::milliseconds idleTimeout = std::chrono::minutes(5);
};

// What every session of one server shares: the store, the notification centre, the parser and
// the owner of the work that parses messages (side by side, off the sessions' thread). Destroying
// it stops the parses that run, waits for them within the owner's bound and leaves their messages
// unanswered: a client retries a message that was not acknowledged.
struct SmtpContext {
    SmtpContext(EmailStorageManager& storage, NotificationCenter& notifications, SmtpLimits limits);
    EmailStorageManager& storage;
    NotificationCenter& notifications;
    SmtpLimits limits;
    EmailParser parser;
    // For tests: runs on the parsing thread as a message's parse begins, given the flag that
    // destroying the context sets.
    std::function<void(const std::atomic<bool>& stopping)> parseBeginning;
    TaskOwner parseTasks{QStringLiteral("com.velmora.maildock.parse"), TaskOwner::Kind::Concurrent};
};

enum class SmtpState { Initial, Greeting, Mail, Rcpt, Data };
QString smtpStateName(SmtpState state);

// One accepted SMTP connection: the dialogue, the message lines after DATA, and the hand-off of
// each finished message. A message is answered "250 OK" only once it is stored; while it is being
// stored the session reads no further input, so pipelined commands are answered in order.
class SmtpSession : public QObject {
    Q_OBJECT
public:
    SmtpSession(QTcpSocket* socket, SmtpContext& context, QObject* parent = nullptr);
    ~SmtpSession() override;

    void start();
    void close(); // sends what is written, then closes; emits closed() once
    void abort(); // drops the connection at once
    SmtpState state() const { return m_state; }
    // The bytes read from the connection so far.
    qint64 bytesReceived() const { return m_bytesReceived; }

    // MAIL and RCPT: the address inside the first angle brackets, else the first word; none when
    // it holds no "@".
    static std::optional<QString> extractEmailAddress(const QString& argument);

signals:
    void closed(velmora::mail::SmtpSession* session);

private:
    void finish();
    void onReadyRead();
    void readSocket();
    void processBuffer();
    // The next whole command line of the received bytes, without its line break; it points into
    // them and stays valid until they change.
    bool takeLine(QByteArrayView& line);
    bool takeDataLines();
    void keepUnread();
    void eraseReceived(qsizetype from, qsizetype count);
    void processCommand(const QString& line);
    void handleMail(const QString& line);
    void handleRcpt(const QString& line);
    void finishMessage();
    void onStored(bool ok, const QString& reply);
    void releaseIfLarge();
    void sendResponse(const QString& reply);
    void resetEnvelope();

    QTcpSocket* m_socket;
    SmtpContext& m_context;
    QTimer m_idleTimer;
    SmtpState m_state = SmtpState::Initial;
    qint64 m_bytesReceived = 0;
    QByteArray m_received;
    qsizetype m_readOffset = 0;
    // In DATA, the message so far: [m_dataStart, m_dataEnd) of the received bytes, before m_readOffset.
    qsizetype m_dataStart = 0;
    qsizetype m_dataEnd = 0;
    bool m_oversize = false;    // the message is refused at its end...
    bool m_lineTooLong = false; // ... for a line over the limit, when this is set, else for its size
    bool m_discardingLine = false;
    bool m_waiting = false;
    bool m_releaseWhenAnswered = false;
    bool m_closed = false;
    bool m_finished = false;
    std::optional<QString> m_from;
    QStringList m_to;
};

} // namespace velmora::mail
