#include "mail/SmtpSession.h"

#include "mail/EmailStorageManager.h"
#include "mail/MailLog.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"

#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <QTcpSocket>

#include <algorithm>

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;

constexpr qint64 kSocketReadBuffer = 1024 * 1024; // unread input beyond this waits in the kernel

const QString kGreeting = u"220 Velmora Maildock Server Ready"_s;
const QString kOk = u"250 OK"_s;
const QString kStoreFailed = u"451 Requested action aborted: local error in processing"_s;
const QString kContentRefused = u"554 Transaction failed: invalid base64 content in attachment"_s;
const QString kTooBig = u"552 Message size exceeds fixed maximum message size"_s;
const QString kLineTooLong = u"500 Line too long"_s;

// A line that is not valid UTF-8 is read as ISO-8859-1 rather than dropped.
QString decodeLine(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QString decodeMessage(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    for (qsizetype pos = 0; pos < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', pos);
        end = end < 0 ? bytes.size() : end + 1;
        text += decodeLine(QByteArrayView(bytes).sliced(pos, end - pos));
        pos = end;
    }
    return text;
}

// Back on the main thread, where the sessions live; dropped when the session is gone.
void deliver(QPointer<SmtpSession> session, bool ok, QString reply,
             void (SmtpSession::*slot)(bool, const QString&)) {
    postTo(session, [ok, reply = std::move(reply), slot](SmtpSession& target) { (target.*slot)(ok, reply); });
}
} // namespace

QString smtpStateName(SmtpState state) {
    switch (state) {
    case SmtpState::Initial:
        return u"initial"_s;
    case SmtpState::Greeting:
        return u"greeting"_s;
    case SmtpState::Mail:
        return u"mail"_s;
    case SmtpState::Rcpt:
        return u"rcpt"_s;
    case SmtpState::Data:
        return u"data"_s;
    }
    return {};
}

SmtpContext::SmtpContext(EmailStorageManager& storage, NotificationCenter& notifications, SmtpLimits limits)
    : storage(storage)
    , notifications(notifications)
    , limits(limits)
    , parser(storage.attachmentsDirectory()) {}

SmtpSession::SmtpSession(QTcpSocket* socket, SmtpContext& context, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_context(context) {
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kSocketReadBuffer);
    m_idleTimer.setSingleShot(true);
    m_idleTimer.setInterval(context.limits.idleTimeout);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_waiting)
            return m_idleTimer.start();
        sendResponse(u"421 Idle timeout, closing connection"_s);
        close();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &SmtpSession::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &SmtpSession::finish);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            finish();
    });
}

SmtpSession::~SmtpSession() = default;

void SmtpSession::start() {
    sendResponse(kGreeting);
    m_state = SmtpState::Greeting;
    m_idleTimer.start();
    onReadyRead();
}

void SmtpSession::close() {
    if (m_closed)
        return;
    m_closed = true;
    m_idleTimer.stop();
    // Replies already written go out first; the session ends when the socket has closed, or
    // after a grace period when the peer does not read them.
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return finish();
    QTimer::singleShot(std::chrono::seconds(5), this, &SmtpSession::abort);
}

void SmtpSession::abort() {
    m_closed = true;
    m_idleTimer.stop();
    m_socket->abort();
    finish();
}

void SmtpSession::finish() {
    m_closed = true;
    if (m_finished)
        return;
    m_finished = true;
    emit closed(this);
}

void SmtpSession::onReadyRead() {
    if (m_closed)
        return;
    m_idleTimer.start();
    if (m_waiting)
        return; // the input stays queued until the stored message is answered
    readSocket();
    processBuffer();
}

// Reads what the socket holds straight onto the end of the received bytes, rather than into a
// buffer of its own that is then copied there: a message of megabytes passes through here whole.
void SmtpSession::readSocket() {
    const qint64 available = m_socket->bytesAvailable();
    if (available <= 0)
        return;
    const qsizetype had = m_received.size();
    m_received.resize(had + qsizetype(available));
    const qint64 read = m_socket->read(m_received.data() + had, available);
    m_received.resize(had + qsizetype(std::max<qint64>(read, 0)));
}

