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
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora::mail {

namespace {
using namespace Qt::StringLiterals;

constexpr qint64 kSocketReadBuffer = 1024 * 1024; // unread input beyond this waits in the kernel
constexpr qsizetype kKeptBuffer = 4 * kSocketReadBuffer; // what a session keeps for its next message

const QString kGreeting = u"220 Velmora Maildock Server Ready"_s;
const QString kOk = u"250 OK"_s;
const QString kStoreFailed = u"451 Requested action aborted: local error in processing"_s;
const QString kContentRefused = u"554 Transaction failed: invalid base64 content in attachment"_s;
const QString kTooManyHeaders =
    u"554 Transaction failed: more than %1 header lines in one header block"_s.arg(EmailParser::kMaxHeaderLines);
const QString kTooBig = u"552 Message size exceeds fixed maximum message size"_s;
const QString kLineTooLong = u"500 Line too long"_s;

// A line that is not valid UTF-8 is read as ISO-8859-1 rather than dropped.
QString decodeLine(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QString decodeMessage(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    for (qsizetype pos = 0; pos < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', pos);
        end = end < 0 ? bytes.size() : end + 1;
        text += decodeLine(bytes.sliced(pos, end - pos));
        pos = end;
    }
    return text;
}

// A message from which the memory it took is handed back once it is stored: its received bytes,
// text and parts were each as large as it, and the allocator keeps what they freed for later use.
constexpr qsizetype kLargeMessage = 1024 * 1024;

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Content that can never be stored is refused for good; a local fault may pass on a retry.
QString refusal(EmailParserErrorKind kind) {
    switch (kind) {
    case EmailParserErrorKind::InvalidBase64Content:
        return kContentRefused;
    case EmailParserErrorKind::TooManyHeaderLines:
        return kTooManyHeaders;
    default:
        return kStoreFailed;
    }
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
    m_bytesReceived += std::max<qint64>(read, 0);
}

bool SmtpSession::takeLine(QByteArrayView& line) {
    const qsizetype limit = m_context.limits.maxCommandLine;
    const qsizetype lf = m_received.indexOf('\n', m_readOffset);
    if (lf < 0) {
        if (m_received.size() - m_readOffset > limit) { // an over-long line: drop what we have and the rest of it
            if (!m_discardingLine)
                sendResponse(kLineTooLong);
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
        sendResponse(kLineTooLong);
        return takeLine(line);
    }
    return true;
}

// The message is gathered where it arrives: each line after DATA moves down onto the end of the
// message so far, at the front of the received bytes, without its dot-stuffing and with a bare LF
// for its line break. A message of megabytes is so read once and copied nowhere else on this
// thread. True once the line that ends it has been handled, false when the rest has not come yet.
bool SmtpSession::takeDataLines() {
    const qsizetype limit = m_context.limits.maxDataLine;
    const qsizetype maxMessage = m_context.limits.maxMessageSize;
    char* bytes = m_received.data();
    const qsizetype size = m_received.size();
    for (;;) {
        const qsizetype start = m_readOffset;
        const auto* lf = static_cast<const char*>(std::memchr(bytes + start, '\n', size_t(size - start)));
        if (!lf) {
            if (size - start > limit) { // an over-long line: drop what we have and the rest of it
                m_oversize = m_lineTooLong = true;
                m_discardingLine = true;
                m_readOffset = size;
                m_dataEnd = m_dataStart;
            }
            return false;
        }
        m_readOffset = lf - bytes + 1;
        const char* line = bytes + start;
        qsizetype length = lf - line;
        if (length > 0 && line[length - 1] == '\r')
            --length;
        if (std::exchange(m_discardingLine, false)) // the tail of an over-long line
            continue;
        if (length > limit) {
            m_oversize = m_lineTooLong = true;
            continue;
        }
        if (length == 1 && line[0] == '.') {
            finishMessage();
            return true;
        }
        if (length > 0 && line[0] == '.') {
            ++line;
            --length;
        }
        if (m_oversize)
            continue;
        if (m_dataEnd - m_dataStart + length + 1 > maxMessage) {
            m_oversize = true;
            m_dataEnd = m_dataStart; // nothing of it is kept
            continue;
        }
        if (bytes + m_dataEnd != line)
            std::memmove(bytes + m_dataEnd, line, size_t(length));
        m_dataEnd += length;
        bytes[m_dataEnd++] = '\n';
    }
}

void SmtpSession::processBuffer() {
    QByteArrayView line;
    while (!m_waiting && !m_closed) {
        if (m_state == SmtpState::Data) {
            if (!takeDataLines())
                break;
        } else if (takeLine(line)) {
            processCommand(decodeLine(line).trimmed()); // command lines only: data stays as sent
        } else {
            break;
        }
    }
    keepUnread();
}

// Drops the bytes that are done with once per batch: in DATA, what lies between the message so far
// and the input not read yet. The received bytes keep their place and their memory, so that the
// next message is read into pages already in use; while a finished message is read off this
// thread, they stay as they are.
void SmtpSession::keepUnread() {
    if (m_waiting)
        return;
    if (m_state != SmtpState::Data) {
        eraseReceived(0, m_readOffset);
        m_readOffset = 0;
        if (m_received.capacity() > kKeptBuffer && m_received.size() <= kKeptBuffer / 2)
            m_received.squeeze(); // a message of many megabytes leaves no such buffer behind
        return;
    }
    eraseReceived(m_dataEnd, m_readOffset - m_dataEnd);
    m_readOffset = m_dataEnd;
    if (m_oversize && m_received.capacity() > 2 * (m_received.size() + kSocketReadBuffer))
        m_received.squeeze(); // a refused message keeps nothing
}

// Moves what follows the range down over it, rather than moving the start of the bytes: their
// memory is then kept whole for what is read next.
void SmtpSession::eraseReceived(qsizetype from, qsizetype count) {
    if (count <= 0)
        return;
    char* bytes = m_received.data();
    std::memmove(bytes + from, bytes + from + count, size_t(m_received.size() - from - count));
    m_received.truncate(m_received.size() - count);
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
        m_dataStart = m_dataEnd = m_readOffset;
        m_oversize = m_lineTooLong = false;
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

void SmtpSession::finishMessage() {
    m_state = SmtpState::Mail;
    if (m_oversize) {
        mailLog(m_lineTooLong ? u"⚠️ Maildock message with a line over the length limit rejected"_s
                              : u"⚠️ Maildock message over the size limit rejected"_s);
        sendResponse(m_lineTooLong ? kLineTooLong : kTooBig);
        resetEnvelope();
        return;
    }
    mailLog(u"📧 End of email data received, processing with Maildock..."_s);
    m_waiting = true;
    m_releaseWhenAnswered = m_dataEnd - m_dataStart >= kLargeMessage;
    // The message is read where it lies; the received bytes are left alone until it is answered,
    // and the parse lets go of them as soon as it has the text.
    QByteArray bytes = m_received;
    const qsizetype start = m_dataStart;
    const qsizetype length = m_dataEnd - m_dataStart;
    const QString from = m_from.value_or(QString());
    const QStringList to = m_to;
    resetEnvelope();
    QPointer<SmtpSession> self(this);
    // The block holds copies of what it needs of the context, and the services that outlive it: it
    // may be left to finish after the context is gone when it overruns the bound.
    auto stopping = m_context.parseTasks.cancelledFlag();
    const EmailParser parser = m_context.parser;
    EmailStorageManager* storage = &m_context.storage;
    NotificationCenter* notifications = &m_context.notifications;
    std::function<void(const std::atomic<bool>&)> beginning = m_context.parseBeginning;
    m_context.parseTasks.async([=, bytes = std::move(bytes)]() mutable {
        if (beginning)
            beginning(*stopping);
        QString text = decodeMessage(QByteArrayView(bytes).sliced(start, length));
        bytes = {};
        auto parsed = parser.parseEmail(text, from, to, [&stopping] { return stopping->load(); });
        text = QString();
        if (!parsed && parsed.error().kind == EmailParserErrorKind::Cancelled)
            return mailLog(
                u"🛑 Maildock stopped parsing a message at shut-down; it was not acknowledged"_s);
        if (parsed && stopping->load()) { // parsed as the application quits: nobody hears of it
            for (const auto& a : parsed.value().attachments)
                QFile::remove(a.filePath);
            return mailLog(u"🛑 Maildock message parsed at shut-down was not stored or acknowledged"_s);
        }
        if (!parsed) {
            mailLog(u"❌ Failed to process email with Maildock: "_s + parsed.error().message());
            return deliver(self, false, refusal(parsed.error().kind), &SmtpSession::onStored);
        }
        auto prepared = EmailStorageManager::prepareForStorage(std::move(parsed).value());
        // The raw text is saved from its stored form; the inbox reads it back only when it is
        // asked for, as it does for every listed message, so no copy of it stays in memory.
        prepared.email.rawContent = QString();
        const Email email = prepared.email;
        storage->saveEmailQueued(std::move(prepared), [notifications, self, email](StorageResult saved) {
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
        return releaseIfLarge();
    sendResponse(reply);
    keepUnread(); // the answered message goes before more is read behind it
    releaseIfLarge();
    readSocket();
    processBuffer();
}

// Once a large message is answered, nothing of it is left in use: its received bytes have gone
// with keepUnread(), and the parse and the store have let go of theirs.
void SmtpSession::releaseIfLarge() {
    if (std::exchange(m_releaseWhenAnswered, false))
        releaseFreedMemory();
}

void SmtpSession::sendResponse(const QString& reply) {
    contentLog(u"📤 Maildock sendResponse: '"_s + reply + u"\\r\\n'"_s);
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(reply.toUtf8() + "\r\n");
}

void SmtpSession::resetEnvelope() {
    m_from.reset();
    m_to.clear();
    m_oversize = m_lineTooLong = false;
}

} // namespace velmora::mail
