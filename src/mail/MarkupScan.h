#pragma once

#include <QByteArray>

namespace velmora::mail::html {

// What the HTML parser is handed is bounded before it sees it. Its time grows faster than the
// square of the nesting (also of elements left open under stray end tags) and of one element's
// attributes, and its memory with the number of nodes. True when the markup, read roughly without
// parsing, opens more than `maxOpen` elements at once, holds more than 250,000 start tags and
// comments, or gives one element more than 1,000 attributes: such input is shown as text.
bool markupExceedsParserLimits(const QByteArray& utf8, qsizetype maxOpen);

} // namespace velmora::mail::html
