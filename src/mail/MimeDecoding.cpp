/*
 * Turns mail content, received as text, back into bytes and readable strings. Body text enters
 * through decodeText() and attachments through decodeBytes(); both choose by the transfer
 * encoding, trimmed and lowercased. For text, the bytes go on to decodeCharset(), which uses a Qt
 * decoder for other charsets it knows and otherwise reads UTF-8, or ISO-8859-1 when the bytes are
 * not valid UTF-8. Header values take a separate path, from headerParameter() to
 * decodeEncodedWords(), that ends in the same charset step.
 */
#include "mail/MimeDecoding.h"

#include "mail/WideScan.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <array>
#include <cstdint>

namespace velmora::mail::mime {

namespace {
using namespace Qt::StringLiterals;

// Gives 0 to 15 for a hex digit of either case and -1 for anything else, so callers test for >= 0
// before they combine two digits: "4a" gives 4 * 16 + 10 = 74.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// An empty name counts because a missing charset is read by the UTF-8 rules, and us-ascii because
// its bytes are valid UTF-8 as they stand.
bool isUtf8Name(QStringView charset) {
    return charset.isEmpty() || charset.compare(u"utf-8", Qt::CaseInsensitive) == 0 ||
           charset.compare(u"utf8", Qt::CaseInsensitive) == 0 ||
           charset.compare(u"us-ascii", Qt::CaseInsensitive) == 0;
}

// Complete, well-formed UTF-8 (an incomplete sequence at the end is not valid).
bool isValidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // 0xC0 and 0xC1 are left out because they could only start overlong forms of
            // characters below 0x80. The mask keeps the lead byte's payload: for C3 A9, 0x03 here
            // and 0x29 from the next byte make 0xE9.
            extra = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte is at i + extra and must lie inside the data, or the loop
        // below would read past the end.
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Three bytes must not spell a value that fits in two or a surrogate half, and four must
        // not spell one below 0x10000 or beyond Unicode's last code point. F4 90 80 80, for
        // example, gives 0x110000 and is refused.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += extra + 1;
    }
    return true;
}

// Joins lines that end in "=" with the next one (a quoted-printable soft line break).
QString joinSoftBreaks(QStringView content) {
    QString out;
    out.reserve(content.size());
    qsizetype start = 0;
    // The bound includes content.size() so that text ending in a line break gets a final pass with
    // an empty line. Line ends come out as a bare LF: "a=" CRLF "b" CRLF "c" becomes "ab" LF "c".
    while (start <= content.size()) {
        qsizetype end = content.indexOf(u'\n', start);
        const bool last = end < 0;
        if (last)
            end = content.size();
        QStringView line = content.mid(start, end - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // An "=" at the very end of the content has no next line to join, so it is kept.
        if (!last && line.endsWith(u'=')) {
            out.append(line.left(line.size() - 1));
        } else {
            out.append(line);
            if (!last)
                out.append(u'\n');
        }
        if (last)
            break;
        start = end + 1;
    }
    return out;
}

// Serves decodeBytes() and Q-encoded header words; in the latter "_" stands for a space. An "="
// without two hex digits after it is copied: "a=3D_b=" gives "a=_b=" in a body and "a= b=" in a
// header.
QByteArray qEncodedBytes(QStringView text, bool underscoreIsSpace) {
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            bytes.append(char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else if (underscoreIsSpace && c == u'_') {
            bytes.append(' ');
        } else {
            bytes.append(QString(c).toUtf8());
        }
    }
    return bytes;
}
} // namespace

QString stringFromBytes(const QByteArray& bytes) {
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    return QString::fromLatin1(bytes);
}

