#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace velmora::mail {

// Transfer and character decoding of message content. Stateless.
namespace mime {

// Text of a body part: the transfer encoding ("quoted-printable", "base64", anything else is
// identity) undone and the bytes read in `charset` (UTF-8 when empty or unknown). Never fails:
// base64 that does not decode to text is returned as it came.
QString decodeText(QStringView content, QStringView encoding, QStringView charset = {});

// Quoted-printable: soft line breaks joined, "=XX" escapes assembled into bytes; a run of escaped
// bytes that is not valid in the charset is read as ISO-8859-1; bad escapes are copied unchanged.
QString decodeQuotedPrintable(QStringView content, QStringView charset = {});

// Bytes of an attachment part; nothing when base64 content does not decode.
std::optional<QByteArray> decodeBytes(QStringView content, QStringView encoding);

// Bytes read as UTF-8 when valid, else each byte as its ISO-8859-1 character.
QString stringFromBytes(const QByteArray& bytes);
// Bytes read in a named character set; UTF-8 rules when the name is empty or unknown.
QString decodeCharset(const QByteArray& bytes, QStringView charset);

// RFC 2047 encoded words ("=?UTF-8?B?...?=", "=?ISO-8859-1?Q?...?=") decoded; whitespace between
// two adjacent encoded words is dropped, other text is kept as it stands.
QString decodeEncodedWords(const QString& text);

// A parameter of a structured header value ("boundary", "charset", "filename", "name"), with
// quotes removed and RFC 2231 extended values (filename*=UTF-8''a%20b) decoded.
std::optional<QString> headerParameter(QStringView value, QStringView name);

} // namespace mime
} // namespace velmora::mail
