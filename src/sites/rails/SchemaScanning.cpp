/*
 * Scans UTF-16 schema text in place and reads names and option values out of it, with a string
 * pool and a hash index to support the reading. The readers take a position and give the value
 * with the index just past it, so that a caller can go on from there; input they cannot read gives
 * an empty optional. Values are views into the text where possible, and into the caller's buffer
 * where escapes had to be resolved, so both must outlive the value.
 */
#include "sites/rails/SchemaScanning.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
#include <emmintrin.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace velmora::schemascan {

// Each text has one slot, chosen by slotOf, and a different text found there is replaced. A clash
// therefore costs only the sharing, never a wrong string, and the pool holds at most slotCount
// strings.
QString StringPool::get(QStringView text) {
    if (text.isEmpty())
        return QString(u""_s);
    QString& cached = m_slots[slotOf<slotCount>(text)];
    if (!same(cached, text))
        cached = text.toString();
    return cached;
}

// `last` is the last index looked at, not one past it; a range with from beyond last gives -1.
qsizetype findBetween(const char16_t* text, qsizetype from, qsizetype last, char16_t c) {
    qsizetype at = from;
#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
    const __m128i wanted = _mm_set1_epi16(short(c));
    // A block is read only when all its eight units lie within the range: from 0, last must be at
    // least 7.
    for (; at + 8 <= last + 1; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)))
            return at + std::countr_zero(unsigned(hits)) / 2;
    }
#endif
    // Takes the up to seven units left after the blocks, or the whole range where SSE2 is not
    // used.
    for (; at <= last; ++at)
        if (text[at] == c)
            return at;
    return -1;
}

qsizetype findRare(QStringView text, char16_t c, qsizetype from) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // A character's low byte comes first: its candidates are the places of that byte at an even
    // offset.
    const char* bytes = reinterpret_cast<const char*>(text.data());
    const size_t total = size_t(text.size()) * 2;
    for (size_t at = size_t(from) * 2; at < total;) {
        const auto* hit = static_cast<const char*>(std::memchr(bytes + at, c & 0xFF, total - at));
        if (!hit)
            return -1;
        const size_t offset = size_t(hit - bytes);
        // The byte alone proves nothing. Looking for a double quote (0x22), U+2220 holds that byte
        // at an odd offset, and U+2022 holds it at an even one but is another character.
        if (offset % 2 == 0 && text[qsizetype(offset / 2)].unicode() == c)
            return qsizetype(offset / 2);
        at = offset + 1;
    }
    return -1;
#else
    return text.indexOf(QChar(c), from);
#endif
}

uint32_t NameIndex::hashOf(QStringView name) {
    // Four characters at a time, each four read as one number and mixed in by a multiplication.
    uint64_t hash = 0x9E37'79B9'7F4A'7C15u ^ uint64_t(name.size());
    const QChar* at = name.data();
    qsizetype n = name.size();
    for (; n >= 4; n -= 4, at += 4) {
        uint64_t chunk;
        // Copied rather than read through a cast pointer, since the characters need not be aligned
        // for a 64-bit number.
        std::memcpy(&chunk, at, sizeof chunk);
        hash = (hash ^ chunk) * 0xFF51'AFD7'ED55'8CCDu;
        hash ^= hash >> 32;
    }
    for (; n > 0; --n, ++at)
        hash = (hash ^ at->unicode()) * 0xC4CE'B9FE'1A85'EC53u;
    // Folds high bits into the low half, which is all that is returned and where put() takes its
    // slot from.
    hash ^= hash >> 29;
    return uint32_t(hash);
}

// Probes onward from the hash's slot to the first free one. The slot count must be a power of two
// for the mask to work, and one slot must be free or the loop would not end; reserve() provides
// for both. Equal hashes are not merged.
void NameIndex::put(uint32_t hash, uint32_t place) {
    const size_t mask = m_slots.size() - 1;
    size_t i = hash & mask;
    while (m_slots[i].place != none)
        i = (i + 1) & mask;
    m_slots[i] = Slot{hash, place};
}

void NameIndex::grow() {
    // Passing the slot count as the name count makes growth steep: no slots become 128 (32 * 2 + 2
    // = 66), and 128 become 512.
    reserve(std::max<size_t>(32, m_slots.size()));
}

void NameIndex::reserve(size_t count) {
    size_t size = 64;
    // Keeps the index at most half full, so that probes stay short: 31 names fit in 64 slots, 32
    // need 128.
    while (size < count * 2 + 2)
        size *= 2;
    if (size <= m_slots.size())
        return;
    std::vector<Slot> old(size);
    std::swap(m_slots, old);
    // A slot's position depends on the mask, so each entry is placed anew, from its stored hash
    // and without its name.
    for (const Slot& slot : old)
        if (slot.place != none)
            put(slot.hash, slot.place);
}

// A surrogate half belongs to none of these categories, so letters outside the basic plane do not
// count.
bool isWordCharacterBeyondAscii(QChar c) {
    return c.isLetterOrNumber() || c.isMark() || c.category() == QChar::Punctuation_Connector;
}