QString decodeCharset(const QByteArray& bytes, QStringView charset) {
    if (!isUtf8Name(charset)) {
        // The decoder is invalid when Qt does not know the name; the bytes then go by the UTF-8
        // rules below.
        QStringDecoder decoder(charset.toString().toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return stringFromBytes(bytes);
}

QString decodeQuotedPrintable(QStringView content, QStringView charset) {
    const QString joined = joinSoftBreaks(content);
    QString result;
    result.reserve(joined.size());
    // Escaped bytes collect here until they can be decoded. In UTF-8, "=C3=A9" stays pending after
    // C3, which is incomplete, and becomes U+00E9 after A9. A lone "=E9" before a plain letter is
    // flushed there as invalid UTF-8 and read as ISO-8859-1, which also gives U+00E9.
    QByteArray pending;
    const auto flush = [&] {
        if (!pending.isEmpty())
            result.append(decodeCharset(pending, charset));
        pending.clear();
    };
    for (qsizetype i = 0; i < joined.size(); ++i) {
        const QChar c = joined[i];
        if (c == u'=' && i + 2 < joined.size() && hexValue(joined[i + 1]) >= 0 &&
            hexValue(joined[i + 2]) >= 0) {
            pending.append(char(hexValue(joined[i + 1]) * 16 + hexValue(joined[i + 2])));
            // A multi-byte UTF-8 character spans several escapes; other charsets wait for the run's end.
            if (isUtf8Name(charset) && isValidUtf8(pending))
                flush();
            i += 2;
            continue;
        }
        // The escaped run has to be written out before this character, or the text would change
        // its order.
        flush();
        result.append(c);
    }
    flush();
    return result;
}

QString decodeText(QStringView content, QStringView encoding, QStringView charset) {
    const QString enc = encoding.trimmed().toString().toLower();
    if (enc == u"quoted-printable"_s)
        return decodeQuotedPrintable(content, charset);
    if (enc == u"base64"_s) {
        const auto bytes = decodeBytes(content, encoding);
        // Bytes that are not valid UTF-8 pass as text just when another charset was named;
        // otherwise the encoded content is returned instead of a Latin-1 reading of binary data.
        if (bytes && (isValidUtf8(*bytes) || !isUtf8Name(charset)))
            return decodeCharset(*bytes, charset);
        return content.toString();
    }
    // 7bit and 8bit text reached us as text already (each line UTF-8, or ISO-8859-1 when invalid).
    return content.toString();
}

namespace {

// What a character of base64 text stands for: its six bits, or one of these.
constexpr uint8_t kSkipped = 64;  // line breaks, spaces and tabs between the characters
// The marks are 64 or more, so one comparison tells them from the six-bit values 0 to 63.
constexpr uint8_t kPadding = 65;  // '='
constexpr uint8_t kInvalid = 255; // anything else below 128

constexpr std::array<uint8_t, 128> base64Values() {
    std::array<uint8_t, 128> values{};
    for (uint8_t& v : values)
        v = kInvalid;
    for (int i = 0; i < 26; ++i) {
        values[size_t('A' + i)] = uint8_t(i);
        values[size_t('a' + i)] = uint8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values[size_t('0' + i)] = uint8_t(52 + i);
    values['+'] = 62;
    values['/'] = 63;
    for (char c : {'\n', '\r', ' ', '\t'})
        values[size_t(c)] = kSkipped;
    values['='] = kPadding;
    return values;
}

// Decodes well-formed base64 text in one pass: the alphabet, whitespace anywhere, and at most two
// '=' that end the text and make its length a multiple of four. Anything else gives nullopt, and
// the caller decides on it the careful way.
std::optional<QByteArray> decodeWellFormedBase64(QStringView content) {
    static constexpr std::array<uint8_t, 128> values = base64Values();
    // Three bytes for four characters, plus three for an incomplete group: 7 characters reserve 6
    // bytes and yield at most 5.
    QByteArray out(content.size() / 4 * 3 + 3, Qt::Uninitialized);
    char* next = out.data();
    uint32_t bits = 0;
    int bitCount = 0;
    qsizetype characters = 0; // of the alphabet
    int padding = 0;
    const char16_t* text = content.utf16();
    const qsizetype size = content.size();
    const auto value = [&](qsizetype i) { return text[i] < 128 ? values[text[i]] : kInvalid; };
    const bool wideSteps = wide::available();
    for (qsizetype i = 0; i < size; ++i) {
        // Most of the text is whole groups of four characters of the alphabet between line
        // breaks: such a group, begun at a group's boundary, gives its three bytes at once, and up
        // to eight of them at a time where the processor can.
        while (wideSteps && bitCount == 0 && padding == 0 && i + 32 <= size) {
            // The count returned moves input and output together: 32 characters advance the output
            // by 32 / 4 * 3 = 24 bytes. A smaller count ends the wide steps for now, and the loops
            // below deal with what follows.
            const int taken = wide::decodeBase64(text + i, next);
            next += taken / 4 * 3;
            characters += taken;
            i += taken;
            if (taken < 32)
                break;
        }
        while (bitCount == 0 && padding == 0 && i + 4 <= size) {
            const uint8_t a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
            // kSkipped, kPadding and kInvalid all have a bit at 64 or above, so the OR of the four
            // values shows whether one of them is outside the alphabet.
            if ((a | b | c | d) >= 64)
                break;
            const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
            next[0] = char(group >> 16);
            next[1] = char(group >> 8);
            next[2] = char(group);
            next += 3;
            characters += 4;
            i += 4;
        }
        // The group loops may have used up the text, and value(i) would then read past its end.
        if (i == size)
            break;
        // One character at a time, for groups split by line breaks and for a shorter last one. Six
        // bits go in, and a byte leaves once eight are there: after "QQ" there are 12 bits, the
        // upper 8 give 65 ('A') and 4 remain.
        const uint8_t v = value(i);
        if (v < 64 && padding == 0) {
            bits = (bits << 6) | v;
            bitCount += 6;
            ++characters;
            if (bitCount >= 8) {
                bitCount -= 8;
                *next++ = char(bits >> bitCount);
                bits &= (1u << bitCount) - 1;
            }
        } else if (v == kPadding && padding < 2) {
            ++padding;
        } else if (v != kSkipped) {
            // Reached by characters outside the alphabet, by a third "=" and by alphabet
            // characters after padding.
            return std::nullopt;
        }
    }
    // Padding has to fill the last group: "QUI=" has 3 + 1 = 4 and passes, "QUI==" has 5 and is
    // refused. Text without padding is not held to this.
    if (padding > 0 && (characters + padding) % 4 != 0)
        return std::nullopt;
    out.truncate(next - out.data());
    return out;
}

} // namespace

std::optional<QByteArray> decodeBytes(QStringView content, QStringView encoding) {
    const QString enc = encoding.trimmed().toString().toLower();
    if (enc == u"base64"_s) {
        if (auto decoded = decodeWellFormedBase64(content))
            return decoded;
        // The one-pass decoder refused, so the whitespace is taken out and Qt's strict decoder has
        // the last word.
        QByteArray compact(content.size(), Qt::Uninitialized);
        char* out = compact.data();
        for (const QChar c : content) {
            const char16_t u = c.unicode();
            if (u == u'\n' || u == u'\r' || u == u' ' || u == u'\t')
                continue;
            if (u > 127)
                return std::nullopt;
            *out++ = char(u);
        }
        compact.truncate(out - compact.data());
        auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    if (enc == u"quoted-printable"_s)
        return qEncodedBytes(joinSoftBreaks(content), false);
    return content.toUtf8();
}

QString decodeEncodedWords(const QString& text) {
    if (!text.contains(u"=?"_s))
        return text;
    // Charset, encoding letter and payload. Neither charset nor payload may hold "?" or
    // whitespace, so a malformed word stays in the text unchanged.
    static const QRegularExpression word(u"=\\?([^?\\s]+)\\?([QqBb])\\?([^?\\s]*)\\?="_s);
    QString out;
    qsizetype pos = 0;
    bool previousWasWord = false;
    auto it = word.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QStringView between = QStringView(text).mid(pos, m.capturedStart() - pos);
        // Drops whitespace between two words: "=?utf-8?Q?a?= =?utf-8?Q?b?=" gives "ab". The flag
        // needs no reset, since from the second match on a word comes right before `between`.
        if (!(previousWasWord && between.trimmed().isEmpty()))
            out.append(between);
        QString charset = m.captured(1);
        if (const auto star = charset.indexOf(u'*'); star >= 0) // RFC 2231 language suffix
            charset.truncate(star);
        const QString payload = m.captured(3);
        QByteArray bytes;
        if (m.captured(2).compare(u"B", Qt::CaseInsensitive) == 0) {
            auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1());
            bytes = decoded ? *decoded : payload.toUtf8();
        } else {
            bytes = qEncodedBytes(payload, true);
        }
        out.append(decodeCharset(bytes, charset));
        pos = m.capturedEnd();
        previousWasWord = true;
    }
    out.append(QStringView(text).mid(pos));
    return out;
}

std::optional<QString> headerParameter(QStringView value, QStringView name) {
    // Parameters are "; name=value" pairs; a quoted value may hold ";" and escaped quotes.
    qsizetype pos = value.indexOf(u';');
    while (pos >= 0 && pos < value.size()) {
        qsizetype eq = value.indexOf(u'=', pos + 1);
        if (eq < 0)
            return std::nullopt;
        QStringView key = value.mid(pos + 1, eq - pos - 1).trimmed();
        // The "*" of an extended parameter is cut off, so "filename" and "filename*" answer to the
        // same name; whichever comes first in the header wins.
        const bool extended = key.endsWith(u'*');
        if (extended)
            key.chop(1);
        qsizetype i = eq + 1;
        while (i < value.size() && value[i].isSpace())
            ++i;
        QString v;
        if (i < value.size() && value[i] == u'"') {
            for (++i; i < value.size() && value[i] != u'"'; ++i) {
                if (value[i] == u'\\' && i + 1 < value.size())
                    ++i;
                v += value[i];
            }
            // Searching on from the closing quote keeps a ";" inside the quotes from ending the
            // parameter.
            pos = value.indexOf(u';', i);
        } else {
            const qsizetype semi = value.indexOf(u';', i);
            v = value.mid(i, (semi < 0 ? value.size() : semi) - i).trimmed().toString();
            pos = semi;
        }
        if (key.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (extended) { // charset'language'percent-encoded
            // "UTF-8''a%20b" splits into "UTF-8", an empty language and "a%20b", which gives "a
            // b". A value that does not split into three parts is treated as a plain one.
            const auto parts = v.split(u'\'');
            if (parts.size() == 3)
                return decodeCharset(QByteArray::fromPercentEncoding(parts[2].toLatin1()), parts[0]);
        }
        return decodeEncodedWords(v);
    }
    return std::nullopt;
}

} // namespace velmora::mail::mime
