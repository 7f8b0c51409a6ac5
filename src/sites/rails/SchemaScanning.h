#pragma once

#include "sites/rails/SchemaLineCursor.h"

#include <QString>
#include <QStringView>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
#include <emmintrin.h>
#endif

// The character-level reading under the schema parser: lines as views into the text, Ruby
// keyword options, quoted names. Hand-written scanning rather than a regular expression per line,
// since a large application's schema.rb has hundreds of thousands of lines.
namespace velmora::schemascan {

// Equality and prefix tests written out for the short constant texts the scanner compares with,
// whose call into the library would cost more than the comparison: four characters at a time,
// each four read as one number, and the last four read where they end, over the four before them
// if need be; shorter texts as two characters at either end.
Q_ALWAYS_INLINE bool same(QStringView a, QStringView b) {
    const qsizetype n = a.size();
    if (n != b.size())
        return false;
    const auto read = [](const QChar* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    const QChar* x = a.data();
    const QChar* y = b.data();
    if (n >= 4) {
        for (qsizetype i = 0; i < n - 4; i += 4)
            if (read(x + i, uint64_t()) != read(y + i, uint64_t()))
                return false;
        return read(x + n - 4, uint64_t()) == read(y + n - 4, uint64_t());
    }
    if (n >= 2)
        return read(x, uint32_t()) == read(y, uint32_t()) &&
               read(x + n - 2, uint32_t()) == read(y + n - 2, uint32_t());
    return n == 0 || *x == *y;
}

Q_ALWAYS_INLINE bool begins(QStringView text, QStringView prefix) {
    return text.size() >= prefix.size() && same(text.first(prefix.size()), prefix);
}

// The view of a string literal with its length known when compiled: a view made from a literal
// at run time has its length counted on every call.
template <size_t N> constexpr QStringView literal(const char16_t (&text)[N]) {
    return QStringView(text, qsizetype(N - 1));
}

template <size_t N> bool same(QStringView a, const char16_t (&b)[N]) {
    return same(a, literal(b));
}

// The index of the first place from `from` up to `last` that holds the character, or -1: eight
// characters at a time where the processor allows.
qsizetype findBetween(const char16_t* text, qsizetype from, qsizetype last, char16_t c);

// The index of the needle in the text from `from` on, or -1: a plain search for the short lines and
// needles of a schema, where the library's search costs more in setting up than in searching.
inline qsizetype find(QStringView text, QStringView needle, qsizetype from = 0) {
    const qsizetype last = text.size() - needle.size();
    if (needle.isEmpty())
        return from <= text.size() ? from : -1;
    // Most lines that hold a call begin with it.
    if (from >= 0 && from <= last && same(text.sliced(from, needle.size()), needle))
        return from;
    const char16_t first = needle.front().unicode();
    const char16_t* units = text.utf16();
    for (qsizetype at = from; at <= last; ++at) {
        // The places of the first character are looked for in bulk where there are many.
        if (last - at >= 8) {
            at = findBetween(units, at, last, first);
            if (at < 0)
                return -1;
        } else {
            while (at <= last && units[at] != first)
                ++at;
            if (at > last)
                return -1;
        }
        if (same(text.sliced(at, needle.size()), needle))
            return at;
    }
    return -1;
}

template <size_t N> qsizetype find(QStringView text, const char16_t (&needle)[N], qsizetype from = 0) {
    return find(text, literal(needle), from);
}

// The index of the character in the text from `from` on, or -1: eight characters at a time where
// there are that many.
inline qsizetype find(QStringView text, char16_t c, qsizetype from = 0) {
    if (text.size() - from >= 8)
        return findBetween(text.utf16(), from, text.size() - 1, c);
    for (qsizetype at = from; at < text.size(); ++at)
        if (text[at].unicode() == c)
            return at;
    return -1;
}

// The same over a large text where the character is rare: the library's byte search, which
// the processor runs many bytes at a time, finds the places to look at.
qsizetype findRare(QStringView text, char16_t c, qsizetype from = 0);

// A slot for a text in a direct-mapped cache: cheap, from its length and three of its characters.
template <size_t SlotCount> Q_ALWAYS_INLINE size_t slotOf(QStringView text) {
    const qsizetype n = text.size();
    if (n == 0)
        return 0;
    return (size_t(n) * 31 + text[0].unicode() * 7 + text[n / 2].unicode() * 13 + text[n - 1].unicode() * 3) %
           SlotCount;
}

// Remembers what was read from a text, by that text: a schema repeats its option lists (", null:
// false", ", force: :cascade") on thousands of lines, and each is then read once. The keys view
// the schema text, which outlives the cache. Each place holds the two texts seen last there, so
// that two lists that alternate in every table do not push each other out; a third one that comes
// to the same place is read again.
template <typename Value, size_t Places = 128> class RepeatCache {
public:
    const Value* find(QStringView text) const {
        const Place& place = m_places[slotOf<Places>(text)];
        for (const Slot& slot : place.entries)
            if (slot.filled && same(slot.text, text))
                return &slot.value;
        return nullptr;
    }
    // The reference lasts until the next store.
    const Value& store(QStringView text, Value value) {
        // Over the one of the two stored before the other, in its place.
        Place& place = m_places[slotOf<Places>(text)];
        Slot& slot = place.entries[place.older];
        place.older ^= 1;
        slot.text = text;
        slot.value = std::move(value);
        slot.filled = true;
        return slot.value;
    }

private:
    struct Slot {
        QStringView text;
        Value value{};
        bool filled = false;
    };
    struct Place {
        std::array<Slot, 2> entries;
        uint8_t older = 0;
    };
    std::array<Place, Places> m_places{};
};

// Shares the storage of texts that repeat: column names, types and option keys recur across
// thousands of tables. A small direct-mapped cache rather than a set of every text: a repeat that
// finds its slot taken by another text is simply copied again.
class StringPool {
public:
    QString get(QStringView text);

private:
    static constexpr size_t slotCount = 1024;
    std::array<QString, slotCount> m_slots;
};

// The places of names in a list, by name: an open table at most half full, each slot with the
// hash of its name so that most probes compare no text. A hash of its own rather than the
// library's hash table: table names are short, and are looked up for every foreign key. The names
// are held by the list; `nameAt(place)` gives the name at a place.
class NameIndex {
public:
    static constexpr uint32_t none = uint32_t(-1);

    // The place stored under the name, or none.
    template <typename NameAt> uint32_t find(QStringView name, NameAt nameAt) const {
        return m_slots.empty() ? none : find(name, hashOf(name), nameAt);
    }
    // The place stored under the name: the given one when the name was not there yet.
    template <typename NameAt> uint32_t insert(QStringView name, uint32_t place, NameAt nameAt) {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const uint32_t hash = hashOf(name);
        if (const uint32_t known = find(name, hash, nameAt); known != none)
            return known;
        put(hash, place);
        ++m_count;
        return place;
    }
    void reserve(size_t count);
    static uint32_t hashOf(QStringView name);

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t place = none; // none when free
    };
    template <typename NameAt> uint32_t find(QStringView name, uint32_t hash, NameAt nameAt) const {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = m_slots[i];
            if (slot.place == none)
                return none;
            if (slot.hash == hash && same(nameAt(slot.place), name))
                return slot.place;
        }
    }
    void put(uint32_t hash, uint32_t place);
    void grow();

