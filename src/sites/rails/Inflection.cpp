#include "sites/rails/Inflection.h"

#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>

#include <array>
#include <optional>
#include <utility>

namespace velmora::inflection {

namespace {

struct Irregular {
    QStringView singular;
    QStringView plural;
};

constexpr std::array<Irregular, 20> irregularWords{{
    {u"person", u"people"},     {u"man", u"men"},         {u"woman", u"women"},   {u"child", u"children"},
    {u"tooth", u"teeth"},       {u"foot", u"feet"},       {u"mouse", u"mice"},    {u"goose", u"geese"},
    {u"ox", u"oxen"},           {u"sheep", u"sheep"},     {u"deer", u"deer"},     {u"fish", u"fish"},
    {u"series", u"series"},     {u"species", u"species"}, {u"datum", u"data"},    {u"medium", u"media"},
    {u"analysis", u"analyses"}, {u"basis", u"bases"},     {u"crisis", u"crises"}, {u"thesis", u"theses"},
}};

constexpr std::array<QStringView, 12> uncountableWords{
    u"equipment", u"information", u"rice", u"money",    u"species",   u"series",
    u"fish",      u"sheep",       u"deer", u"aircraft", u"offspring", u"means",
};

bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// A word in lower case, as QString::toLower gives it: written into a buffer on the stack for ASCII
// text, the usual case, so that the rules below allocate nothing but their result.
class Lowered {
public:
    explicit Lowered(QStringView word) {
        // Table names are mostly in lower case already, and then are their own lower case.
        qsizetype upper = 0;
        for (QChar c : word) {
            if (c.unicode() >= 0x80) {
                m_converted = word.toString().toLower();
                m_view = m_converted;
                return;
            }
            upper += c.unicode() >= u'A' && c.unicode() <= u'Z' ? 1 : 0;
        }
        if (upper == 0) {
            m_view = word;
            return;
        }
        m_buffer.resize(word.size());
        for (qsizetype i = 0; i < word.size(); ++i)
            m_buffer[i] = asciiLower(word[i].unicode());
        m_view = QStringView(m_buffer.constData(), m_buffer.size());
    }
    QStringView view() const { return m_view; }

private:
    QVarLengthArray<char16_t, 64> m_buffer;
    QString m_converted;
    QStringView m_view;
};

bool equal(QStringView a, QStringView b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool endsWith(QStringView text, QStringView suffix) {
    return text.size() >= suffix.size() && equal(text.last(suffix.size()), suffix);
}

// The suffix's length known when compiled: a view made from a literal at run time counts it.
template <size_t N> bool endsWith(QStringView text, const char16_t (&suffix)[N]) {
    return endsWith(text, QStringView(suffix, qsizetype(N - 1)));
}

bool isVowel(QChar c) {
    static constexpr QStringView vowels = u"aeiouAEIOU";
    return vowels.contains(c);
}

bool isUncountable(QStringView lower) {
    for (QStringView word : uncountableWords)
        if (equal(lower, word))
            return true;
    return false;
}

// The irregular form keeps only one thing of the input: whether it began with a capital.
QString irregularForm(const QString& input, QStringView form) {
    const QString text = form.toString();
    return input.front().isUpper() ? capitalized(text) : text;
}

// Case_Ignorable characters neither start nor end a word: marks, format characters, modifier
// letters and symbols, and the word-internal punctuation (apostrophes, full stops, colons).
bool isCaseIgnorable(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Letter_Modifier:
    case QChar::Symbol_Modifier:
        return true;
    default:
        break;
    }
    static constexpr char32_t wordInternal[] = {U'\'',  U'.',   U':',   0x00B7, 0x0387, 0x05F4,
                                                0x2018, 0x2019, 0x2024, 0x2027, 0xFE13, 0xFE52,
                                                0xFE55, 0xFF07, 0xFF0E, 0xFF1A};
    for (char32_t w : wordInternal)
        if (c == w)
            return true;
    return false;
}

bool isWordCharacter(char32_t c) {
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

QStringList wordParts(const QString& text) {
    QStringList parts;
    QString current;
    for (char32_t c : text.toUcs4()) {
        if (isWordCharacter(c)) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            parts << current;
            current.clear();
        }
    }
    if (!current.isEmpty())
        parts << current;
    return parts;
}

// What camelizing ASCII text wrote: its length, the length of its first word (the first run of
// letters and digits, which the lower form writes in lower case whole), and whether it is the text
// itself.
struct CamelizedAscii {
    qsizetype length = 0;
    qsizetype firstWordLength = 0;
    bool anyWord = false;
    bool sameAsText = true;
    bool upperAfterLetter = false; // an upper-case letter follows a letter: camelizing again lowers it
};

// The kind of each ASCII character for camelizing: letters and digits make words, everything else
// separates them, and no ASCII character is a mark.
enum class AsciiKind : uint8_t { Separator, Digit, Letter };
constexpr std::array<AsciiKind, 128> asciiKinds = [] {
    std::array<AsciiKind, 128> kinds{};
    for (char16_t c = u'0'; c <= u'9'; ++c)
        kinds[c] = AsciiKind::Digit;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        kinds[c] = kinds[c - 32] = AsciiKind::Letter;
    return kinds;
}();

// camelize and camelizeLower over text of ASCII characters only, the usual case, without a list
// of parts, written to `out` (room for the text's length). A word's first part is lower-cased
// whole when `lowerFirst`; every other word has upper case at each letter not after a letter (a
// digit breaks the run) and lower case elsewhere. A letter's case is its bit 5.
// The same, for text fed in turns as if one text; a copy goes on from where the original is.
struct AsciiCamelizer {
    bool lowerFirst;
    char16_t* out;
    CamelizedAscii written;
    bool afterLetter = false;
    bool firstWord = true;
    bool lastWrittenLetter = false;