QStringView trimmedOf(QStringView text, QStringView characters) {
    // A handful of characters, looked through in place rather than by a call into the library.
    const auto listed = [characters](QChar c) {
        return std::find(characters.begin(), characters.end(), c) != characters.end();
    };
    while (!text.isEmpty() && listed(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && listed(text.back()))
        text.chop(1);
    return text;
}

// The name ends at the next quote of either kind, and backslashes mean nothing here. For "users"
// at 0 the end is 7; an empty or unclosed name gives nothing.
std::optional<QuotedName> quotedNameAt(QStringView text, qsizetype at) {
    if (at >= text.size() || !isQuote(text[at]))
        return std::nullopt;
    const qsizetype end = findAnyOf<u'"', u'\''>(text, at + 1);
    if (end == text.size() || end == at + 1)
        return std::nullopt;
    return QuotedName{text.sliced(at + 1, end - at - 1), end + 1};
}

// `at` must be the index of the opening quote; only the same kind of quote closes the text.
std::optional<Quoted> quotedAt(QStringView text, qsizetype at) {
    const QChar quote = text[at];
    Quoted quoted;
    for (qsizetype j = at + 1; j < text.size(); ++j) {
        const QChar c = text[j];
        if (c == quote) {
            quoted.end = j + 1;
            return quoted;
        }
        // A backslash that ends the text has nothing to escape, and the step to the next character
        // below would leave the text.
        if (c != u'\\' || j + 1 == text.size()) {
            quoted.text += c;
            continue;
        }
        const QChar next = text[++j];
        if (quote == u'\'' && next != u'\\' && next != u'\'') {
            quoted.text += c; // in single quotes only \\ and \' are escapes
            quoted.text += next;
        } else if (quote == u'"' && next == u'n') {
            quoted.text += u'\n';
        } else if (quote == u'"' && next == u't') {
            quoted.text += u'\t';
        } else {
            // Other escapes lose just their backslash, so an escaped quote becomes part of the
            // text instead of closing it.
            quoted.text += next;
        }
    }
    return std::nullopt;
}

// Trims both ends only: :cascade becomes cascade, while a:b keeps its colon.
QStringView withoutQuotesAndColons(QStringView text) {
    auto isTrimmed = [](QChar c) { return c == u'"' || c == u'\'' || c == u':'; };
    while (!text.isEmpty() && isTrimmed(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isTrimmed(text.back()))
        text.chop(1);
    return text;
}

namespace {

using Value = OptionValue;

// The index of the brace that closes the one at `open`, quoted text skipped; -1 when none does.
qsizetype closingBrace(QStringView text, qsizetype open) {
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"' || c == u'\'') {
            const std::optional<Quoted> quoted = quotedAt(text, i);
            if (!quoted)
                return -1;
            // The loop's own step then moves past the closing quote, so braces inside quoted text
            // are not counted.
            i = quoted->end - 1;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}' && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// -> { "CURRENT_TIMESTAMP" } gives CURRENT_TIMESTAMP: the expression the database evaluates.
std::optional<Value> lambdaAt(QStringView text, qsizetype at, QString& buffer) {
    const qsizetype open = skipSpaces(text, at + 2);
    if (open >= text.size() || text[open] != u'{')
        return std::nullopt;
    const qsizetype close = closingBrace(text, open);
    if (close < 0)
        return std::nullopt;
    const QStringView body = text.sliced(open + 1, close - open - 1).trimmed();
    if (!body.isEmpty() && (body.front() == u'"' || body.front() == u'\'')) {
        // Unwrapped only when one literal fills the whole body; "a" + "b" ends its first literal
        // early and stays as written.
        if (std::optional<Quoted> quoted = quotedAt(body, 0); quoted && quoted->end == body.size()) {
            buffer = std::move(quoted->text);
            return Value{buffer, close + 1};
        }
    }
    return Value{body, close + 1};
}

// Where a quoted value holds no escape, it is a view into the text; otherwise it is resolved into
// the buffer.
std::optional<Value> quotedValueAt(QStringView text, qsizetype at, QString& buffer) {
    const QChar quote = text[at];
    for (qsizetype j = at + 1; j < text.size(); ++j) {
        if (text[j] == quote)
            return Value{withoutQuotesAndColons(text.sliced(at + 1, j - at - 1)), j + 1};
        if (text[j] == u'\\')
            break;
    }
    // Starts over from the opening quote, as the pass above stopped at a backslash or found no
    // closing quote.
    std::optional<Quoted> quoted = quotedAt(text, at);
    if (!quoted)
        return std::nullopt;
    // The text moves into the buffer before the view is taken, since the view must not point into
    // the local string.
    buffer = std::move(quoted->text);
    return Value{withoutQuotesAndColons(buffer), quoted->end};
}

} // namespace

// Tries a lambda, then in Cleaned mode a quoted value, then a bare word. A lambda or quoted value
// that does not close falls through to the bare word.
std::optional<OptionValue> optionValueAt(QStringView text, qsizetype at, OptionValues mode, QString& buffer) {
    if (at >= text.size())
        return std::nullopt;
    if (at + 1 < text.size() && text[at] == u'-' && text[at + 1] == u'>') {
        if (std::optional<Value> lambda = lambdaAt(text, at, buffer))
            return lambda;
    }
    const QChar first = text[at];
    if (mode == OptionValues::Cleaned && (first == u'"' || first == u'\'')) {
        if (std::optional<Value> quoted = quotedValueAt(text, at, buffer))
            return quoted;
    }
    // In "10, scale: 2" the value is 10 and the end is 2, the comma's index. A comma or space
    // right at the start means there is no value.
    qsizetype end = at;
    while (end < text.size() && text[end] != u',' && !text[end].isSpace())
        ++end;
    if (end == at)
        return std::nullopt;
    const QStringView bare = text.sliced(at, end - at);
    return Value{mode == OptionValues::Cleaned ? withoutQuotesAndColons(bare) : bare, end};
}

} // namespace velmora::schemascan