    std::vector<Slot> m_slots;
    size_t m_count = 0;
};



bool isWordCharacterBeyondAscii(QChar c);

// \w: letters, digits, marks, connector punctuation.
inline bool isWordCharacter(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    return isWordCharacterBeyondAscii(c);
}

inline qsizetype skipSpaces(QStringView text, qsizetype from) {
    while (from < text.size() && text[from].isSpace())
        ++from;
    return from;
}

// The view without any of the given characters at either end.
QStringView trimmedOf(QStringView text, QStringView characters);

inline bool isQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

// The index of the first of the characters in the text from `from` on, or the text's size: eight
// characters at a time where the processor allows.
template <char16_t... Characters> qsizetype findAnyOf(QStringView text, qsizetype from) {
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = from;
#if defined(__SSE2__) && !defined(VELMORA_NO_SIMD)
    for (; i + 8 <= size; i += 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        __m128i hits = _mm_setzero_si128();
        ((hits = _mm_or_si128(hits, _mm_cmpeq_epi16(block, _mm_set1_epi16(short(Characters))))), ...);
        if (const int mask = _mm_movemask_epi8(hits))
            return i + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; i < size; ++i)
        if (((units[i] == Characters) || ...))
            return i;
    return size;
}

// A name between quotes of either kind, as the dumper writes table names: no quote inside.
struct QuotedName {
    QStringView name;
    qsizetype end;
};

