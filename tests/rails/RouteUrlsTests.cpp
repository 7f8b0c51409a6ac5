#include "rails/RouteUrls.h"

#include <gtest/gtest.h>

using namespace velmora::rails;

namespace {
using Values = QHash<QString, QString>;
}

TEST(RouteUrls, ParametersAreFoundInOrderAndGlobsGiveNone) {
    EXPECT_EQ(routeParameters(QStringLiteral("/u/:user_id/p/:id(.:format)")),
              (QStringList{QStringLiteral("user_id"), QStringLiteral("id"), QStringLiteral("format")}));
    EXPECT_TRUE(routeParameters(QStringLiteral("/files/*path")).isEmpty());
}

TEST(RouteUrls, ExampleValuesMatchWholeNamesOnly) {
    EXPECT_EQ(exampleValue(QStringLiteral("User_ID")), QStringLiteral("1"));
    EXPECT_EQ(exampleValue(QStringLiteral("format")), QStringLiteral("json"));
    EXPECT_EQ(exampleValue(QStringLiteral("token"))->size(), 12);
    EXPECT_FALSE(exampleValue(QStringLiteral("author_id")));
}

TEST(RouteUrls, TheFormatAndFilledOptionalSegmentsAreKeptInnermostFirst) {
    const QString users = QStringLiteral("/users/:id(.:format)");
    const QString archive = QStringLiteral("/archive(/:year(/:month))(.:format)");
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
        {QStringLiteral("/docs(/index)"), {}, QStringLiteral("/docs/index")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillRoutePath(c.path, c.values, false), c.filled) << c.path.toStdString();
}

TEST(RouteUrls, ThePreviewShowsMissingValuesAndTheUrlIsBuiltFromItsParts) {
    const QString users = QStringLiteral("/users/:id(.:format)");
    EXPECT_EQ(previewUrl(users, {}, QStringLiteral("shop.test"), false),
              QStringLiteral("http://shop.test/users/{id}"));
    EXPECT_FALSE(allParametersFilled(routeParameters(users), {{QStringLiteral("id"), QStringLiteral("  ")}}));
    EXPECT_TRUE(allParametersFilled(routeParameters(QStringLiteral("/about(.:format)")), {}));

    const QUrl url = routeUrl(users, {{QStringLiteral("id"), QStringLiteral("a b?x=1#f@evil.test")}},
                              QStringLiteral("shop.test"), true);
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QStringLiteral("shop.test"));
    EXPECT_EQ(url.path(), QStringLiteral("/users/a b?x=1#f@evil.test"));
    EXPECT_TRUE(url.query().isEmpty());
    EXPECT_FALSE(routeUrl(users, {}, QStringLiteral("bad host"), false).isValid());
}
