/*
 * Drives the capture server over real sockets and checks both sides of each exchange: the reply
 * lines the client sees, and what ends up in storage and in the list of received notices. The
 * early cases write SMTP by hand to control line endings, blanks and how bytes are split between
 * writes; the last two use Python's smtplib and swaks as independent clients. A connection has to
 * read the greeting before its first command, or the replies that follow are matched one step off.
 * Several cases go on after a refused message to show that the connection still works.
 */
#include "SmtpTestSupport.h"

#include "mail/SmtpCaptureServer.h"
#include "mail/SmtpSession.h"
#include "platform/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::mail;
using namespace velmora::mail::test;
using namespace velmora::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
// Starts a server with the default limits for each test. A test that needs other limits calls
// startWith again before it connects, and asks for the port only after that.
struct Dialogue : ::testing::Test, CaptureFixture {
    void SetUp() override { startWith({}); }
};
} // namespace

TEST_F(Dialogue, RepliesToEveryVerb) {
    LineClient c(server->port());
    EXPECT_EQ(c.readLine(), u"220 Velmora Maildock Server Ready"_s);
    // Verbs are matched whatever their case, and an address without angle brackets is accepted. A
    // known verb in the wrong form, such as MAIL with two blanks before FROM or RCPT without TO:,
    // gets a syntax error, while an unknown verb or an empty line is not recognized. EHLO is
    // answered with a single line, so no extensions are offered.
    const QStringList replies =
        converse(c, {"ehlo client\r\n", "HELP\r\n", "NOOP\r\n", "mail from:<a@shop.test>\r\n",
                     "MAIL  FROM:<a@shop.test>\r\n", "RCPT TO:<b@x.test> NOTIFY=NEVER\r\n",
                     "RCPT TO:nobody\r\n", "RCPT <b@x.test>\r\n", "STARTTLS\r\n", "AUTH PLAIN x\r\n", "\r\n",
                     "RSET\r\n", "HELO x\r\n", "QUIT\r\n"});
    EXPECT_EQ(replies,
              (QStringList{u"250 Hello"_s, u"214 This is Velmora Maildock Server"_s, u"250 OK"_s, u"250 OK"_s,
                           u"500 Syntax error"_s, u"250 OK"_s, u"250 OK"_s, u"500 Syntax error"_s,
                           u"500 Command not recognized"_s, u"500 Command not recognized"_s,
                           u"500 Command not recognized"_s, u"250 OK"_s, u"250 Hello"_s, u"221 Bye"_s}));
    EXPECT_TRUE(c.waitForClose());
}

TEST_F(Dialogue, CommandLinesAreTrimmed) {
    LineClient c(server->port());
    c.readLine();
    // Blanks and tabs are dropped at both ends of a line, and a tab can also separate the verb
    // from what follows it.
    EXPECT_EQ(
        converse(c, {" HELO x\r\n", "NOOP\t\r\n", "\tRSET  \r\n", "NOOP\tnow\r\n",
                     "  MAIL FROM:<a@shop.test>\r\n", "QUIT \r\n"}),
        (QStringList{u"250 Hello"_s, u"250 OK"_s, u"250 OK"_s, u"250 OK"_s, u"250 OK"_s, u"221 Bye"_s}));
}

TEST_F(Dialogue, PipelinedMessageAndQuitInOneWrite) {
    LineClient c(server->port());
    c.readLine();
    // The second message arrives in the same write as the first one's end, so the server must keep
    // the bytes left after the final dot and read them as commands. Inside the data one leading
    // dot is removed: "..leading dot" becomes ".leading dot", and ".." is a line with one dot, not
    // the end. The E9 bytes are not valid UTF-8 and are read as Latin-1. The bounce has an empty
    // sender and no RCPT, and is still accepted.
    c.send(
        "EHLO x\r\nMAIL FROM:<app@shop.test> SIZE=100\r\nRCPT TO:<u@x.test>\r\nRCPT TO:<u@x.test>\r\nDATA\r\n"
        "Subject: Pipelined\r\n\r\n..leading dot\r\n..\r\n   indented line  \r\nlatin \xe9t\xe9\r\n.\r\n"
        "MAIL FROM:<>\r\nDATA\r\nSubject: Bounce\r\n\r\nnull sender\r\n.\r\nQUIT\r\n");
    QStringList replies;
    // Ten commands or message ends, ten replies: five up to the first 354, one for that message,
    // three for the bounce and one for QUIT.
    for (int i = 0; i < 10; ++i)
        replies << c.readLine();
    EXPECT_EQ(replies,
              (QStringList{u"250 Hello"_s, u"250 OK"_s, u"250 OK"_s, u"250 OK"_s,
                           u"354 Start mail input; end with <CRLF>.<CRLF>"_s, u"250 OK"_s, u"250 OK"_s,
                           u"354 Start mail input; end with <CRLF>.<CRLF>"_s, u"250 OK"_s, u"221 Bye"_s}));
    EXPECT_TRUE(c.waitForClose());
    // Each 250 came after its message was stored.
    const auto list = stored();
    ASSERT_EQ(list.size(), 2);
    // Picked by subject, so the test does not depend on the order in which stored messages are
    // listed.
    const Email& first = list[0].subject == u"Pipelined"_s ? list[0] : list[1];
    EXPECT_EQ(first.rawContent, u"Subject: Pipelined\n\n.leading dot\n.\n   indented line  \nlatin été\n"_s);
    // The message has no To header, so the recipients come from the two RCPT commands; the
    // repeated address is kept twice.
    EXPECT_EQ(first.to.size(), 2);
    EXPECT_EQ(first.from.email, u"app@shop.test"_s);
    const Email& bounce = list[0].subject == u"Bounce"_s ? list[0] : list[1];
    EXPECT_EQ(bounce.textBody, u"null sender\n"_s);
    EXPECT_TRUE(waitUntil([&] { return received.size() == 2; }));
}

