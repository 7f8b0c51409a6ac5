#pragma once

#include <QStringView>

namespace velmora::mail::wide {

// Steps over UTF-16 text 16 or 32 characters at a time, for the largest texts a message holds (the
// base64 of its attachments, its raw text). They use AVX2 where the processor has it; without it,
// available() is false and decodeBase64 is not to be called, and the others take plain steps.
bool available();

// Decodes the leading whole groups of four characters of the base64 alphabet (A-Z, a-z, 0-9, '+',
// '/') among the 32 at `text`, three bytes a group, and returns how many characters that took (a
// multiple of four, 32 when all are of it). It writes 24 bytes at `out` in any case; those past
// the groups it took are not part of the result.
int decodeBase64(const char16_t* text, char* out);

// Whether the text holds a control character other than tab, line feed and carriage return.
bool holdsControl(QStringView text);

// Where the first line break at or after `from` stands that is followed by `next0` and `next1`
// (the start of a line that begins with them); -1 when there is none.
qsizetype findBreakBefore(QStringView text, qsizetype from, char16_t next0, char16_t next1);

} // namespace velmora::mail::wide