bool SmtpSession::takeLine(QByteArrayView& line) {
    const qsizetype limit =
        m_state == SmtpState::Data ? m_context.limits.maxDataLine : m_context.limits.maxCommandLine;
    const qsizetype lf = m_received.indexOf('\n', m_readOffset);
    if (lf < 0) {
        if (m_received.size() - m_readOffset >
            limit) { // an over-long line: drop what we have and the rest of it
            if (!m_discardingLine)
                m_state == SmtpState::Data ? void(m_oversize = true) : sendResponse(kLineTooLong);
            m_discardingLine = true;
            m_received.clear();
            m_readOffset = 0;
        }
        return false;
    }
    // Lines are taken by moving an offset; the consumed bytes go once per batch, not per line.
    line = QByteArrayView(m_received).sliced(m_readOffset, lf - m_readOffset);
    m_readOffset = lf + 1;
    if (line.endsWith('\r'))
        line.chop(1);
    if (m_discardingLine) { // the tail of an over-long line
        m_discardingLine = false;
        return takeLine(line);
    }
    if (line.size() > limit) {
        m_state == SmtpState::Data ? void(m_oversize = true) : sendResponse(kLineTooLong);
        return takeLine(line);
    }
    return true;
}

void SmtpSession::processBuffer() {
    QByteArrayView line;
    while (!m_waiting && !m_closed && takeLine(line)) {
        if (m_state == SmtpState::Data)
            handleDataLine(line);
        else
            processCommand(decodeLine(line).trimmed()); // command lines only: data stays as sent
    }
    m_received.remove(0, m_readOffset);
    m_readOffset = 0;
}

void SmtpSession::processCommand(const QString& line) {
    contentLog(u"📨 Maildock Command: '"_s + line + u"' (current state: "_s + smtpStateName(m_state) + u")"_s);
    const qsizetype gap = std::distance(
        line.begin(), std::find_if(line.begin(), line.end(), [](QChar c) { return c.isSpace(); }));
    const QString verb = line.left(gap).toUpper();
    if (verb == u"HELO"_s || verb == u"EHLO"_s) {
        sendResponse(u"250 Hello"_s);
        m_state = SmtpState::Mail;
    } else if (verb == u"MAIL"_s) {
        handleMail(line);
    } else if (verb == u"RCPT"_s) {
        handleRcpt(line);
    } else if (verb == u"DATA"_s) {
        sendResponse(u"354 Start mail input; end with <CRLF>.<CRLF>"_s);
        m_state = SmtpState::Data;
        m_message.clear();
        m_oversize = false;
    } else if (verb == u"QUIT"_s) {
        sendResponse(u"221 Bye"_s);
        close();
    } else if (verb == u"RSET"_s) {
        resetEnvelope();
        m_state = SmtpState::Mail;
        sendResponse(kOk);
    } else if (verb == u"NOOP"_s) {
        sendResponse(kOk);
    } else if (verb == u"HELP"_s) {
        sendResponse(u"214 This is Velmora Maildock Server"_s);
    } else {
        contentLog(u"❌ Unrecognized Maildock command: '"_s + line + u"' (verb: '"_s + verb + u"')"_s);
        sendResponse(u"500 Command not recognized"_s);
    }
}

std::optional<QString> SmtpSession::extractEmailAddress(const QString& argument) {
    const QString text = argument.trimmed();
    QString address;
    const qsizetype open = text.indexOf(u'<');
    const qsizetype closeAt = open >= 0 ? text.indexOf(u'>', open) : -1;
    if (open >= 0 && closeAt > open)
        address = text.mid(open + 1, closeAt - open - 1); // parameters after ">" are not part of it
    else
        address = text.section(u' ', 0, 0).remove(u'<').remove(u'>');
    if (!address.contains(u'@'))
        return std::nullopt;
    return address;
}

