/*
 * Feeds raw messages to EmailParser and checks both the result and the files left in a temporary
 * folder. Messages that must parse go through the fixture's parse(), which unwraps the result,
 * while tests of failure or cancellation call parseEmail directly and inspect the error kind. One
 * nested sample serves the success, failure and stop cases, so a change to its parts affects
 * several tests. files() shows what is on disk, which is how the tests prove that a message that
 * was not completed leaves nothing behind.
 */
#include "mail/EmailParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora::mail;
using namespace Qt::StringLiterals;

namespace {
// GoogleTest builds a new fixture for each test, so the folder starts empty and file counts do not
// depend on test order.
class EmailParserTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Must stay below `dir`: members are initialised in the order of declaration, and the parser
    // needs the folder's path.
    EmailParser parser{dir.path()};

    // EXPECT is used because ASSERT cannot return from a function with a result. On failure an
    // empty Email comes back, so value() is not called on an error and the test goes on to its own
    // checks.
    Email parse(const QString& raw, const QString& from = u"env@site.test"_s,
                const QStringList& to = {u"rcpt@x.test"_s}) {
        auto r = parser.parseEmail(raw, from, to);
        EXPECT_TRUE(r.ok());
        return r.ok() ? r.value() : Email{};
    }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }
};

// The tree is mixed(related(alternative(text, html), png), pdf). It gives one boundary quoted on a
// folded line and the others bare, and has text before the first delimiter and after the last that
// belongs to no part.
const QString kNested = uR"(From: =?UTF-8?Q?J=C3=B6rg?= <jorg@shop.test>
To: "Doe, Jane" <jane@example.test>, bob@example.test
Subject: =?UTF-8?B?V2lsbGtvbW1lbiBiZWkgw5xiZXI=?=
Date: Mon, 15 Jan 2024 10:30:00 +0000
Message-ID: <abc@shop.test>
MIME-Version: 1.0
content-type: multipart/mixed;
	boundary="outer"

This is a multi-part message in MIME format.
--outer
Content-Type: multipart/related; boundary=rel

--rel
Content-Type: multipart/alternative; boundary=alt

--alt
Content-Type: text/plain; charset=UTF-8
Content-Transfer-Encoding: quoted-printable

Caf=C3=A9 text
--alt
Content-Type: text/html; charset=UTF-8

<p>Hello <img src="cid:logo@shop"></p>
--alt--
--rel
Content-Type: image/png
Content-Transfer-Encoding: base64
Content-ID: <logo@shop>

iVBORw0KGgo=
--rel--
--outer
Content-Type: application/pdf; name="report.pdf"
Content-Disposition: attachment; filename="../evil/report.pdf"
Content-Transfer-Encoding: base64

JVBERi0xLjQKJcfs
j6IK
--outer--
epilogue
)"_s;
} // namespace

TEST_F(EmailParserTest, SimpleMessageTakesDefaults) {
    const Email e = parse(u"From: a@shop.test\nTo: b@x.test\nSubject: Hi\n\nBody line\n"_s);
    // The message has no Message-ID, so the parser has to make one, and it must read as a UUID.
    EXPECT_FALSE(QUuid::fromString(e.messageId).isNull());
    EXPECT_EQ(e.subject, u"Hi"_s);
    EXPECT_EQ(e.textBody, u"Body line\n"_s);
    EXPECT_FALSE(e.htmlBody.has_value());
    // Taken from the From header; the envelope sender that parse() passes is at site.test.
    EXPECT_EQ(e.siteId, u"shop.test"_s);
    EXPECT_LT(e.timestamp.secsTo(QDateTime::currentDateTimeUtc()), 5);
    EXPECT_FALSE(e.isRead);
}