    void feed(QStringView text) {
        for (QChar ch : text) {
            const char16_t c = ch.unicode();
            const AsciiKind kind = asciiKinds[c];
            if (kind == AsciiKind::Separator) {
                firstWord = firstWord && !written.anyWord;
                afterLetter = false;
                written.sameAsText = false;
                continue;
            }
            written.anyWord = true;
            char16_t to = c;
            if (kind == AsciiKind::Letter) {
                const bool lower = afterLetter || (firstWord && lowerFirst);
                to = lower ? char16_t(c | 0x20) : char16_t(c & ~0x20);
                written.upperAfterLetter = written.upperAfterLetter || (!lower && lastWrittenLetter);
            }
            afterLetter = kind == AsciiKind::Letter;
            lastWrittenLetter = afterLetter;
            written.sameAsText = written.sameAsText && to == c;
            written.firstWordLength += firstWord ? 1 : 0;
            out[written.length++] = to;
        }
    }
};

CamelizedAscii writeCamelizedAscii(QStringView text, bool lowerFirst, char16_t* out) {
    AsciiCamelizer camelizer{lowerFirst, out, {}};
    camelizer.feed(text);
    return camelizer.written;
}

// The string of written text: of its own, or as the maker places it.
QString made(const char16_t* text, qsizetype length, TextMaker* maker) {
    const QStringView view(text, length);
    return maker ? maker->make(view) : view.toString();
}

// Camelized ASCII text, written into a buffer on the stack first: a name that is camelized
// already (a model's class name) comes back as the same text, without a copy. `original`, when
// given, is the text as a string of its own, handed back when nothing changes.

QString camelizeAscii(QStringView text, bool lowerFirst, const QString* original, TextMaker* maker) {
    QVarLengthArray<char16_t, 64> buffer(text.size());
    const CamelizedAscii written = writeCamelizedAscii(text, lowerFirst, buffer.data());
    if (lowerFirst && !written.anyWord)
        return original ? *original : made(text.utf16(), text.size(), maker);
    if (original && !original->isNull() && written.sameAsText)
        return *original; // a null text gives an empty one, as a text made anew is
    return made(buffer.constData(), written.length, maker);
}

QString camelizeAscii(const QString& text, bool lowerFirst, TextMaker* maker = nullptr) {
    return camelizeAscii(text, lowerFirst, &text, maker);
}

// The singular of a word as a part of it followed by an ending: the word itself (`stem` all of
// it), or a regular plural's stem and the singular's ending; or, for an irregular plural, the
// irregular form it takes. None for the empty word.
struct SingularParts {
    QStringView stem;
    QStringView ending;
    bool unchanged = false;
    const Irregular* irregular = nullptr;
};

std::optional<SingularParts> singularParts(const QString& word) {
    if (word.isEmpty())
        return std::nullopt;
    const Lowered lowered(word);
    const QStringView lower = lowered.view();
    const qsizetype n = word.size();
    for (const Irregular& irregular : irregularWords)
        if (equal(lower, irregular.plural))
            return SingularParts{{}, {}, false, &irregular};
    const QStringView text = word;
    // Every rule below takes an ending in s; other words stay as they are.
    if (lower.back() != u's' || isUncountable(lower))
        return SingularParts{text, {}, true};

    static constexpr QStringView y = u"y";
    static constexpr QStringView f = u"f";
    static constexpr QStringView fe = u"fe";
    if (endsWith(lower, u"ies") && n >= 4)
        return SingularParts{text.chopped(3), y};
    if (endsWith(lower, u"ves") && n >= 4) {
        const QStringView stem = text.chopped(3);
        const Lowered lowerStem(stem);
        return SingularParts{stem,
                             endsWith(lowerStem.view(), u"l") || endsWith(lowerStem.view(), u"r") ? f : fe};
    }
    if (endsWith(lower, u"ses") && n >= 4)
        return SingularParts{text.chopped(2), {}};
    if (endsWith(lower, u"es") && n >= 3) {
        const QStringView stem = text.chopped(2);
        const Lowered loweredStem(stem);
        const QStringView lowerStem = loweredStem.view();
        const QChar last = lowerStem.back();
        if (last == u's' || last == u'x' || last == u'z')
            return SingularParts{stem, {}};
        if (endsWith(lowerStem, u"sh") || endsWith(lowerStem, u"ch"))
            return SingularParts{stem, {}};
        if (last == u'o' && stem.size() > 1 && !isVowel(stem.at(stem.size() - 2)))
            return SingularParts{stem, {}};
        return SingularParts{text.chopped(1), {}};
    }
    if (!endsWith(lower, u"s") || n < 2 || endsWith(lower, u"ss"))
        return SingularParts{text, {}, true};
    return SingularParts{text.chopped(1), {}};
}

} // namespace

QString capitalized(const QString& text) {
    QList<uint> codePoints = text.toUcs4();
    bool afterLetter = false;
    for (uint& c : codePoints) {
        if (QChar::isLetter(c)) {
            c = afterLetter ? QChar::toLower(c) : QChar::toUpper(c);
            afterLetter = true;
        } else if (!isCaseIgnorable(c)) {
            afterLetter = false;
        }
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size());
}

QString pluralize(const QString& word) {
    if (word.isEmpty())
        return word;
    const Lowered lowered(word);
    const QStringView lower = lowered.view();
    for (const Irregular& irregular : irregularWords)
        if (equal(lower, irregular.singular))
            return irregularForm(word, irregular.plural);
    if (isUncountable(lower))
        return word;

    const QStringView stem = QStringView(word).chopped(1);
    const bool consonantBeforeLast = stem.isEmpty() || !isVowel(stem.back());
    for (QStringView ending : {u"s", u"sh", u"ch", u"x", u"z"})
        if (endsWith(lower, ending))
            return word + u"es";
    if (endsWith(lower, u"y") && consonantBeforeLast)
        return stem + u"ies";
    if (endsWith(lower, u"f"))
        return stem + u"ves";
    if (endsWith(lower, u"fe"))
        return QStringView(word).chopped(2) + u"ves";
    if (endsWith(lower, u"o") && consonantBeforeLast)
        return word + u"es";
    return word + u's';
}

QString singularize(const QString& word) {
    const std::optional<SingularParts> parts = singularParts(word);
    if (!parts)
        return word;
    if (parts->irregular)
        return irregularForm(word, parts->irregular->singular);
    if (parts->unchanged)
        return word;
    return parts->stem + parts->ending;
}

QString singularize(const QString& word, QStringView suffix) {
    const std::optional<SingularParts> parts = singularParts(word);
    if (!parts || parts->irregular)
        return singularize(word) + suffix;
    return parts->stem + parts->ending + suffix; // made in one piece
}

namespace {

QString camelizeLower(const QString& text, TextMaker* maker);

CamelizedSingular camelizeSingular(const QString& word, TextMaker* maker) {
    const std::optional<SingularParts> parts = singularParts(word);
    if (!parts || parts->irregular || !isAscii(word)) {
        const QString singular = singularize(word);
        QString upper = camelize(singular);
        QString again = camelize(upper);
        return {std::move(upper), camelizeLower(singular, nullptr), std::move(again),
                camelizeLower(word, maker)};
    }
    if (parts->unchanged) {
        QString upper = camelizeAscii(word, false, maker);
        QString again = camelizeAscii(upper, false, maker);
        QString lower = camelizeAscii(word, true, maker);
        QString lowerWord = lower; // the word is its own singular
        return {std::move(upper), std::move(lower), std::move(again), std::move(lowerWord)};
    }
    // The singular is the word's stem and an ending: the stem is camelized once, and then on the
    // one hand with the singular's ending, on the other with the rest of the word, both in upper
    // case; the lower forms differ in their first word alone, which they have in lower case whole.
    const QStringView stem = parts->stem;
    const QStringView rest = QStringView(word).sliced(stem.size());
    QVarLengthArray<char16_t, 64> singular(word.size() + 2);
    QVarLengthArray<char16_t, 64> plural(word.size());
    AsciiCamelizer upper{false, singular.data(), {}};
    upper.feed(stem);
    AsciiCamelizer upperPlural = upper;
    upperPlural.out = plural.data();
    std::copy_n(singular.constData(), upper.written.length, plural.data());
    upperPlural.feed(rest);
    upper.feed(parts->ending);
    const CamelizedAscii written = upper.written;
    QString upperText = made(singular.constData(), written.length, maker);
    // Camelized again, the upper form is one word: each letter after a letter in lower case.
    QString again = upperText;
    if (written.upperAfterLetter) {
        QVarLengthArray<char16_t, 64> lowered(singular.constData(), singular.constData() + written.length);
        for (qsizetype i = 1; i < written.length; ++i)
            if (asciiKinds[lowered[i - 1]] == AsciiKind::Letter &&
                asciiKinds[lowered[i]] == AsciiKind::Letter)
                lowered[i] = asciiLower(lowered[i]);
        again = made(lowered.constData(), written.length, maker);
    }
    // The word in lower camel case: the word itself when that changes nothing, or it has no word.
    QString lowerWord = word;
    const CamelizedAscii& pluralWritten = upperPlural.written;
    if (pluralWritten.anyWord) {
        for (qsizetype i = 0; i < pluralWritten.firstWordLength; ++i)
            plural[i] = asciiLower(plural[i]);
        const QStringView lowered(plural.constData(), pluralWritten.length);
        if (word.isNull() ||
            !std::equal(lowered.begin(), lowered.end(), QStringView(word).begin(), QStringView(word).end()))
            lowerWord = made(plural.constData(), pluralWritten.length, maker);
    }
    if (!written.anyWord) {
        QVarLengthArray<char16_t, 64> text;
        text.append(reinterpret_cast<const char16_t*>(stem.data()), stem.size());
        text.append(reinterpret_cast<const char16_t*>(parts->ending.data()), parts->ending.size());
        return {std::move(upperText), made(text.constData(), text.size(), maker), std::move(again),
                std::move(lowerWord)};
    }
    for (qsizetype i = 0; i < written.firstWordLength; ++i)
        singular[i] = asciiLower(singular[i]);
    return {std::move(upperText), made(singular.constData(), written.length, maker), std::move(again),
            std::move(lowerWord)};
}

QString camelizeLower(const QString& text, TextMaker* maker) {
    if (isAscii(text))
        return camelizeAscii(text, true, maker);
    const QStringList parts = wordParts(text);
    if (parts.isEmpty())
        return text;
    QString result = parts.front().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i)
        result += capitalized(parts.at(i));
    return result;
}

} // namespace

CamelizedSingular camelizeSingular(const QString& word) {
    return camelizeSingular(word, nullptr);
}

CamelizedSingular camelizeSingular(const QString& word, TextMaker& maker) {
    return camelizeSingular(word, &maker);
}

QString camelizeLower(const QString& text) {
    return camelizeLower(text, nullptr);
}

QString camelizeLower(const QString& text, TextMaker& maker) {
    return camelizeLower(text, &maker);
}
QString camelize(const QString& text) {
    if (isAscii(text))
        return camelizeAscii(text, false);
    QString result;
    for (const QString& part : wordParts(text))
        result += capitalized(part);
    return result;
}

} // namespace velmora::inflection