TEST_F(Dialogue, OversizeInputIsRefusedAndTheSessionGoesOn) {
    SmtpLimits limits;
    // The limits are set apart so that each input breaks just one: the 600-byte line is over 500
    // but its message is under 2000, and the 50 lines of 60 add up to 3000 while each stays short.
    limits.maxMessageSize = 2000;
    limits.maxCommandLine = 100;
    limits.maxDataLine = 500;
    startWith(limits);
    LineClient c(server->port());
    c.readLine();
    EXPECT_EQ(converse(c, {"HELO " + QByteArray(200, 'x') + "\r\n"}), QStringList{u"500 Line too long"_s});
    const QByteArray bigLine = QByteArray(600, 'y') + "\r\n";
    QByteArray many;
    for (int i = 0; i < 50; ++i)
        many += QByteArray(60, 'z') + "\r\n";
    const QList<std::pair<QByteArray, QString>> refused{
        {bigLine, u"500 Line too long"_s}, {many, u"552 Message size exceeds fixed maximum message size"_s}};
    for (const auto& [body, reply] : refused) {
        // One reply is expected for the whole message, after its final dot. A reply sent as soon
        // as a limit was passed, with the remaining lines then read as commands, would put the
        // later answers out of step.
        EXPECT_EQ(
            converse(c, {"MAIL FROM:<a@b.test>\r\n", "DATA\r\n", "Subject: big\r\n\r\n" + body + ".\r\n"}),
            (QStringList{u"250 OK"_s, u"354 Start mail input; end with <CRLF>.<CRLF>"_s, reply}));
    }
    EXPECT_EQ(converse(c, {"MAIL FROM:<a@b.test>\r\n", "DATA\r\n", "Subject: small\r\n\r\nok\r\n.\r\n"}),
              (QStringList{u"250 OK"_s, u"354 Start mail input; end with <CRLF>.<CRLF>"_s, u"250 OK"_s}));
    ASSERT_EQ(stored().size(), 1);
    EXPECT_EQ(stored()[0].subject, u"small"_s);
}

