#include "mail/WideScan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_WIDE_SCAN 1
#include <immintrin.h>
#endif

namespace velmora::mail::wide {

#if VELMORA_WIDE_SCAN

namespace {

// The alphabet is checked and mapped by the two halves of each byte (the method of Muła and
// Lemire): `kLowRules` tells, for a low half, which kinds of high half make a byte that is not of
// the alphabet, `kHighKinds` gives a high half's kind, and `kOffsets` what to add to a byte of a
// high half ('/' taking the entry before its own) to give its six bits.
#define VELMORA_TWICE(...) __VA_ARGS__, __VA_ARGS__

__attribute__((target("avx2"))) bool decodeBase64Avx2(const char16_t* text, char* out) {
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
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(bytes, 4), kHalf);
    const __m256i low = _mm256_and_si256(bytes, kHalf);
    if (!_mm256_testz_si256(_mm256_shuffle_epi8(kLowRules, low), _mm256_shuffle_epi8(kHighKinds, high)))
        return false;
    const __m256i slash = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('/'));
    const __m256i sixBits =
        _mm256_add_epi8(bytes, _mm256_shuffle_epi8(kOffsets, _mm256_add_epi8(high, slash)));
    // Four six-bit values a lane become three bytes, highest first, and the lanes close up.
    const __m256i pairs = _mm256_maddubs_epi16(sixBits, _mm256_set1_epi32(0x01400140));
    const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m256i ordered = _mm256_shuffle_epi8(
        groups, _mm256_setr_epi8(VELMORA_TWICE(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)));
    const __m256i packed = _mm256_permutevar8x32_epi32(ordered, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
    return true;
}

#undef VELMORA_TWICE

__attribute__((target("avx2"))) qsizetype findBreakBeforeAvx2(const char16_t* text, qsizetype from,
                                                                   qsizetype size, char16_t next0,
                                                                   char16_t next1) {
    const __m256i lineBreak = _mm256_set1_epi16(u'\n');
    const __m256i first = _mm256_set1_epi16(short(next0));
    const __m256i second = _mm256_set1_epi16(short(next1));
    qsizetype i = from;
    for (; i + 18 <= size; i += 16) {
        const auto* at = reinterpret_cast<const __m256i*>(text + i);
        const __m256i here = _mm256_loadu_si256(at);
        const __m256i then = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 1));
        const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 2));
        const __m256i found = _mm256_and_si256(_mm256_cmpeq_epi16(here, lineBreak),
                                               _mm256_and_si256(_mm256_cmpeq_epi16(then, first),
                                                                _mm256_cmpeq_epi16(after, second)));
        if (const unsigned mask = unsigned(_mm256_movemask_epi8(found)))
            return i + qsizetype(__builtin_ctz(mask) / 2);
    }
    for (; i + 2 < size; ++i)
        if (text[i] == u'\n' && text[i + 1] == next0 && text[i + 2] == next1)
            return i;
    return -1;
}

} // namespace

bool available() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool decodeBase64(const char16_t* text, char* out) {
    return decodeBase64Avx2(text, out);
}

#else

bool available() {
    return false;
}

bool decodeBase64(const char16_t*, char*) {
    return false;
}

#endif

qsizetype findBreakBefore(QStringView text, qsizetype from, char16_t next0, char16_t next1) {
#if VELMORA_WIDE_SCAN
    if (available())
        return findBreakBeforeAvx2(text.utf16(), from, text.size(), next0, next1);
#endif
    for (qsizetype lineBreak = text.indexOf(u'\n', from); lineBreak >= 0 && lineBreak + 2 < text.size();
         lineBreak = text.indexOf(u'\n', lineBreak + 1))
        if (text[lineBreak + 1] == next0 && text[lineBreak + 2] == next1)
            return lineBreak;
    return -1;
}

} // namespace velmora::mail::wide