TEST_F(EmailParserTest, NestedMultipartWithAttachmentsAndEncodedWords) {
    const Email e = parse(kNested);
    EXPECT_EQ(e.subject, u"Willkommen bei Über"_s);
    EXPECT_EQ(e.from.email, u"jorg@shop.test"_s);
    EXPECT_EQ(e.from.name, u"Jörg"_s);
    // The comma inside "Doe, Jane" does not separate addresses; a plain split would give three.
    ASSERT_EQ(e.to.size(), 2);
    EXPECT_EQ(e.to[0].name, u"Doe, Jane"_s);
    EXPECT_EQ(e.to[1].email, u"bob@example.test"_s);
    // The line break before a delimiter belongs to the delimiter, so the text ends without one.
    EXPECT_EQ(e.textBody, u"Café text"_s);
    ASSERT_TRUE(e.htmlBody.has_value());
    EXPECT_TRUE(e.htmlBody->contains(u"cid:logo@shop"_s));
    EXPECT_EQ(e.timestamp, QDateTime(QDate(2024, 1, 15), QTime(10, 30), Qt::UTC));
    // The inline image and the PDF are kept.
    ASSERT_EQ(e.attachments.size(), 2);
    EXPECT_EQ(e.attachments[0].contentId, u"logo@shop"_s);
    // The name is reported as it was sent, "../" included. The loop below checks that the stored
    // file is directly in the folder all the same.
    EXPECT_EQ(e.attachments[1].filename, u"../evil/report.pdf"_s);
    // The base64 is 16 + 4 characters over two lines, without padding: 20 / 4 * 3 = 15 bytes, the
    // line break not counted.
    EXPECT_EQ(e.attachments[1].size, 15);
    for (const auto& a : e.attachments) {
        EXPECT_EQ(QFileInfo(a.filePath).absolutePath(), QDir(dir.path()).absolutePath());
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther;
        EXPECT_FALSE(QFileInfo(a.filePath).permissions() & others);
    }
    QFile pdf(e.attachments[1].filePath);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.readAll(), QByteArray::fromBase64("JVBERi0xLjQKJcfsj6IK"));
    EXPECT_EQ(files().size(), 2);
}

// A part ends at the first delimiter line (the delimiter alone, with white space or "--" after it),
// wherever that line falls; lines that only start like it ("--", "--c"), start with it and go on
// ("--bb", the delimiter of a boundary "bb"), or hold it further in stay in the part.
TEST_F(EmailParserTest, APartEndsAtTheFirstDelimiterLine) {
    // Moves the closing delimiter through 41 successive offsets, so a search that depends on where
    // the line falls fails at one of them. The messages print the length at which it did.
    for (int length = 0; length <= 40; ++length) {
        const QString content = u"-x-\n--\n--c\n--bb\n--b1 x\nx--b --b"_s + QString(length, u'f');
        const Email e = parse(u"Content-Type: multipart/mixed; boundary=b\n\n--b\n"
                              "Content-Type: application/octet-stream\nContent-Disposition: attachment; "
                              "filename=a.bin\n\n"_s +
                              content + u"\n--b \t\nContent-Type: text/plain\n\nsecond\n--b--\n"_s);
        ASSERT_EQ(e.attachments.size(), 1) << length;
        QFile file(e.attachments[0].filePath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content.toUtf8()) << length;
        EXPECT_EQ(e.textBody, u"second"_s) << length;
    }
}

TEST_F(EmailParserTest, HeaderNamesIgnoreCaseAndLaterHeadersWin) {
    const Email e =
        parse(u"FROM: a@b.test\nsubject: one\nSUBJECT: two\ncontent-TYPE: text/html\n\n<b>x</b>"_s);
    EXPECT_EQ(e.subject, u"two"_s);
    ASSERT_TRUE(e.htmlBody.has_value());
    EXPECT_TRUE(e.htmlBody->contains(u"<b>x</b>"_s));
    // Four header lines but three names: the two spellings of Subject share one entry.
    EXPECT_EQ(e.headers.size(), 3);
}

TEST_F(EmailParserTest, EnvelopeFillsMissingHeaders) {
    const Email e = parse(u"Subject: x\n\nbody"_s, u"env@localhost"_s, {u"r1@x.test"_s, u"r2@x.test"_s});
    EXPECT_EQ(e.from.email, u"env@localhost"_s);
    EXPECT_EQ(e.siteId, u"localhost"_s);
    ASSERT_EQ(e.to.size(), 2);
    EXPECT_EQ(e.to[1].email, u"r2@x.test"_s);
    // Recipients from the envelope fill only `to`; a missing Cc stays unset.
    EXPECT_FALSE(e.cc.has_value());
    const Email noSubject = parse(u"From: a@b.test\n\nbody"_s);
    EXPECT_EQ(noSubject.subject, u"No Subject"_s);
}