// However the client's writes cut a message, one connection stores the same text and gives the same
// answers, message after message: lines split across reads, an over-long line that arrives in
// pieces, a message that outgrows the limit line by line, and the ones after them.
TEST_F(Dialogue, MessagesCutIntoPiecesAnywhereComeOutWhole) {
    SmtpLimits limits;
    // Small limits let short inputs reach them: 20 lines of 32 bytes make 640, past 400, though no
    // single line comes near 64.
    limits.maxMessageSize = 400;
    limits.maxDataLine = 64;
    startWith(limits);
    const QString ok = u"250 OK"_s;
    const QString tooBig = u"552 Message size exceeds fixed maximum message size"_s;
    QByteArray growing;
    for (int i = 0; i < 20; ++i)
        growing += QByteArray(30, 'g') + "\r\n";
    struct Case {
        QByteArray data; // as sent after DATA, its end included
        int piece;       // bytes a write
        QString reply;
        QString stored; // the raw text kept, for a stored message
    };
    // The line of exactly 64 characters is accepted, so the limit is inclusive and leaves out the
    // line ending. One byte a write parts CR from LF and a leading dot from the next one. Refused
    // messages sit between good ones, so a count or flag left over from them would show in the
    // next case.
    const QList<Case> cases{
        {"Subject: a\r\n\r\n..dot\r\nbare lf\nend\r\n.\r\n", 1, ok, u"Subject: a\n\n.dot\nbare lf\nend\n"_s},
        {"Subject: b\r\n\r\n..dot\r\nbare lf\nend\r\n.\r\n", 7, ok, u"Subject: b\n\n.dot\nbare lf\nend\n"_s},
        {"Subject: c\r\n\r\n" + QByteArray(64, 'l') + "\r\n.\r\n", 5, ok,
         u"Subject: c\n\n"_s + QString(64, u'l') + u"\n"_s},
        {"Subject: d\r\n\r\n" + QByteArray(100, 'x') + "\r\nafter\r\n.\r\n", 30, u"500 Line too long"_s, {}},
        {"Subject: e\r\n\r\nok\r\n.\r\n", 1000, ok, u"Subject: e\n\nok\n"_s},
        {"Subject: f\r\n\r\n" + growing + ".\r\n", 50, tooBig, {}},
        {"Subject: g\r\n\r\n...\r\n.\r\n", 3, ok, u"Subject: g\n\n..\n"_s},
    };
    LineClient c(server->port());
    c.readLine();
    // The session exists by now because its greeting has been read. With one client connected, the
    // child found is the one serving it.
    auto* session = server->findChild<SmtpSession*>();
    ASSERT_TRUE(session);
    QStringList expected;
    for (const Case& one : cases) {
        EXPECT_EQ(converse(c, {"MAIL FROM:<a@b.test>\r\n", "DATA\r\n"}).last(),
                  u"354 Start mail input; end with <CRLF>.<CRLF>"_s);
        for (qsizetype at = 0; at < one.data.size(); at += one.piece) {
            const QByteArray piece = one.data.mid(at, one.piece);
            // Taken before sending, since the count could already include the piece afterwards.
            // Waiting for it keeps TCP from joining two pieces into one read.
            const qint64 read = session->bytesReceived() + piece.size();
            c.send(piece);
            // The server reads each piece on its own before the next one leaves.
            ASSERT_TRUE(waitUntil([&] { return session->bytesReceived() >= read; })) << at;
        }
        EXPECT_EQ(c.readLine(), one.reply) << one.data.left(12).toStdString();
        // A refused case has no stored text and so adds nothing; its message would appear as an
        // extra entry in the comparison below.
        if (!one.stored.isEmpty())
            expected << one.stored;
    }
    QStringList kept;
    for (const Email& e : stored())
        kept << e.rawContent;
    kept.sort();
    expected.sort();
    EXPECT_EQ(kept, expected);
}

