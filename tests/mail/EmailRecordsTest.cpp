/*
 * Checks the mail record types and the text helpers that work on them, using only values built in
 * memory. One hand-filled message goes to JSON and back, is compared and hashed, and is exported
 * as text, so a change to it also changes the literal strings expected below. The other tests feed
 * small tables of file names and content types to helpers that return plain strings.
 */
#include "mail/EmailRecords.h"
#include "mail/EmailExport.h"

#include <QJsonDocument>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora::mail;
using namespace Qt::StringLiterals;

namespace {
// Leaves cc, bcc and htmlBody unset on purpose, and gives one recipient a name and the other none,
// so both forms of an optional value are covered. The ids are random, so two calls never give
// equal messages; a test that compares must copy one result.
Email sample() {
    Email e;
    e.id = QUuid::createUuid();
    e.messageId = u"<m1@example.test>"_s;
    e.siteId = u"shop.test"_s;
    e.timestamp = QDateTime(QDate(2024, 1, 15), QTime(10, 30), Qt::UTC);
    e.from = {u"a@shop.test"_s, u"Shop"_s};
    e.to = {{u"b@example.test"_s, std::nullopt}, {u"c@example.test"_s, u"Cee"_s}};
    e.subject = u"Welcome"_s;
    e.textBody = u"Hi"_s;
    e.attachments = {
        {QUuid::createUuid(), u"a.pdf"_s, u"application/pdf"_s, 12, u"/x/a.pdf"_s, std::nullopt}};
    e.headers = {{u"Subject"_s, u"Welcome"_s}, {u"X-Mailer"_s, u"test"_s}};
    e.rawContent = u"Subject: Welcome\n\nHi\n"_s;
    return e;
}
} // namespace

TEST(EmailAddress, DisplayNameUsesNonEmptyName) {
    EXPECT_EQ((EmailAddress{u"a@x.test"_s, std::nullopt}.displayName()), u"a@x.test"_s);
    EXPECT_EQ((EmailAddress{u"a@x.test"_s, u""_s}.displayName()), u"a@x.test"_s);
    // A single space counts as a name here. The result is that space, then the separating space,
    // then the address in brackets, which is why two spaces lead the expected text.
    EXPECT_EQ((EmailAddress{u"a@x.test"_s, u" "_s}.displayName()), u"  <a@x.test>"_s);
    EXPECT_EQ((EmailAddress{u"a@x.test"_s, u"Ann"_s}.displayName()), u"Ann <a@x.test>"_s);
}

TEST(EmailAddress, JsonLeavesOutAbsentNameAndRequiresEmail) {
    const QJsonObject o = EmailAddress{u"a@x.test"_s, std::nullopt}.toJson();
    // An absent name leaves its key out altogether; it is not written as null or as an empty
    // string.
    EXPECT_EQ(o.keys(), QStringList{u"email"_s});
    EXPECT_TRUE(EmailAddress::fromJson(o).has_value());
    EXPECT_FALSE(EmailAddress::fromJson(QJsonObject{{u"name"_s, u"x"_s}}).has_value());
}

TEST(Email, JsonRoundTripAndRequiredKeys) {
    const Email e = sample();
    const QJsonObject o = e.toJson();
    EXPECT_FALSE(o.contains(u"cc"_s));
    EXPECT_FALSE(o.contains(u"htmlBody"_s));
    auto back = Email::fromJson(o);
    ASSERT_TRUE(back.has_value());
    // Equality takes in the random ids, the timestamp and the nested lists, so a field dropped or
    // changed on either side of the JSON trip fails here.
    EXPECT_EQ(*back, e);
    // Reading is strict about these keys: without isRead or rawContent the whole message is
    // refused, and no default is filled in.
    for (const auto& key : {u"isRead"_s, u"rawContent"_s}) {
        QJsonObject missing = o;
        missing.remove(key);
        EXPECT_FALSE(Email::fromJson(missing).has_value()) << key.toStdString();
    }
}

TEST(Email, EqualityAndHashCoverEveryField) {
    const Email e = sample();
    Email read = e;
    read.isRead = true;
    EXPECT_NE(read, e);
    Email emptyCc = e;
    // An empty cc list is a different value from no cc list, and the two must not compare equal.
    emptyCc.cc = QList<EmailAddress>{};
    EXPECT_NE(emptyCc, e);
    EXPECT_EQ(qHash(e), qHash(Email(e)));
    // Unequal values may share a hash in general, so this line shows only that isRead feeds into
    // it; the rule that must hold is the line above, equal values with equal hashes.
    EXPECT_NE(qHash(e), qHash(read));
}