// With no boundary there is nothing to split at, so the body is kept whole and not rejected.
TEST_F(EmailParserTest, MultipartWithoutBoundaryIsKeptAsText) {
    const Email e = parse(u"Content-Type: multipart/mixed\n\nstill here"_s);
    EXPECT_EQ(e.textBody, u"still here"_s);
}

TEST_F(EmailParserTest, FailedWriteLeavesNoFiles) {
    // The parser does not create its folder, so saving the first attachment fails. files() lists
    // the parent, where a file written to the wrong place would show.
    EmailParser broken(dir.filePath(u"missing-folder"_s));
    auto r = broken.parseEmail(kNested, u"a@b.test"_s, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, EmailParserErrorKind::AttachmentSaveFailed);
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(EmailParserTest, InvalidBase64AttachmentFailsTheMessageAndLeavesNoFiles) {
    QString raw = kNested;
    // The closing delimiter occurs once in the sample, so this adds one part after the PDF. By
    // then the image and the PDF have been saved, and "*" is outside the base64 alphabet.
    raw.replace(u"--outer--"_s, u"--outer\nContent-Type: application/octet-stream\n"
                                u"Content-Disposition: attachment; filename=\"broken.bin\"\n"
                                u"Content-Transfer-Encoding: base64\n\nnot*base64\n--outer--"_s);
    auto r = parser.parseEmail(raw, u"a@b.test"_s, {});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, EmailParserErrorKind::InvalidBase64Content);
    EXPECT_TRUE(files().isEmpty()); // the attachments written before it are gone too
}

TEST_F(EmailParserTest, MultipartNestedPastTheLimitIsKeptWholeAsAnAttachment) {
    QString raw = u"Subject: deep\n"_s, tail;
    for (int i = 0; i < 20; ++i) {
        // The "z" ends the number, so that boundary b1z is not the beginning of b19z.
        raw += u"Content-Type: multipart/mixed; boundary=b%1z\n\n--b%1z\n"_s.arg(i);
        // Put in front of the earlier text, so the innermost level closes first: b19z, then b18z,
        // down to b0z.
        tail = u"\n--b%1z--"_s.arg(i) + tail;
    }
    raw += u"Content-Type: text/plain\n\ndeep text"_s + tail + u"\n"_s;
    const Email e = parse(raw);
    EXPECT_FALSE(e.textBody.value_or(QString()).contains(u"--b"_s));
    ASSERT_EQ(e.attachments.size(), 1);
    EXPECT_EQ(e.attachments[0].filename, u"nested-part.txt"_s);
    QFile part(e.attachments[0].filePath);
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    const QByteArray kept = part.readAll();
    EXPECT_TRUE(kept.contains("deep text"));
    // The innermost closing delimiter is still in the file, so the levels past the limit were
    // stored unsplit.
    EXPECT_TRUE(kept.contains("--b19z--"));
}

