/*
 * Scans and decodes UTF-16 text many characters at a time: base64 into bytes, a search for a line
 * feed followed by two given characters, and a test for control characters. On x86-64 with GCC or
 * Clang, AVX2 routines are compiled in next to the plain loops, and available() tells at run time
 * whether the processor can run them. The two scans ask it themselves and otherwise use slower
 * loops with the same results. decodeBase64() does not ask, so its caller has to. In other builds
 * available() is false and decodeBase64() takes nothing.
 */
#include "mail/WideScan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(VELMORA_NO_SIMD)
#define VELMORA_WIDE_SCAN 1
#include <immintrin.h>
#elif defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
#include <emmintrin.h>
#endif

namespace velmora::mail::wide {

#if VELMORA_WIDE_SCAN

namespace {

// The alphabet is checked and mapped by the two halves of each byte (the method of Muła and
// Lemire): `kLowRules` tells, for a low half, which kinds of high half make a byte that is not of
// the alphabet, `kHighKinds` gives a high half's kind, and `kOffsets` what to add to a byte of a
// high half ('/' taking the entry before its own) to give its six bits.
#define VELMORA_TWICE(...) __VA_ARGS__, __VA_ARGS__

// Takes no length: 32 characters must be readable at text. Returns how many were taken, a multiple
// of four, each four giving three bytes. Unless it returns 0 it writes 24 bytes to out, even when
// fewer count: with 8 taken, only the first 6 are decoded content.
__attribute__((target("avx2"))) int decodeBase64Avx2(const char16_t* text, char* out) {
    const __m256i kLowRules = _mm256_setr_epi8(VELMORA_TWICE(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                             0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A));
    const __m256i kHighKinds = _mm256_setr_epi8(VELMORA_TWICE(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10,
                                                              0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10));
    const __m256i kOffsets =
        _mm256_setr_epi8(VELMORA_TWICE(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m256i kHalf = _mm256_set1_epi8(0x0F);
    // Characters past 255 saturate to 0 or 255, neither of which is of the alphabet.
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 16));
    // Packing works within each 128-bit half and leaves the quarters of the text in the order 0,
    // 2, 1, 3; 0xD8 puts them back in sequence.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    // The shift works on 32-bit units, so the mask is needed to drop the bits that come in from
    // the neighbouring byte.
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(bytes, 4), kHalf);
    const __m256i low = _mm256_and_si256(bytes, kHalf);
    // '=' is 0x3D: its low half gives 0x1B and its high half 0x02, which share a bit, so padding
    // stops the decoding just as a line break does.
    const __m256i broken = _mm256_and_si256(_mm256_shuffle_epi8(kLowRules, low), _mm256_shuffle_epi8(kHighKinds, high));
    const unsigned brokenAt = unsigned(_mm256_movemask_epi8(_mm256_cmpgt_epi8(broken, _mm256_setzero_si256())));
    // Only whole groups of four before the first foreign character count: one at index 10 gives 8,
    // one at index 3 gives 0.
    const int taken = brokenAt ? __builtin_ctz(brokenAt) / 4 * 4 : 32;
    if (taken == 0)
        return 0;
    const __m256i slash = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('/'));
    // A match in slash is -1, so '/' (47) looks up entry 1 and becomes 47 + 16 = 63, while '+'
    // (43) keeps entry 2 and becomes 43 + 19 = 62.
    const __m256i sixBits =
        _mm256_add_epi8(bytes, _mm256_shuffle_epi8(kOffsets, _mm256_add_epi8(high, slash)));
    // Four six-bit values a lane become three bytes, highest first, and the lanes close up.
    const __m256i pairs = _mm256_maddubs_epi16(sixBits, _mm256_set1_epi32(0x01400140));
    // "TWFu" is 19, 22, 5, 46: the pairs are 19 * 64 + 22 = 1238 and 5 * 64 + 46 = 366, and 1238 *
    // 4096 + 366 is 0x4D616E, "Man".
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i ordered = _mm256_shuffle_epi8(
        groups, _mm256_setr_epi8(VELMORA_TWICE(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)));
    const __m256i packed = _mm256_permutevar8x32_epi32(ordered, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
    return taken;
}

#undef VELMORA_TWICE

// Gives the index of the line feed itself, the first match at or after from, else -1. from is used
// as an index unchecked, so it must not be negative.
__attribute__((target("avx2"))) qsizetype findBreakBeforeAvx2(const char16_t* text, qsizetype from,
                                                                   qsizetype size, char16_t next0,
                                                                   char16_t next1) {
    const __m256i lineBreak = _mm256_set1_epi16(u'\n');
    const __m256i first = _mm256_set1_epi16(short(next0));
    const __m256i second = _mm256_set1_epi16(short(next1));
    qsizetype i = from;
    // The load at i + 2 reaches text[i + 17], so 18 characters must remain, not 16.
    for (; i + 18 <= size; i += 16) {
        const auto* at = reinterpret_cast<const __m256i*>(text + i);
        const __m256i here = _mm256_loadu_si256(at);
        const __m256i then = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 1));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 2));
        const __m256i found = _mm256_and_si256(_mm256_cmpeq_epi16(here, lineBreak),
                                               _mm256_and_si256(_mm256_cmpeq_epi16(then, first),
                                                                _mm256_cmpeq_epi16(after, second)));
        // The mask has two bits per character, hence the halving.
        if (const unsigned mask = unsigned(_mm256_movemask_epi8(found)))
            return i + qsizetype(__builtin_ctz(mask) / 2);
    }
    // Covers what is too short for a full step; a line feed with fewer than two characters after
    // it cannot match.
    for (; i + 2 < size; ++i)
        if (text[i] == u'\n' && text[i + 1] == next0 && text[i + 2] == next1)
            return i;
    return -1;
}

