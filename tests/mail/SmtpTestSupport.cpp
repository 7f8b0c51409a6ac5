/*
 * Supplies what the mail tests share: ready-made messages, a capture server on a port chosen by
 * the system, a line-based SMTP client and a runner for outside programs. The server and its
 * client live in the same process, so the waits here poll with the event loop running; a plain
 * blocking wait would keep the server from answering. Failures to connect or to read in time come
 * back as values, for the calling test to check.
 */
#include "SmtpTestSupport.h"

#include <QProcess>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace velmora::mail::test {

using namespace Qt::StringLiterals;

// The id is new on each call and the message id is derived from it, so two messages with the same
// subject stay distinct. The time is in seconds since the epoch, which lets callers fix the order
// of messages in a list.
Email makeEmail(const QString& subject, const QString& siteId, qint64 secs) {
    Email e;
    e.id = QUuid::createUuid();
    e.messageId = u"<"_s + uuidText(e.id) + u"@test>"_s;
    e.siteId = siteId;
    e.timestamp = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    e.from = {u"app@"_s + siteId, u"App"_s};
    e.to = {{u"user@example.test"_s, std::nullopt}};
    e.subject = subject;
    e.textBody = u"Hello from "_s + subject;
    e.headers = {{u"Subject"_s, subject}};
    e.rawContent = u"Subject: "_s + subject + u"\n\nHello\n"_s;
    return e;
}

// May be called again with other limits: the old server is destroyed before its successor is
// built. Messages already in the received list stay there.
void CaptureFixture::startWith(SmtpLimits limits) {
    server.reset();
    server = std::make_unique<SmtpCaptureServer>(SmtpCaptureServer::Services{storage, notifications, nullptr},
                                                 QList<int>{0}, limits);
    ASSERT_TRUE(server->start().ok());
    // Without this a second call would leave two observers, and each message would be added to the
    // list twice.
    notifications.removeObservers(&context);
    notifications.addObserver(u"emailReceived"_s, &context,
                              [this](const Notification& n) { received.append(n.object.value<Email>()); });
}

QList<Email> CaptureFixture::stored() {
    return onStorageQueue<QList<Email>>(storage,
                                        [](EmailStorageManager& s) { return s.getEmailsNow(std::nullopt, 100); });
}

// Goes in step: the next command is sent only after a reply line or a timeout. A missing reply
// adds an empty string, so there is one entry per command, in order.
QStringList converse(LineClient& c, const QList<QByteArray>& commands) {
    QStringList replies;
    for (const auto& command : commands) {
        c.send(command);
        replies << c.readLine();
    }
    return replies;
}

// The buffer keeps what arrived after the line last returned. Two replies may come in one read,
// and the second must be there for the next call.
struct LineClient::Impl {
    QTcpSocket socket;
    QByteArray buffer;
};

LineClient::LineClient(int port)
    : d(std::make_unique<Impl>()) {
    d->socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    // An unconnected state after connectToHost means the attempt failed, so a refused port ends
    // the wait early. The constructor does not report it; connected() does.
    velmora::test::waitUntil([this] {
        return d->socket.state() == QAbstractSocket::ConnectedState ||
               d->socket.state() == QAbstractSocket::UnconnectedState;
    });
}

// Defined here because unique_ptr needs the complete Impl to delete it.
LineClient::~LineClient() = default;

bool LineClient::connected() const {
    return d->socket.state() == QAbstractSocket::ConnectedState;
}

void LineClient::send(const QByteArray& bytes) {
    d->socket.write(bytes);
    // Flush writes what the socket takes without blocking. The rest of a large message goes out
    // while a later wait runs the event loop.
    d->socket.flush();
}

QString LineClient::readLine(int ms) {
    velmora::test::waitUntil(
        [this] {
            d->buffer += d->socket.readAll();
            return d->buffer.contains('\n');
        },
        std::chrono::milliseconds(ms));
    // With "220 a\r\n221 b\r\n" in the buffer, this call returns "220 a" and leaves "221 b\r\n"
    // for the next. An unfinished line stays in the buffer after a timeout.
    const qsizetype lf = d->buffer.indexOf('\n');
    if (lf < 0)
        return {};
    QByteArray line = d->buffer.left(lf);
    d->buffer.remove(0, lf + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

bool LineClient::waitForClose(int ms) {
    return velmora::test::waitUntil([this] { return d->socket.state() == QAbstractSocket::UnconnectedState; },
                                    std::chrono::milliseconds(ms));
}

// Returns -1, with a test failure recorded, when the program does not start or does not finish in
// 30 seconds.
int runClient(const QString& program, const QStringList& arguments, QByteArray* output,
              const QByteArray& input) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        ADD_FAILURE() << "could not start " << program.toStdString();
        return -1;
    }
    if (!input.isEmpty())
        process.write(input);
    // Closed even when there is no input, as a program that reads to the end of its input would
    // otherwise wait for ever.
    process.closeWriteChannel();
    QByteArray all;
    const bool done = velmora::test::waitUntil(
        [&] {
            all += process.readAll();
            return process.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(30));
    // Picks up output that arrived between the last read and the exit. The output is handed over
    // before the timeout is handled, so a caller gets it for a hung program too.
    all += process.readAll();
    if (output)
        *output = all;
    if (!done) {
        process.kill();
        // Gives the killed process a moment to end before QProcess is destroyed.
        process.waitForFinished(1000);
        ADD_FAILURE() << program.toStdString() << " did not finish: " << all.toStdString();
        return -1;
    }
    return process.exitCode();
}

} // namespace velmora::mail::test
