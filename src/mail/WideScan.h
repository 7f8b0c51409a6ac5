#pragma once

#include <QStringView>

namespace velmora::mail::wide {

// Steps over UTF-16 text 32 characters at a time, for the largest texts a message holds (the
// base64 of its attachments). They use AVX2 where the processor has it; without it, available()
// is false and the callers take their one-character-at-a-time paths.
bool available();

// The 24 bytes that 32 characters of the base64 alphabet (A-Z, a-z, 0-9, '+', '/') stand for,
// written to `out`; false, with `out` left as it was, when any of them is something else.
bool decodeBase64(const char16_t* text, char* out);

// Where the first line break at or after `from` stands that is followed by `next0` and `next1`
// (the start of a line that begins with them); -1 when there is none.
qsizetype findBreakBefore(QStringView text, qsizetype from, char16_t next0, char16_t next1);

} // namespace velmora::mail::wide
