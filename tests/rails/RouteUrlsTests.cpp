/*
 * Checks how a printed Rails route path is turned into a URL: its parameters are found, sample
 * values are offered, optional groups are filled or dropped, and scheme, host and path are put
 * together. Routes and values are literals, with the values held in a hash keyed by parameter
 * name. The later tests build on the first, as the list from routeParameters is what
 * allParametersFilled judges.
 */
#include "rails/RouteUrls.h"

#include <gtest/gtest.h>

using namespace velmora::rails;

namespace {
using Values = QHash<QString, QString>;
}

// Rails' rule: a colon or a star and ASCII word characters; anything else ends the name.
TEST(RouteUrls, ParametersAreFoundInOrderByRailsRule) {
    // A parameter inside parentheses is listed in all but not in required. In ":na%C3%AFve_slug"
    // the percent sign ends the name, leaving "na", and in ":a-:b" the dash separates two names.
    const struct {
        const char* path;
        QStringList all;
        QStringList required;
    } cases[] = {
        {"/u/:user_id/p/:id(.:format)",
         {QStringLiteral("user_id"), QStringLiteral("id"), QStringLiteral("format")},
         {QStringLiteral("user_id"), QStringLiteral("id")}},
        {"/files/*path", {QStringLiteral("path")}, {QStringLiteral("path")}},
        {"/caf%C3%A9/:na%C3%AFve_slug", {QStringLiteral("na")}, {QStringLiteral("na")}},
        {"/x/:a-:b", {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("a"), QStringLiteral("b")}},
        {"(/:locale)/articles(.:format)", {QStringLiteral("locale"), QStringLiteral("format")}, {}},
        {"/archive(/:year(/:month))", {QStringLiteral("year"), QStringLiteral("month")}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(routeParameters(QString::fromUtf8(c.path)), c.all) << c.path;
        EXPECT_EQ(requiredRouteParameters(QString::fromUtf8(c.path)), c.required) << c.path;
    }
}

TEST(RouteUrls, ExampleValuesMatchWholeNamesOnly) {
    // Case is ignored, so User_ID gets the same sample as user_id would.
    EXPECT_EQ(exampleValue(QStringLiteral("User_ID")), QStringLiteral("1"));
    EXPECT_EQ(exampleValue(QStringLiteral("format")), QStringLiteral("json"));
    EXPECT_EQ(exampleValue(QStringLiteral("token"))->size(), 12);
    // The name ends like user_id but is not a known name itself, so no sample is given.
    EXPECT_FALSE(exampleValue(QStringLiteral("author_id")));
}

TEST(RouteUrls, TheFormatAndFilledOptionalSegmentsAreKeptInnermostFirst) {
    const QString users = QStringLiteral("/users/:id(.:format)");
    const QString archive = QStringLiteral("/archive(/:year(/:month))(.:format)");
    // A filled group loses only its parentheses, an unfilled one goes entirely. The format json
    // gives /users/42.json, while html in any case is left off, so HTML gives /users/42.
    struct Case {
        QString path;
        Values values;
        QString filled;
    } cases[] = {
        {users, {{QStringLiteral("id"), QStringLiteral("42")}}, QStringLiteral("/users/42")},
        {users,
         {{QStringLiteral("id"), QStringLiteral("42")}, {QStringLiteral("format"), QStringLiteral("json")}},
         QStringLiteral("/users/42.json")},
        {users,
         {{QStringLiteral("id"), QStringLiteral("42")}, {QStringLiteral("format"), QStringLiteral("HTML")}},
         QStringLiteral("/users/42")},
        {archive, {}, QStringLiteral("/archive")},
        {archive, {{QStringLiteral("year"), QStringLiteral("2024")}}, QStringLiteral("/archive/2024")},
        {archive,
         {{QStringLiteral("year"), QStringLiteral("2024")}, {QStringLiteral("month"), QStringLiteral("5")}},
         QStringLiteral("/archive/2024/5")},
        // A month without a year cannot stand: the outer segment is dropped with it.
        {archive, {{QStringLiteral("month"), QStringLiteral("5")}}, QStringLiteral("/archive")},
        // A segment without parameters is dropped, as Rails' own URLs drop it.
        {QStringLiteral("/docs(/index)"), {}, QStringLiteral("/docs")},
        {QStringLiteral("(/:locale)/articles"), {}, QStringLiteral("/articles")},
        {QStringLiteral("(/:locale)/articles"), {{QStringLiteral("locale"), QStringLiteral("fr")}},
         QStringLiteral("/fr/articles")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillRoutePath(c.path, c.values, false), c.filled) << c.path.toStdString();
}

TEST(RouteUrls, ThePreviewShowsMissingValuesAndTheUrlIsBuiltFromItsParts) {
    const QString users = QStringLiteral("/users/:id(.:format)");
    // A missing required value shows as its name in braces, whereas the optional format group
    // simply disappears.
    EXPECT_EQ(previewUrl(users, {}, QStringLiteral("shop.test"), false),
              QStringLiteral("http://shop.test/users/{id}"));
    // A value of blanks alone counts as not filled.
    EXPECT_FALSE(allParametersFilled(routeParameters(users), {{QStringLiteral("id"), QStringLiteral("  ")}}));
    // The list passed here holds format, yet no value is needed for it.
    EXPECT_TRUE(allParametersFilled(routeParameters(QStringLiteral("/about(.:format)")), {}));

    // The value carries characters that would start a query, a fragment or a host part if they
    // were pasted into the URL as they are. The last argument, true, gives https.
    const QUrl url = routeUrl(users, {{QStringLiteral("id"), QStringLiteral("a b?x=1#f@evil.test")}},
                              QStringLiteral("shop.test"), true);
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QStringLiteral("shop.test"));
    // QUrl::path() decodes by default, so the value reads back exactly as typed, proving that all
    // of it landed in the path.
    EXPECT_EQ(url.path(), QStringLiteral("/users/a b?x=1#f@evil.test"));
    // The path is taken as printed, already encoded: nothing in it is encoded twice.
    EXPECT_EQ(routeUrl(QStringLiteral("/caf%C3%A9/:na%C3%AFve"), {{QStringLiteral("na"), QStringLiteral("é")}},
                       QStringLiteral("shop.test"), false)
                  .toString(QUrl::FullyEncoded),
              QStringLiteral("http://shop.test/caf%C3%A9/%C3%A9%C3%AFve"));
    // This looks at the first URL again: the "?x=1" in the id did not become a query.
    EXPECT_TRUE(url.query().isEmpty());
    // A space is not allowed in a host name, so the result is an invalid QUrl rather than one with
    // a repaired host.
    EXPECT_FALSE(routeUrl(users, {}, QStringLiteral("bad host"), false).isValid());
}
