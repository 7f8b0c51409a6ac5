#include "sites/rails/Inflection.h"

#include <QStringList>

#include <array>
#include <utility>

namespace velmora::inflection {

namespace {

struct Irregular {
    const char16_t* singular;
    const char16_t* plural;
};

constexpr std::array<Irregular, 20> irregularWords{{
    {u"person", u"people"},     {u"man", u"men"},         {u"woman", u"women"},   {u"child", u"children"},
    {u"tooth", u"teeth"},       {u"foot", u"feet"},       {u"mouse", u"mice"},    {u"goose", u"geese"},
    {u"ox", u"oxen"},           {u"sheep", u"sheep"},     {u"deer", u"deer"},     {u"fish", u"fish"},
    {u"series", u"series"},     {u"species", u"species"}, {u"datum", u"data"},    {u"medium", u"media"},
    {u"analysis", u"analyses"}, {u"basis", u"bases"},     {u"crisis", u"crises"}, {u"thesis", u"theses"},
}};

constexpr std::array<const char16_t*, 12> uncountableWords{
    u"equipment", u"information", u"rice", u"money",    u"species",   u"series",
    u"fish",      u"sheep",       u"deer", u"aircraft", u"offspring", u"means",
};

bool isVowel(QChar c) {
    return QStringView(u"aeiouAEIOU").contains(c);
}

bool isUncountable(const QString& lower) {
    for (const char16_t* word : uncountableWords)
        if (lower == QStringView(word))
            return true;
    return false;
}

// The irregular form keeps only one thing of the input: whether it began with a capital.
QString irregularForm(const QString& input, const char16_t* form) {
    const QString text = QString::fromUtf16(form);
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

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

char16_t asciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// camelize and camelizeLower over text of ASCII characters only, the usual case, without a list
// of parts: letters and digits make words, everything else separates them, and no ASCII character
// is a mark. A word's first part is lower-cased whole when `lowerFirst`; every other word has
// upper case at each letter not after a letter (a digit breaks the run) and lower case elsewhere.
QString camelizeAscii(const QString& text, bool lowerFirst) {
    QString result(text.size(), Qt::Uninitialized);
    QChar* out = result.data();
    qsizetype length = 0;
    int word = -1;
    bool inWord = false;
    bool afterLetter = false;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool letter = isAsciiLetter(c);
        if (!letter && !(c >= u'0' && c <= u'9')) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            inWord = true;
            afterLetter = false;
            ++word;
        }
        if (word == 0 && lowerFirst)
            out[length++] = QChar(asciiLower(c));
        else
            out[length++] = QChar(letter ? (afterLetter ? asciiLower(c) : asciiUpper(c)) : c);
        afterLetter = letter;
    }
    if (lowerFirst && word < 0)
        return text;
    result.truncate(length);
    return result;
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
    const QString lower = word.toLower();
    for (const Irregular& irregular : irregularWords)
        if (lower == QStringView(irregular.singular))
            return irregularForm(word, irregular.plural);
    if (isUncountable(lower))
        return word;

    const QString stem = word.chopped(1);
    const bool consonantBeforeLast = stem.isEmpty() || !isVowel(stem.back());
    for (const char16_t* ending : {u"s", u"sh", u"ch", u"x", u"z"})
        if (lower.endsWith(QStringView(ending)))
            return word + u"es";
    if (lower.endsWith(u'y') && consonantBeforeLast)
        return stem + u"ies";
    if (lower.endsWith(u'f'))
        return stem + u"ves";
    if (lower.endsWith(u"fe"))
        return word.chopped(2) + u"ves";
    if (lower.endsWith(u'o') && consonantBeforeLast)
        return word + u"es";
    return word + u's';
}

QString singularize(const QString& word) {
    if (word.isEmpty())
        return word;
    const QString lower = word.toLower();
    const qsizetype n = word.size();
    for (const Irregular& irregular : irregularWords)
        if (lower == QStringView(irregular.plural))
            return irregularForm(word, irregular.singular);
    if (isUncountable(lower))
        return word;

    if (lower.endsWith(u"ies") && n >= 4)
        return word.chopped(3) + u'y';
    if (lower.endsWith(u"ves") && n >= 4) {
        const QString stem = word.chopped(3);
        const QString lowerStem = stem.toLower();
        return stem + (lowerStem.endsWith(u'l') || lowerStem.endsWith(u'r') ? u"f" : u"fe");
    }
    if (lower.endsWith(u"ses") && n >= 4)
        return word.chopped(2);
    if (lower.endsWith(u"es") && n >= 3) {
        const QString stem = word.chopped(2);
        const QString lowerStem = stem.toLower();
        const QChar last = lowerStem.back();
        if (last == u's' || last == u'x' || last == u'z')
            return stem;
        if (lowerStem.endsWith(u"sh") || lowerStem.endsWith(u"ch"))
            return stem;
        if (last == u'o' && stem.size() > 1 && !isVowel(stem.at(stem.size() - 2)))
            return stem;
        return word.chopped(1);
    }
    if (!lower.endsWith(u's') || n < 2 || lower.endsWith(u"ss"))
        return word;
    return word.chopped(1);
}

QString camelize(const QString& text) {
    if (isAscii(text))
        return camelizeAscii(text, false);
    QString result;
    for (const QString& part : wordParts(text))
        result += capitalized(part);
    return result;
}

QString camelizeLower(const QString& text) {
    if (isAscii(text))
        return camelizeAscii(text, true);
    const QStringList parts = wordParts(text);
    if (parts.isEmpty())
        return text;
    QString result = parts.front().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i)
        result += capitalized(parts.at(i));
    return result;
}

} // namespace velmora::inflection