std::optional<QuotedName> quotedNameAt(QStringView text, qsizetype at);

// A Ruby string literal opening at `at` (a double or single quote): its text, escapes resolved,
// and the index just past its closing quote; none when it is not closed.
struct Quoted {
    QString text;
    qsizetype end;
};
std::optional<Quoted> quotedAt(QStringView text, qsizetype at);

// How an option's value is taken.
enum class OptionValues {
    Cleaned,  // quoted text whole; bare text up to a blank or comma; quotes and colons trimmed
    AsWritten // bare text after an optional colon, up to a blank or comma, quotes kept
};

// The value of an option that starts at `at`: a view into the text, or into the buffer where
// escapes had to be resolved; `end` is the index just past it.
struct OptionValue {
    QStringView text;
    qsizetype end;
};
std::optional<OptionValue> optionValueAt(QStringView text, qsizetype at, OptionValues mode, QString& buffer);

// The view without quotes and colons at either end, as a cleaned value is taken.
QStringView withoutQuotesAndColons(QStringView text);

// Calls take(key, value, at) with every "key: value" pair in the text, left to right, where `at` is
// the index in the text where the value begins. A lambda value (-> { "now()" }) gives the
// expression it returns in both modes. The value lasts for the call only: most values are views
// into the text, and the rest need no copy per pair.
template <typename Take> void forEachOptionAt(QStringView text, OptionValues mode, Take&& take) {
    QString buffer;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isWordCharacter(text[i])) {
            ++i;
            continue;
        }
        const qsizetype keyStart = i;
        while (i < text.size() && isWordCharacter(text[i]))
            ++i;
        if (i == text.size() || text[i] != u':')
            continue;
        qsizetype at = skipSpaces(text, i + 1);
        if (mode == OptionValues::AsWritten && at < text.size() && text[at] == u':')
            ++at; // a symbol's name without its colon
        const std::optional<OptionValue> value = optionValueAt(text, at, mode, buffer);
        if (!value) {
            ++i;
            continue;
        }
        take(text.sliced(keyStart, i - keyStart), *value, at);
        i = value->end;
    }
}

// The same with take(key, value) for the value's text alone.
template <typename Take> void forEachOption(QStringView text, OptionValues mode, Take&& take) {
    forEachOptionAt(text, mode, [&take](QStringView key, const OptionValue& value, qsizetype) {
        take(key, value.text);
    });
}

// The end of a value in plain quotes that starts at `at`: the index of its closing quote, when no
// character between the quotes could change how the text around it reads (a quote of either kind,
// a backslash or a brace), else -1.
inline qsizetype plainQuotedEnd(QStringView text, qsizetype at) {
    if (at >= text.size() || !isQuote(text[at]))
        return -1;
    const qsizetype j = findAnyOf<u'"', u'\'', u'\\', u'{', u'}'>(text, at + 1);
    return j < text.size() && text[j] == text[at] ? j : -1;
}

} // namespace velmora::schemascan