TEST(EmailText, ExportsFollowTheirFormats) {
    Email e = sample();
    EXPECT_EQ(email_text::menuExport(e),
              u"Subject: Welcome\nFrom: Shop <a@shop.test>\nTo: b@example.test, Cee <c@example.test>\n"
              "Date: 2024-01-15 10:30:00 +0000\nSite: shop.test\nText Body:\nHi\n\nAttachments:\n"
              "- a.pdf (application/pdf, 12 bytes)\n"_s);
    // The detail form adds the message id after the site and the raw content at the end;
    // everything else matches the menu form.
    EXPECT_EQ(
        email_text::detailExport(e),
        u"Subject: Welcome\nFrom: Shop <a@shop.test>\nTo: b@example.test, Cee <c@example.test>\n"
        "Date: 2024-01-15 10:30:00 +0000\nSite: shop.test\nMessage ID: <m1@example.test>\nText Body:\nHi\n\n"
        "Attachments:\n- a.pdf (application/pdf, 12 bytes)\n\nRaw Content:\nSubject: Welcome\n\nHi\n"_s);
    Email bare = sample();
    bare.textBody.reset();
    bare.attachments.clear();
    // Five line breaks are those of the Subject, From, To, Date and Site lines. With no body and
    // no attachments, their headings must disappear too.
    EXPECT_EQ(email_text::menuExport(bare).count(u'\n'), 5);
    EXPECT_EQ(email_text::headerLines(e), u"Subject: Welcome\nX-Mailer: test"_s);
    bare.subject.clear();
    EXPECT_EQ(email_text::exportFileName(bare), u"email.txt"_s);
    // Only the last part of the path survives, its leading dot goes, and the extension is added:
    // ../../.profile gives profile.txt.
    bare.subject = u"../../.profile"_s;
    EXPECT_EQ(email_text::exportFileName(bare), u"profile.txt"_s);
}

TEST(EmailText, OfferedFileNamesStayInTheChosenFolder) {
    // Covers both kinds of slash, an absolute path, control characters inside a name and leading
    // dots or spaces. Names with nothing left after that, such as three dots, give the fallback.
    const QList<QPair<QString, QString>> cases{{u"../../.bashrc"_s, u"bashrc"_s},
                                               {u"..\\..\\evil.bat"_s, u"evil.bat"_s},
                                               {u"/etc/passwd"_s, u"passwd"_s},
                                               {u"a\u0001b\nc.txt"_s, u"abc.txt"_s},
                                               {u"..."_s, u"fallback"_s},
                                               {u"../"_s, u"fallback"_s},
                                               {u" .hidden.pdf"_s, u"hidden.pdf"_s},
                                               {u"report.pdf"_s, u"report.pdf"_s}};
    for (const auto& [name, offered] : cases)
        EXPECT_EQ(email_text::offeredFileName(name, u"fallback"_s), offered) << name.toStdString();
    const QString longName = email_text::offeredFileName(QString(400, u'x') + u".pdf"_s, u"f"_s);
    // The limit is in UTF-8 bytes, not characters. The input is 404 bytes long, so it has to be
    // cut, and the cut must come out of the stem for the extension to survive.
    EXPECT_LE(longName.toUtf8().size(), 180);
    EXPECT_TRUE(longName.endsWith(u".pdf"_s));
}

TEST(EmailText, AttachmentIconsAndCounts) {
    // Matching ignores case, and the image family is decided before the word pdf is looked for:
    // image/pdf gives the photo icon.
    const QList<QPair<QString, QString>> cases{{u"image/png"_s, u"photo"_s},
                                               {u"IMAGE/JPEG"_s, u"photo"_s},
                                               {u"application/pdf"_s, u"doc.fill"_s},
                                               {u"text/plain"_s, u"doc.text"_s},
                                               {u"application/zip"_s, u"archivebox"_s},
                                               {u"application/x-archive"_s, u"archivebox"_s},
                                               {u"application/octet-stream"_s, u"paperclip"_s},
                                               {u"image/pdf"_s, u"photo"_s}};
    for (const auto& [type, icon] : cases)
        EXPECT_EQ(email_text::attachmentIconName(type), icon) << type.toStdString();
    EXPECT_EQ(email_text::attachmentCount(1), u"1 attachment"_s);
    EXPECT_EQ(email_text::attachmentCount(3), u"3 attachments"_s);
}
