// Messages shaped to stall, flood or slow down the capture server, each sent through a real SMTP
// session on loopback: each is answered promptly with the reply it deserves, the session goes on
// serving, and what is kept of the message is bounded.
#include "SmtpTestSupport.h"

#include "mail/EmailParser.h"

#include <QDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::mail;
using namespace velmora::mail::test;
using namespace velmora::test;
using namespace Qt::StringLiterals;

namespace {

const QString kOk = u"250 OK"_s;

// QByteArray::replace swaps each "%1" in the pattern, so the default gives "X-Line-5: value 5" for
// index 5, a different header name per line. A pattern that starts with a space gives continuation
// lines instead, which fold into the header above them. The pattern has to bring its own line end.
QByteArray headerLines(int count, const char* pattern = "X-Line-%1: value %1\r\n") {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(pattern).replace("%1", QByteArray::number(i));
    return out;
}

// The closing "--b--" counts as a boundary only at the start of a line, so the parts handed in
// have to end with CRLF, and each has to open with its own "--b" line.
QByteArray multipart(const QByteArray& parts) {
    return "Subject: parts\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n" + parts + "--b--\r\n";
}

// The message is a function, so a body of megabytes is built while its own test runs and not when
// the table is set up. It has to end with CRLF, because the test puts the end-of-data dot straight
// after it.
struct Hostile {
    const char* name;
    std::function<QByteArray()> message; // as sent after DATA, without the end-of-data line
    QString reply;
    // What was kept: the stored messages and the files in the attachments folder.
    std::function<void(const QList<Email>&, const QStringList&)> check;
};

// GoogleTest finds this by the argument's namespace and prints the case name in place of the bytes
// of the struct.
void PrintTo(const Hostile& hostile, std::ostream* out) {
    *out << hostile.name;
}

void nothingKept(const QList<Email>& stored, const QStringList& files) {
    EXPECT_TRUE(stored.isEmpty());
    EXPECT_TRUE(files.isEmpty());
}

const QString kTooManyHeaders = u"554 Transaction failed: more than 10000 header lines in one header block"_s;

// The names become parts of test names, so they have to be unique and hold just letters, digits
// and underscores.
const Hostile kHostile[] = {
    {"HeaderLinesPastTheCap",
     []() -> QByteArray { return "Subject: flood\r\n" + headerLines(200'000) + "\r\nbody\r\n"; },
     kTooManyHeaders, nothingKept},
    {"OneHeaderFoldedPastTheCap",
     []() -> QByteArray {
         // Two header names, but 20'002 lines: continuation lines count towards the cap as well,
         // so folding is no way round it.
         return "Subject: folded\r\nX-Long: start\r\n" + headerLines(20'000, " more %1\r\n") + "\r\nbody\r\n";
     },
     kTooManyHeaders, nothingKept},
    {"PartHeaderLinesPastTheCap",
     []() -> QByteArray { return multipart("--b\r\n" + headerLines(20'000) + "\r\ntext\r\n"); },
     kTooManyHeaders, nothingKept},
    {"ManyHeaderLinesUnderTheCap",
     []() -> QByteArray {
         // 1 subject, 9'000 numbered lines and 1 repeat make 9'002 lines, below the cap of 10'000.
         // The repeat differs from "X-Line-5" only in case.
         return "Subject: many\r\n" + headerLines(9'000) + "x-line-5: last wins\r\n\r\nbody\r\n";
     },
     kOk,
     [](const QList<Email>& stored, const QStringList&) {
         ASSERT_EQ(stored.size(), 1);
         // 9'002 lines leave 9'001 entries, because the repeated name merges with its first
         // spelling and the later value replaces the earlier one.
         EXPECT_EQ(stored[0].headers.size(), 9'001); // and the subject
         EXPECT_EQ(stored[0].headers.value(u"x-line-5"_s), u"last wins"_s);
         EXPECT_EQ(stored[0].textBody, u"body\n"_s);
     }},
    {"AttachmentPartsPastTheCap",
     []() -> QByteArray {
         QByteArray parts;
         // With the text part in front this makes 1'501 parts, each attachment under its own file
         // name with one byte of content.
         for (int i = 0; i < 1'500; ++i)
             parts += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                      "filename=p" +
                      QByteArray::number(i) + ".bin\r\n\r\nx\r\n";
         return multipart("--b\r\nContent-Type: text/plain\r\n\r\nsee the parts\r\n" + parts);
     },
     kOk,
     [](const QList<Email>& stored, const QStringList& files) {
         ASSERT_EQ(stored.size(), 1);
         EXPECT_EQ(stored[0].attachments.size(), 1'000);
         EXPECT_EQ(files.size(), 1'000);
         // 1'500 sent less 1'000 kept: the message records how many attachments were dropped.
         EXPECT_EQ(attachmentsNotKept(stored[0]), 500);
         // No line end here, unlike the plain message above: in MIME the CRLF before a boundary
         // belongs to the boundary.
         EXPECT_EQ(stored[0].textBody, u"see the parts"_s);
     }},
    // Boundaries b0 ... b999, each a prefix of others ("--b1" starts "--b10" and "--b100").
    {"NestedAThousandDeep",
     []() -> QByteArray {
         // The closing lines are put in front of the tail, so they come out innermost first, from
         // "--b999--" to "--b0--".
         QByteArray message = "Subject: deep\r\n", tail;
         for (int i = 0; i < 1'000; ++i) {
             const QByteArray b = "b" + QByteArray::number(i);
             // Each pass ends just after opening a part, and the next pass supplies that part's
             // header. After "--b0" comes the Content-Type that declares b1, and the last part
             // opened gets the text/plain header below.
             message += "Content-Type: multipart/mixed; boundary=" + b + "\r\n\r\n--" + b + "\r\n";
             tail = "--" + b + "--\r\n" + tail;
         }
         return message + "Content-Type: text/plain\r\n\r\ndeep text\r\n" + tail;
     },
     kOk,
     [](const QList<Email>& stored, const QStringList& files) {
         ASSERT_EQ(stored.size(), 1);
         // GoogleTest evaluates the streamed text only when the check fails, which is when a body
         // exists to be read.
         EXPECT_FALSE(stored[0].textBody.has_value()) << stored[0].textBody->left(80).toStdString();
         EXPECT_FALSE(stored[0].htmlBody.has_value());
         ASSERT_EQ(stored[0].attachments.size(), 1);
         EXPECT_EQ(stored[0].attachments[0].filename, u"nested-part.txt"_s);
         EXPECT_EQ(files.size(), 1);
         // Nesting past the parser's depth is kept as one text file and not taken apart. The next
         // checks find the place of the cut: outside b999, whose end is in the file, and inside
         // b11, whose end is not. "--b110--" does not contain "--b11--", so a deeper boundary
         // cannot upset the last check.
         const QByteArray kept = readFile(stored[0].attachments[0].filePath);
         EXPECT_TRUE(kept.contains("deep text"));
         EXPECT_TRUE(kept.contains("--b999--")); // the rest, inside the part kept
         EXPECT_FALSE(kept.contains("--b11--")); // the outer parts' own ends are not in it
     }},
    {"DataLineOverTheLengthLimit",
     []() -> QByteArray { return "Subject: long line\r\n\r\n" + QByteArray(1'500'000, 'x') + "\r\nafter\r\n"; },
     u"500 Line too long"_s, nothingKept},
};

struct HostileMessages : ::testing::TestWithParam<Hostile>, CaptureFixture {
    void SetUp() override { startWith({}); }
};

} // namespace

TEST_P(HostileMessages, AreAnsweredAndTheSessionGoesOn) {
    const Hostile& hostile = GetParam();
    LineClient c(server->port());
    // The greeting has to be read first, or each later reply would be matched with the command
    // before it.
    c.readLine();
    EXPECT_EQ(converse(c, {"HELO x\r\n", "MAIL FROM:<app@shop.test>\r\n", "DATA\r\n"}).last(),
              u"354 Start mail input; end with <CRLF>.<CRLF>"_s);
    c.send(hostile.message() + ".\r\n");
    // The long wait leaves time to receive and parse the largest messages. If no line comes,
    // readLine gives an empty string and the comparison fails.
    EXPECT_EQ(c.readLine(60'000), hostile.reply);
    // Had any rest of the message been taken for commands, its error reply would be read here in
    // place of the 250.
    EXPECT_EQ(converse(c, {"NOOP\r\n"}), QStringList{kOk});
    hostile.check(stored(), QDir(storage.attachmentsDirectory()).entryList(QDir::Files));
}

// The suffix makes names such as
// Shapes/HostileMessages.AreAnsweredAndTheSessionGoesOn/NestedAThousandDeep, so one shape can be
// run by itself.
INSTANTIATE_TEST_SUITE_P(Shapes, HostileMessages, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.name); });
