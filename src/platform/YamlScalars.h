#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The scalar-level reading under YamlReader: quoted text, comments and escapes.
namespace velmora::yaml {

// A quote opens quoted text only where a scalar can begin, so the apostrophe of "don't" is text.
bool opensQuote(QStringView s, qsizetype i);
// The index just past the quoted text that opens at i, or -1 when it is not closed on this line.
qsizetype quoteEnd(QStringView s, qsizetype i);
// The line without its comment: a "#" inside quoted text or inside a word starts none.
QString withoutComment(const QString& s);

// The text of a whole quoted scalar, given with its quotes.
QString unquoteSingle(const QString& text);
// None when a \u escape is not followed by four hexadecimal digits.
std::optional<QString> unquoteDouble(const QString& text);

} // namespace velmora::yaml
