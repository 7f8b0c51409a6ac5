#include "sites/rails/Inflection.h"

#include "support/QtPrinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

using namespace velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

using Cases = std::vector<std::pair<const char16_t*, const char16_t*>>;

void expectAll(QString (*operation)(const QString&), const Cases& cases) {
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(operation(QString::fromUtf16(input)), QString::fromUtf16(expected))
            << "input: " << QString::fromUtf16(input).toStdString();
}

// Every word of one, two and three characters of the alphabet.
QStringList wordsOfUpToThree(const QString& alphabet) {
    QStringList words;
    for (QChar a : alphabet) {
        words << QString(a);
        for (QChar b : alphabet) {
            words << QString(a) + b;
            for (QChar c : alphabet)
                words << QString(a) + b + c;
        }
    }
    return words;
}

} // namespace

TEST(Inflection, pluralizeFollowsTheFixedRulesInOrder) {
    expectAll(inflection::pluralize, {
                                         {u"", u""},
                                         // irregular words keep only whether the input began with a capital
                                         {u"person", u"people"},
                                         {u"Person", u"People"},
                                         {u"PERSON", u"People"},
                                         {u"datum", u"data"},
                                         // the irregular table comes before the uncountable words
                                         {u"Fish", u"Fish"},
                                         {u"sheep", u"sheep"},
                                         {u"Equipment", u"Equipment"},
                                         {u"bus", u"buses"},
                                         {u"box", u"boxes"},
                                         {u"quiz", u"quizes"},
                                         {u"church", u"churches"},
                                         {u"city", u"cities"},
                                         {u"CITY", u"CITies"},
                                         {u"day", u"days"},
                                         {u"y", u"ies"},
                                         {u"leaf", u"leaves"},
                                         {u"knife", u"knives"},
                                         {u"chief", u"chieves"},
                                         {u"hero", u"heroes"},
                                         {u"photo", u"photoes"},
                                         {u"radio", u"radios"},
                                         {u"zoo", u"zoos"},
                                         {u"user", u"users"},
                                         // a word that is already plural is pluralized again
                                         {u"users", u"userses"},
                                         {u"people", u"peoples"},
                                     });
}

TEST(Inflection, singularizeFollowsTheFixedRulesInOrder) {
    expectAll(inflection::singularize, {
                                           {u"", u""},
                                           {u"people", u"person"},
                                           {u"People", u"Person"},
                                           {u"data", u"datum"},
                                           {u"media", u"medium"},
                                           {u"bases", u"basis"},
                                           {u"series", u"series"},
                                           {u"means", u"means"},
                                           {u"cities", u"city"},
                                           {u"ties", u"ty"},
                                           {u"wolves", u"wolf"},
                                           {u"halves", u"half"},
                                           {u"knives", u"knife"},
                                           {u"leaves", u"leafe"},
                                           {u"moves", u"mofe"},
                                           {u"classes", u"class"},
                                           {u"addresses", u"address"},
                                           {u"cases", u"cas"},
                                           {u"databases", u"databas"},
                                           {u"boxes", u"box"},
                                           {u"buzzes", u"buzz"},
                                           {u"dishes", u"dish"},
                                           {u"matches", u"match"},
                                           {u"heroes", u"hero"},
                                           {u"shoes", u"sho"},
                                           {u"cakes", u"cake"},
                                           {u"names", u"name"},
                                           {u"users", u"user"},
                                           {u"USERS", u"USER"},
                                           {u"status", u"statu"},
                                           {u"news", u"new"},
                                           {u"class", u"class"},
                                           {u"s", u"s"},
                                           {u"user", u"user"},
                                           {u"posts_tags", u"posts_tag"},
                                           {u"blog_posts", u"blog_post"},
                                       });
}

TEST(Inflection, camelizeSplitsAtNonWordCharactersAndCapitalizesEachPart) {
    expectAll(inflection::camelize, {
                                        {u"", u""},
                                        {u"user_profile", u"UserProfile"},
                                        {u"user-profile", u"UserProfile"},
                                        {u"UserProfile", u"Userprofile"},
                                        {u"__a__b", u"AB"},
                                        {u"___", u""},
                                        {u"oauth2token", u"Oauth2Token"},
                                        {u"posts_tag", u"PostsTag"},
                                        {u"Table5", u"Table5"},
                                        {u"Post", u"Post"},
                                    });
}

TEST(Inflection, camelizeLowerLowersTheFirstPartWhole) {
    expectAll(inflection::camelizeLower, {
                                             {u"", u""},
                                             {u"user_profile", u"userProfile"},
                                             {u"XML_parser", u"xmlParser"},
                                             {u"UserProfile", u"userprofile"},
                                             {u"PostsTag", u"poststag"},
                                             {u"___", u"___"},
                                             {u"post", u"post"},
                                             {u"post2", u"post2"},
                                         });
}

TEST(Inflection, capitalizedStartsWordsAfterNonLettersButNotAfterCaseIgnorables) {
    expectAll(inflection::capitalized, {
                                           {u"user_profile", u"User_Profile"},
                                           {u"oauth2token", u"Oauth2Token"},
                                           {u"UserProfile", u"Userprofile"},
                                           {u"don't", u"Don't"},
                                           {u"my_cache", u"My_Cache"},
                                           {u"a.b c", u"A.b C"},
                                       });
}