void SmtpSession::handleMail(const QString& line) {
    if (!line.toUpper().startsWith(u"MAIL FROM:"_s)) {
        sendResponse(u"500 Syntax error"_s);
        return;
    }
    // The null sender "<>" (bounces, some mailers) is kept as an empty sender, not dropped.
    m_from = extractEmailAddress(line.mid(10)).value_or(QString());
    sendResponse(kOk);
    m_state = SmtpState::Rcpt;
}

void SmtpSession::handleRcpt(const QString& line) {
    if (!line.toUpper().startsWith(u"RCPT TO:"_s)) {
        sendResponse(u"500 Syntax error"_s);
        return;
    }
    if (auto address = extractEmailAddress(line.mid(8)))
        m_to.append(*address);
    sendResponse(kOk);
}

void SmtpSession::handleDataLine(QByteArrayView line) {
    if (line == ".") {
        finishMessage();
        return;
    }
    const QByteArrayView content =
        line.startsWith('.') ? QByteArrayView(line).sliced(1) : QByteArrayView(line);
    if (m_oversize)
        return;
    if (m_message.size() + content.size() + 1 > m_context.limits.maxMessageSize) {
        m_oversize = true;
        m_message.clear();
        m_message.squeeze();
        return;
    }
    m_message.append(content);
    m_message.append('\n');
}

void SmtpSession::finishMessage() {
    m_state = SmtpState::Mail;
    if (m_oversize) {
        mailLog(u"⚠️ Maildock message over the size limit rejected"_s);
        sendResponse(kTooBig);
        resetEnvelope();
        return;
    }
    mailLog(u"📧 End of email data received, processing with Maildock..."_s);
    m_waiting = true;
    const QByteArray bytes = std::exchange(m_message, {});
    const QString from = m_from.value_or(QString());
    const QStringList to = m_to;
    resetEnvelope();
    QPointer<SmtpSession> self(this);
    SmtpContext* context = &m_context;
    m_context.parseQueue.async([context, self, bytes, from, to] {
        auto parsed = context->parser.parseEmail(decodeMessage(bytes), from, to);
        if (!parsed) {
            mailLog(u"❌ Failed to process email with Maildock: "_s + parsed.error().message());
            // Content that can never be stored is refused for good; a local fault may pass on a retry.
            const bool broken = parsed.error().kind == EmailParserErrorKind::InvalidBase64Content;
            return deliver(self, false, broken ? kContentRefused : kStoreFailed, &SmtpSession::onStored);
        }
        EmailStorageManager* storage = &context->storage;
        NotificationCenter* notifications = &context->notifications;
        Email email = EmailStorageManager::cleanedForStorage(std::move(parsed).value());
        storage->saveEmailQueued(email, [notifications, self, email](StorageResult saved) {
            if (!saved) {
                // Nothing of this message stays behind: its rows were rolled back, its files go.
                for (const auto& a : email.attachments)
                    QFile::remove(a.filePath);
                return deliver(self, false, kStoreFailed, &SmtpSession::onStored);
            }
            notifications->post(u"emailReceived"_s, QVariant::fromValue(email));
            deliver(self, true, kOk, &SmtpSession::onStored);
        });
    });
}

void SmtpSession::onStored(bool ok, const QString& reply) {
    if (!ok)
        mailLog(u"❌ Maildock message not stored; answered "_s + reply.left(3));
    m_waiting = false;
    if (m_closed)
        return;
    sendResponse(reply);
    readSocket();
    processBuffer();
}

void SmtpSession::sendResponse(const QString& reply) {
    contentLog(u"📤 Maildock sendResponse: '"_s + reply + u"\\r\\n'"_s);
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(reply.toUtf8() + "\r\n");
}

void SmtpSession::resetEnvelope() {
    m_from.reset();
    m_to.clear();
    m_message.clear();
    m_oversize = false;
}

} // namespace velmora::mail
