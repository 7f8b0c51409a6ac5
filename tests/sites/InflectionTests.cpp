#include "sites/rails/Inflection.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace velmora;

namespace {

using Cases = std::vector<std::pair<const char16_t*, const char16_t*>>;

void expectAll(QString (*operation)(const QString&), const Cases& cases) {
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(operation(QString::fromUtf16(input)), QString::fromUtf16(expected))
            << "input: " << QString::fromUtf16(input).toStdString();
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
