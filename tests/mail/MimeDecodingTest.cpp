/*
 * Checks the decoders that turn the text of a mail message back into characters and bytes:
 * transfer encodings, encoded words in headers, and header parameters. The text decoders are
 * lenient and leave what they cannot decode as it came, while the byte decoder used for
 * attachments refuses bad base64 by returning no value. Most cases are pairs of input and expected
 * output; the base64 round trip builds its own inputs.
 */
#include "mail/MimeDecoding.h"

#include <QList>
#include <QPair>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora::mail;
using namespace Qt::StringLiterals;

TEST(QuotedPrintable, DecodesEscapesSoftBreaksAndBadInput) {
    // Escapes are gathered as bytes before they become characters: a soft break may fall between
    // C3 and A9, which together make one é. Bytes that are not valid UTF-8, such as a lone E9, are
    // read as Latin-1. An incomplete or non-hex escape stays as typed, and CRLF becomes LF.
    const QList<QPair<QString, QString>> cases{
        {u"Caf=C3=A9"_s, u"Café"_s},
        {u"=E9t=E9"_s, u"été"_s},
        {u"=c3=a9"_s, u"é"_s},
        {u"one=\ntwo"_s, u"onetwo"_s},
        {u"split =C3=\n=A9 here"_s, u"split é here"_s},
        {u"=ZZ and ="_s, u"=ZZ and ="_s},
        {u"end =A"_s, u"end =A"_s},
        {u"="_s, u"="_s},
        {u"line one\r\nline two"_s, u"line one\nline two"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(mime::decodeQuotedPrintable(in), out) << in.toStdString();
}

TEST(TransferDecoding, ChoosesByEncodingName) {
    // The encoding name is trimmed and compared without regard to case.
    EXPECT_EQ(mime::decodeText(u"SGVsbG8gd29ybGQ=\n"_s, u" BASE64 "_s), u"Hello world"_s);
    EXPECT_EQ(mime::decodeText(u"Caf=C3=A9"_s, u"quoted-printable"_s), u"Café"_s);
    EXPECT_EQ(mime::decodeText(u"plain =C3"_s, u"7bit"_s), u"plain =C3"_s);
    // ISO-8859-1 bytes in base64 without a charset stay as they came; with one they decode.
    EXPECT_EQ(mime::decodeText(u"6XTp"_s, u"base64"_s), u"6XTp"_s);
    EXPECT_EQ(mime::decodeText(u"6XTp"_s, u"base64"_s, u"iso-8859-1"), u"été"_s);
}

TEST(TransferDecoding, AttachmentBytes) {
    // The length is given because the first byte is zero and would end a plain C string.
    EXPECT_EQ(mime::decodeBytes(u"AAEC\r\n/w==\n"_s, u"base64"), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_FALSE(mime::decodeBytes(u"AA*C"_s, u"base64").has_value());
    EXPECT_EQ(mime::decodeBytes(u"a=3Db"_s, u"quoted-printable"), QByteArray("a=b"));
}

// Any bytes, wrapped at any width with either line break or blanks, come back whole; a character
// outside the alphabet anywhere is refused.
TEST(TransferDecoding, Base64OfAnyLengthAndWrappingComesBackWhole) {
    QByteArray bytes;
    // 97 is odd, so the 70 values are all different modulo 256: 13, 110, 207, 48 and so on.
    for (int i = 0; i < 70; ++i)
        bytes.append(char((i * 97 + 13) & 0xff));
    // Lengths from 0 to 70 cover each remainder modulo 3, and so endings with no, one and two
    // padding signs.
    for (qsizetype length = 0; length <= bytes.size(); ++length) {
        const QByteArray original = bytes.left(length);
        const QString encoded = QString::fromLatin1(original.toBase64());
        // 76 and 4 break between groups of four characters; 7, 3 and 1 also break inside them and
        // can part the two padding signs.
        for (const qsizetype width : {76, 7, 4, 3, 1}) {
            for (const QString& lineBreak : {u"\n"_s, u"\r\n"_s, u" \t"_s}) {
                QString wrapped;
                for (qsizetype at = 0; at < encoded.size(); at += width)
                    wrapped += encoded.mid(at, width) + lineBreak;
                const std::string label = wrapped.toStdString();
                EXPECT_EQ(mime::decodeBytes(wrapped, u"base64"), original) << label;
                if (encoded.isEmpty())
                    continue;
                // Among them characters past 255 whose lower byte is a letter of the alphabet.
                for (const char16_t bad : {u'*', u'\u0141', u'\uff41'}) {
                    // U+0141 and U+FF41 both end in 0x41, the letter A, so narrowing to eight bits
                    // before the check would let them through.
                    QString damaged = wrapped;
                    damaged.insert(damaged.size() / 2, QChar(bad));
                    EXPECT_FALSE(mime::decodeBytes(damaged, u"base64").has_value()) << label;
                }
            }
        }
    }
}

TEST(EncodedWords, DecodesSubjectsAndNames) {
    // An underscore in a Q word stands for a space. Blanks between two encoded words are dropped,
    // giving "ab", but the blank before plain text stays.
    const QList<QPair<QString, QString>> cases{
        {u"=?UTF-8?B?V2lsbGtvbW1lbiBiZWkgw5xiZXI=?="_s, u"Willkommen bei Über"_s},
        {u"=?utf-8?Q?Caf=C3=A9_au_lait?="_s, u"Café au lait"_s},
        {u"=?ISO-8859-1?Q?=E9t=E9?= plain"_s, u"été plain"_s},
        {u"=?UTF-8?Q?a?= =?UTF-8?Q?b?="_s, u"ab"_s},
        {u"no words here"_s, u"no words here"_s},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(mime::decodeEncodedWords(in), out) << in.toStdString();
}

TEST(HeaderParameters, QuotedPlainAndExtended) {
    EXPECT_EQ(mime::headerParameter(u"multipart/mixed; boundary=\"a b\""_s, u"boundary"), u"a b"_s);
    EXPECT_EQ(mime::headerParameter(u"multipart/mixed;\tBOUNDARY=xyz; charset=x"_s, u"boundary"), u"xyz"_s);
    // The starred form is found under the plain name; its charset prefix is dropped and %C3%AF is
    // decoded to ï.
    EXPECT_EQ(mime::headerParameter(u"attachment; filename*=UTF-8''na%C3%AFve.txt"_s, u"filename"),
              u"naïve.txt"_s);
    EXPECT_FALSE(mime::headerParameter(u"text/plain"_s, u"charset").has_value());
}
