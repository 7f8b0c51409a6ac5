#pragma once

#include <QStringView>

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
#include <emmintrin.h>
#endif

namespace velmora::schemascan {

// The lines of a text one after the other, trimmed, as views into it: no list of all lines is
// made. Lines break at LF, VT, FF, CR, NEL, LS and PS; a CR LF pair is one break, so the numbers
// match an editor's. A copy reads on independently.
class LineCursor {
public:
    explicit LineCursor(QStringView text)
        : m_text(text) {}

    // The next line, or false after the last one.
    bool next(QStringView& line);
    // The number, from 1, of the line next() gave last.
    qsizetype lineNumber() const { return m_number; }
    // The index in the text where the lines after it begin.
    qsizetype position() const { return m_pos; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
    qsizetype m_number = 0;
    bool m_done = false;
};

namespace lines {

// QStringView::trimmed() written out: most lines begin with a few blanks and end with none.
Q_ALWAYS_INLINE QStringView trimmedLine(QStringView line) {
    const QChar* begin = line.data();
    const QChar* end = begin + line.size();
    // The indentation, four spaces at a time, before any other blank.
    constexpr uint64_t fourSpaces = 0x0020'0020'0020'0020u;
    for (uint64_t four; end - begin >= 4 && (std::memcpy(&four, begin, sizeof four), four == fourSpaces);)
        begin += 4;
    while (begin < end && *begin == u' ')
        ++begin;
    while (begin < end && begin->isSpace())
        ++begin;
    while (begin < end && end[-1].isSpace())
        --end;
    return QStringView(begin, end);
}

// The index of the first character from `i` on that may break a line (below CR or from NEL on),
// sixteen or eight at a time where the processor allows; `size` when there is none.
Q_ALWAYS_INLINE qsizetype nextBreakCandidate(const char16_t* text, qsizetype i, qsizetype size) {
#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
    // Sixteen characters as bytes, saturated: those from 0x100 up to 0x7FFF become 0xFF and
    // those from 0x8000 on become 0, so that every character that may break a line is still a
    // byte below 0x0E or from 0x85 on, and no other is.
    const __m128i byteOffset = _mm_set1_epi8(0x0E);
    const __m128i byteSpan = _mm_set1_epi8(char(0x85 - 0x0E - 1));
    for (; i + 16 <= size; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 8));
        const __m128i bytes = _mm_packus_epi16(low, high);
        const __m128i beyond = _mm_subs_epu8(_mm_sub_epi8(bytes, byteOffset), byteSpan);
        const int plain = _mm_movemask_epi8(_mm_cmpeq_epi8(beyond, _mm_setzero_si128()));
        if (plain != 0xFFFF)
            return i + std::countr_one(unsigned(plain));
    }
    const __m128i offset = _mm_set1_epi16(0x0E);
    const __m128i span = _mm_set1_epi16(0x85 - 0x0E - 1);
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // c - 0x0E, wrapping, beyond 0x76 where c < 0x0E or c >= 0x85
        const __m128i beyond = _mm_subs_epu16(_mm_sub_epi16(units, offset), span);
        const int plain = _mm_movemask_epi8(_mm_cmpeq_epi16(beyond, _mm_setzero_si128()));
        if (plain != 0xFFFF)
            return i + std::countr_one(unsigned(plain)) / 2;
    }
#endif
    for (; i < size; ++i)
        if (char16_t(text[i] - 0x0E) >= 0x85 - 0x0E)
            return i;
    return size;
}

} // namespace lines

// Inline: it runs once per line of the text, in the loops that read them.
Q_ALWAYS_INLINE bool LineCursor::next(QStringView& line) {
    if (m_done)
        return false;
    const qsizetype size = m_text.size();
    const char16_t* units = m_text.utf16();
    for (qsizetype i = lines::nextBreakCandidate(units, m_pos, size); i < size;
         i = lines::nextBreakCandidate(units, i + 1, size)) {
        const char16_t c = units[i];
        if (c < u'\n' || (c > u'\r' && c != u'\u0085' && c != u'\u2028' && c != u'\u2029'))
            continue;
        line = lines::trimmedLine(m_text.sliced(m_pos, i - m_pos));
        m_pos = c == u'\r' && i + 1 < size && m_text[i + 1] == u'\n' ? i + 2 : i + 1;
        ++m_number;
        return true;
    }
    line = lines::trimmedLine(m_text.sliced(m_pos));
    m_done = true;
    ++m_number;
    return true;
}

} // namespace velmora::schemascan