TEST_F(Dialogue, StorageFailureAnswers451AndLeavesNothing) {
    {
        // The trigger is set through a second connection, in its own scope so that this handle is
        // gone before the client connects. It aborts each insert into emails, which makes storing
        // fail on demand.
        auto db = SqliteDatabase::open(storage.dbPath());
        ASSERT_TRUE(
            db.value()
                .exec(
                    u"CREATE TRIGGER boom BEFORE INSERT ON emails BEGIN SELECT RAISE(ABORT, 'boom'); END;"_s)
                .ok());
    }
    LineClient c(server->port());
    c.readLine();
    // The message carries a valid attachment so that there is a file which could be left behind
    // when the database refuses the row.
    const QByteArray message =
        "Subject: lost?\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\n\r\nhi\r\n--b\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=a.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "AAEC\r\n--b--\r\n.\r\n";
    EXPECT_EQ(converse(c, {"MAIL FROM:<a@b.test>\r\n", "DATA\r\n", message}).last(),
              u"451 Requested action aborted: local error in processing"_s);
    EXPECT_TRUE(QDir(storage.attachmentsDirectory()).isEmpty());
    // No notice is sent for a message that was not stored.
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(Dialogue, InvalidBase64AttachmentIsRefusedWith554) {
    LineClient c(server->port());
    c.readLine();
    const QByteArray message =
        "Subject: broken\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
        "Content-Type: text/plain\r\n\r\nhi\r\n--b\r\nContent-Type: application/octet-stream\r\n"
        "Content-Disposition: attachment; filename=a.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "not*base64\r\n--b--\r\n.\r\n";
    // The first two replies, to MAIL and DATA, are skipped. Bad content gets a permanent 5xx code,
    // since sending the same message again cannot help, where the storage failure above gets a
    // temporary 4xx. The NOOP shows that the session goes on.
    EXPECT_EQ(converse(c, {"MAIL FROM:<a@b.test>\r\n", "DATA\r\n", message, "NOOP\r\n"}).mid(2),
              (QStringList{u"554 Transaction failed: invalid base64 content in attachment"_s, u"250 OK"_s}));
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(Dialogue, PythonSmtplibDeliversAttachmentByteForByte) {
    QByteArray payload(300 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run. Values from 0 to 255 include zeros, line
    // breaks and bytes that are not text, which a detour through strings would damage.
    QRandomGenerator gen(42);
    for (auto& b : payload)
        b = char(gen.bounded(256));
    const QString source = home.file(u"payload.bin"_s);
    writeFile(source, payload);
    // With -c, Python puts "-c" itself in sys.argv[0], so the port is argument 1 and the payload
    // path argument 2.
    const QString script = uR"(
import smtplib, sys
from email.message import EmailMessage
m = EmailMessage()
m['From'] = 'Shop <orders@shop.test>'
m['To'] = 'Jörg <user@example.test>'
m['Subject'] = 'Bestätigung Nr. 1'
m.set_content('Plain part')
m.add_alternative('<p>Html <a href="https://shop.test/o/1">part</a><script>x()</script></p>', subtype='html')
m.add_attachment(open(sys.argv[2], 'rb').read(), maintype='application', subtype='octet-stream', filename='payload.bin')
with smtplib.SMTP('127.0.0.1', int(sys.argv[1])) as s:
    print(s.ehlo())
    s.send_message(m)
    print(s.noop())
)"_s;
    QByteArray out;
    ASSERT_EQ(runClient(u"python3"_s, {u"-c"_s, script, QString::number(server->port()), source}, &out), 0)
        << out.toStdString();
    EXPECT_TRUE(out.contains("(250, b'Hello')"));
    // The client has already exited, but the notice reaches this test on its own time and has to
    // be waited for.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    const auto list = stored();
    ASSERT_EQ(list.size(), 1);
    const Email& e = list[0];
    EXPECT_EQ(e.subject, u"Bestätigung Nr. 1"_s);
    EXPECT_EQ(e.to[0].name, u"Jörg"_s);
    EXPECT_EQ(e.siteId, u"shop.test"_s);
    EXPECT_EQ(e.textBody, u"Plain part"_s);
    ASSERT_TRUE(e.htmlBody.has_value());
    // The script is already gone from the stored HTML, so cleaning happens before the message is
    // saved.
    EXPECT_FALSE(e.htmlBody->contains(u"<script"_s));
    ASSERT_EQ(e.attachments.size(), 1);
    EXPECT_EQ(e.attachments[0].filename, u"payload.bin"_s);
    EXPECT_EQ(readFile(e.attachments[0].filePath), payload);
    // The inbox is told of the message without its raw text, which it reads back when asked.
    EXPECT_FALSE(e.rawContent.isEmpty());
    EXPECT_TRUE(received[0].rawContent.isEmpty());
    EXPECT_EQ(received[0].subject, e.subject);
}

TEST_F(Dialogue, SwaksConversationAndAttachment) {
    const QString source = home.file(u"report.pdf"_s);
    // The second line holds bytes that are not valid UTF-8, so an attachment handled as text would
    // not compare equal.
    const QByteArray pdf = "%PDF-1.4\n%\xc7\xec\x8f\xa2\n" + QByteArray(5000, '\x01') + "\n%%EOF\n";
    writeFile(source, pdf);
    QByteArray out;
    // The "@" before the path tells swaks to attach the contents of the file instead of the path
    // as text.
    ASSERT_EQ(
        runClient(u"swaks"_s,
                  {u"--server"_s, u"127.0.0.1"_s, u"--port"_s, QString::number(server->port()), u"--from"_s,
                   u"mailer@blog.test"_s, u"--to"_s, u"reader@example.test"_s, u"--header"_s,
                   u"Subject: Swaks report"_s, u"--body"_s, u"See attached"_s, u"--attach-type"_s,
                   u"application/pdf"_s, u"--attach-name"_s, u"report.pdf"_s, u"--attach"_s, u"@"_s + source},
                  &out),
        0)
        << out.toStdString();
    // swaks prints the lines it receives behind "<-", so these check the replies as another client
    // saw them.
    for (const char* line : {"<-  220 Velmora Maildock Server Ready", "<-  250 Hello", "<-  250 OK",
                             "<-  354 Start mail input; end with <CRLF>.<CRLF>", "<-  221 Bye"})
        EXPECT_TRUE(out.contains(line)) << line << "\n" << out.toStdString();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    // value(0) gives an empty Email when nothing was stored, so the checks below fail instead of
    // reading past the end of the list.
    const Email e = stored().value(0);
    EXPECT_EQ(e.subject, u"Swaks report"_s);
    EXPECT_EQ(e.siteId, u"blog.test"_s);
    ASSERT_EQ(e.attachments.size(), 1);
    EXPECT_EQ(e.attachments[0].filename, u"report.pdf"_s);
    EXPECT_EQ(readFile(e.attachments[0].filePath), pdf);
}