__attribute__((target("avx2"))) bool holdsControlAvx2(const char16_t* text, qsizetype size) {
    // Below 0x20 as unsigned numbers: with the sign bit flipped, a signed comparison tells it.
    const __m256i signBit = _mm256_set1_epi16(short(0x8000));
    const __m256i belowSpace = _mm256_set1_epi16(short(0x20 ^ 0x8000));
    const __m256i tab = _mm256_set1_epi16(u'\t');
    const __m256i lineFeed = _mm256_set1_epi16(u'\n');
    const __m256i carriageReturn = _mm256_set1_epi16(u'\r');
    qsizetype i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i control = _mm256_cmpgt_epi16(belowSpace, _mm256_xor_si256(c, signBit));
        const __m256i kept = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi16(c, tab), _mm256_cmpeq_epi16(c, lineFeed)),
                                             _mm256_cmpeq_epi16(c, carriageReturn));
        // testc is true when every control found is also in kept, that is, a tab, line feed or
        // carriage return.
        if (!_mm256_testc_si256(kept, control))
            return true;
    }
    for (; i < size; ++i)
        if (text[i] < 0x20 && text[i] != u'\t' && text[i] != u'\n' && text[i] != u'\r')
            return true;
    return false;
}

} // namespace

// The processor is asked once, on the first call.
bool available() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

int decodeBase64(const char16_t* text, char* out) {
    return decodeBase64Avx2(text, out);
}

#else

bool available() {
    return false;
}

int decodeBase64(const char16_t*, char*) {
    return 0;
}

#endif

bool holdsControl(QStringView text) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
#if VELMORA_WIDE_SCAN
    if (available())
        return holdsControlAvx2(p, n);
#endif
    qsizetype i = 0;
#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
    // Also serves the AVX2 build on a processor without AVX2, eight characters a step.
    const __m128i signBit = _mm_set1_epi16(short(0x8000));
    const __m128i belowSpace = _mm_set1_epi16(short(0x20 ^ 0x8000));
    const __m128i tab = _mm_set1_epi16(u'\t');
    const __m128i lineFeed = _mm_set1_epi16(u'\n');
    const __m128i carriageReturn = _mm_set1_epi16(u'\r');
    for (; i + 8 <= n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i control = _mm_cmplt_epi16(_mm_xor_si128(c, signBit), belowSpace);
        const __m128i kept = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(c, tab), _mm_cmpeq_epi16(c, lineFeed)),
                                          _mm_cmpeq_epi16(c, carriageReturn));
        if (_mm_movemask_epi8(_mm_andnot_si128(kept, control)) != 0)
            return true;
    }
#endif
    for (; i < n; ++i)
        if (p[i] < 0x20 && p[i] != u'\t' && p[i] != u'\n' && p[i] != u'\r')
            return true;
    return false;
}

qsizetype findBreakBefore(QStringView text, qsizetype from, char16_t next0, char16_t next1) {
#if VELMORA_WIDE_SCAN
    if (available())
        return findBreakBeforeAvx2(text.utf16(), from, text.size(), next0, next1);
#endif
    // Once a line feed has fewer than two characters after it, so has every later one, and the
    // search can end.
    for (qsizetype lineBreak = text.indexOf(u'\n', from); lineBreak >= 0 && lineBreak + 2 < text.size();
         lineBreak = text.indexOf(u'\n', lineBreak + 1))
        if (text[lineBreak + 1] == next0 && text[lineBreak + 2] == next1)
            return lineBreak;
    return -1;
}

} // namespace velmora::mail::wide