TEST(EmailParserStatics, SiteIdsAddressesDatesAndFileNames) {
    EXPECT_EQ(EmailParser::extractSiteId(u"a@shop.test"_s), u"shop.test"_s);
    EXPECT_EQ(EmailParser::extractSiteId(u"a@localhost"_s), u"localhost"_s);
    // ".local" in the part before the @ is enough for "localhost" and wins over the domain x.test.
    EXPECT_EQ(EmailParser::extractSiteId(u"me.local@x.test"_s), u"localhost"_s);
    EXPECT_EQ(EmailParser::extractSiteId(u"nobody"_s), u"nobody"_s);
    EXPECT_EQ(EmailParser::parseEmailAddress(u"<a@b.test>"_s).name, std::nullopt);
    EXPECT_EQ(EmailParser::parseEmailAddress(u"Ann <a@b.test>"_s).name, u"Ann"_s);
    // Empty input gives one entry, not an empty list, so the size does not tell whether an address
    // was present.
    EXPECT_EQ(EmailParser::parseEmailAddresses(u""_s).size(), 1);
    EXPECT_TRUE(EmailParser::parseDate(u"15 Jan 2024 10:30:00 +0100"_s).has_value());
    EXPECT_TRUE(EmailParser::parseDate(u"2024-01-15T10:30:00+0000"_s).has_value());
    // An unreadable date yields no value, which leaves the choice of a fallback to the caller.
    EXPECT_FALSE(EmailParser::parseDate(u"yesterday"_s).has_value());
    // Both kinds of slash become "_", while the control character is dropped without a
    // replacement.
    EXPECT_EQ(EmailParser::safeFileComponent(u"a/b\\c\u0001.txt"_s), u"a_b_c.txt"_s);
    EXPECT_EQ(EmailParser::safeFileComponent(u".."_s), u"attachment"_s);
    const QString longName = QString(300, u'x') + u".pdf"_s;
    const QString safe = EmailParser::safeFileComponent(longName);
    // The limit is in UTF-8 bytes, not characters. The 304-byte name is shortened before its
    // extension, so ".pdf" survives.
    EXPECT_LE(safe.toUtf8().size(), 180);
    EXPECT_TRUE(safe.endsWith(u".pdf"_s));
}

// The parse asks whether to stop between header blocks and between parts, and a stop leaves no file
// of the message behind.
TEST_F(EmailParserTest, AParseAskedToStopEndsAtTheNextPartAndLeavesNoFiles) {
    int asked = 0;
    for (int stopAt : {1, 2, 3}) {
        int calls = 0;
        // The callback answers true at call number stopAt: for 2 it says no, then yes. The equal
        // counts below prove that the parser does not ask again after a yes.
        auto r =
            parser.parseEmail(kNested, u"a@b.test"_s, {}, [&calls, stopAt] { return ++calls >= stopAt; });
        ASSERT_FALSE(r.ok()) << stopAt;
        EXPECT_EQ(r.error().kind, EmailParserErrorKind::Cancelled);
        EXPECT_EQ(calls, stopAt);
        EXPECT_TRUE(files().isEmpty()) << stopAt;
    }
    // The same parser must still read the whole message after three stopped runs. The callback of
    // the next parse counts its calls and never stops it, as ++asked < 0 stays false.
    const Email whole = parse(kNested);
    (void)parser.parseEmail(kNested, u"a@b.test"_s, {}, [&asked] { return ++asked < 0; });
    EXPECT_GE(asked, 6); // the message itself and each of its parts
    EXPECT_EQ(whole.attachments.size(), 2);
}

// A part's headers that the parser does not read are passed over, folded lines with them, however
// many they are; the ones it reads are found among them in any letter case.
TEST_F(EmailParserTest, APartsOtherHeadersArePassedOver) {
    QString noise;
    for (int i = 0; i < 4'500; ++i) // 9,000 lines, under the cap
        noise += u"X-Trace-%1: hop\n\tfolded; charset=latin1\n"_s.arg(i);
    // The noise and X-After carry a folded "charset=latin1". Were it taken for part of
    // Content-Type, the two bytes of "é" would decode to two characters and the text check would
    // fail.
    const Email e = parse(u"Content-Type: multipart/mixed; boundary=b\n\n--b\n"_s + noise +
                          u"content-type: text/plain; charset=UTF-8\nX-After: 1\n\tcharset=latin1\n"
                          "CONTENT-TRANSFER-ENCODING: quoted-printable\n\nCaf=C3=A9\n--b\n"_s +
                          noise + u"Content-Disposition: attachment; filename=a.bin\n\nbytes\n--b--\n"_s);
    EXPECT_EQ(e.textBody, u"Café"_s);
    ASSERT_EQ(e.attachments.size(), 1);
    EXPECT_EQ(e.attachments[0].filename, u"a.bin"_s);
    // This part has no Content-Type among its headers, so the type is the parser's default.
    EXPECT_EQ(e.attachments[0].contentType, u"application/octet-stream"_s);
}
