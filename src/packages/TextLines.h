#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora::packages {

// True for the characters that end a line: line feed, vertical tab, form feed, carriage return,
// next line, line separator and paragraph separator.
bool isLineBreak(QChar c);

// The text split at every line-break character; a carriage return followed by a line feed leaves
// an empty piece between them, and text ending in a break leaves a final empty piece.
QStringList splitLines(const QString& text);

// The text without tabs and Unicode space separators at both ends (line breaks stay).
QString trimHorizontal(const QString& text);

// The bytes as UTF-8 text, a leading byte-order mark kept; nothing when they are not valid UTF-8.
std::optional<QString> decodeUtf8Exact(const QByteArray& bytes);

} // namespace velmora::packages