namespace {

// The rules as first written, with a lower-case copy of every word: the faster forms must give the
// same for every name.
namespace reference {

const std::pair<const char16_t*, const char16_t*> irregular[] = {
    {u"person", u"people"},     {u"man", u"men"},         {u"woman", u"women"},   {u"child", u"children"},
    {u"tooth", u"teeth"},       {u"foot", u"feet"},       {u"mouse", u"mice"},    {u"goose", u"geese"},
    {u"ox", u"oxen"},           {u"sheep", u"sheep"},     {u"deer", u"deer"},     {u"fish", u"fish"},
    {u"series", u"series"},     {u"species", u"species"}, {u"datum", u"data"},    {u"medium", u"media"},
    {u"analysis", u"analyses"}, {u"basis", u"bases"},     {u"crisis", u"crises"}, {u"thesis", u"theses"},
};
const char16_t* const uncountable[] = {u"equipment", u"information", u"rice",      u"money",
                                       u"species",   u"series",      u"fish",      u"sheep",
                                       u"deer",      u"aircraft",    u"offspring", u"means"};

bool isVowel(QChar c) {
    return QStringView(u"aeiouAEIOU").contains(c);
}

std::optional<QString> fixedForm(const QString& word, const QString& lower, bool toPlural) {
    for (const auto& [singular, plural] : irregular)
        if (lower == QStringView(toPlural ? singular : plural)) {
            const QString text = QString::fromUtf16(toPlural ? plural : singular);
            return word.front().isUpper() ? inflection::capitalized(text) : text;
        }
    for (const char16_t* w : uncountable)
        if (lower == QStringView(w))
            return word;
    return std::nullopt;
}

QString pluralize(const QString& word) {
    if (word.isEmpty())
        return word;
    const QString lower = word.toLower();
    if (std::optional<QString> fixed = fixedForm(word, lower, true))
        return *fixed;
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
    if (std::optional<QString> fixed = fixedForm(word, lower, false))
        return *fixed;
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
        if (last == u's' || last == u'x' || last == u'z' || lowerStem.endsWith(u"sh") ||
            lowerStem.endsWith(u"ch"))
            return stem;
        if (last == u'o' && stem.size() > 1 && !isVowel(stem.at(stem.size() - 2)))
            return stem;
        return word.chopped(1);
    }
    if (!lower.endsWith(u's') || n < 2 || lower.endsWith(u"ss"))
        return word;
    return word.chopped(1);
}

} // namespace reference

} // namespace

TEST(Inflection, singularAndPluralFormsMatchTheRulesAsFirstWrittenOnManyNames) {
    // Every word of up to three letters from an alphabet of the letters the rules look at, in both
    // cases, with and without letters whose lower case differs in length or lies beyond ASCII;
    // then the same endings after longer stems.
    const QString alphabet = u"aeiosvfhcxyzlrSEVIY\u00c9\u0130_"_s;
    QStringList words{u"people"_s, u"Person"_s, u"DATA"_s, u"Analyses"_s, u"Sheep"_s, u"MEANS"_s};
    words << wordsOfUpToThree(alphabet);
    for (const QString& stem : {u"table_12"_s, u"Wol"_s, u"kni"_s, u"hero"_s, u"ch\u00e2teau"_s, u"BUS"_s})
        for (const QString& ending :
             {u"s"_s, u"es"_s, u"ies"_s, u"ves"_s, u"ses"_s, u"shes"_s, u"oes"_s, u"ss"_s})
            words << stem + ending << (stem + ending).toUpper();
    for (const QString& word : words) {
        EXPECT_EQ(inflection::singularize(word), reference::singularize(word)) << word.toStdString();
        EXPECT_EQ(inflection::pluralize(word), reference::pluralize(word)) << word.toStdString();
    }
}

namespace {

namespace reference {

// The parts of a name: the runs of letters, digits and marks.
QStringList wordParts(const QString& text) {
    static const QRegularExpression separators(u"[^\\p{L}\\p{N}\\p{M}]+"_s);
    return text.split(separators, Qt::SkipEmptyParts);
}

QString camelize(const QString& text) {
    QString result;
    for (const QString& part : wordParts(text))
        result += inflection::capitalized(part);
    return result;
}

QString camelizeLower(const QString& text) {
    const QStringList parts = wordParts(text);
    if (parts.isEmpty())
        return text;
    QString result = parts.front().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i)
        result += inflection::capitalized(parts.at(i));
    return result;
}

} // namespace reference

} // namespace

TEST(Inflection, camelizedFormsMatchTheRulesAsFirstWrittenOnManyNames) {
    // Every name of up to three characters from an alphabet of letters of either case, digits,
    // separators and letters beyond ASCII; then longer names as schemas have them.
    const QString alphabet = u"aZs0_-.\u00e9\u00c9"_s;
    QStringList words{u"blog_posts"_s,  u"BlogPost"_s,    u"XML_parser"_s, u"table_12s"_s,
                      u"oauth2token"_s, u"v2_items"_s,    u"__a__b_"_s,    u"APIKeys"_s,
                      u"people"_s,      u"Admin_Users"_s, u"caf\u00e9s"_s, u"\U0001D4B3_rows"_s};
    words << wordsOfUpToThree(alphabet);
    for (const QString& word : words) {
        EXPECT_EQ(inflection::camelize(word), reference::camelize(word)) << word.toStdString();
        EXPECT_EQ(inflection::camelizeLower(word), reference::camelizeLower(word)) << word.toStdString();
        const QString singular = inflection::singularize(word);
        const inflection::CamelizedSingular both = inflection::camelizeSingular(word);
        EXPECT_EQ(both.upper, reference::camelize(singular)) << word.toStdString();
        EXPECT_EQ(both.lower, reference::camelizeLower(singular)) << word.toStdString();
        EXPECT_EQ(both.again, reference::camelize(both.upper)) << word.toStdString();
        EXPECT_EQ(both.lowerWord, reference::camelizeLower(word)) << word.toStdString();
        // A name camelized already is camelized again as any other.
        const QString once = inflection::camelize(word);
        EXPECT_EQ(inflection::camelize(once), reference::camelize(once)) << word.toStdString();
    }
}
