/*
 * Checks the reader of velmora.yml at each of its levels: single values, lines turned into a JSON
 * object, text decoded into a VelmoraConfig, and files on disk. A value gets its type from its
 * spelling, before anything knows which field it belongs to. That is why a Ruby version of 3 fails
 * as a number while 3.3.1 passes as text. Failures come back as a ConfigReadError whose kind tells
 * unreadable files, bad encoding, missing keys and wrong types apart.
 */
#include "settings/VelmoraConfig.h"
#include "support/TempHome.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;

namespace {
// QJsonObject keeps its keys sorted, so expected texts must list them alphabetically, whatever
// their order in the YAML.
QString json(const QString& yaml) {
    return QString::fromUtf8(
        QJsonDocument(VelmoraConfigParser::yamlToJSON(yaml)).toJson(QJsonDocument::Compact));
}
// Shared by the text test and the file test; changing a value here means changing the expectations
// in ReadsACompleteFile.
const char* kComplete = "name: Shop\n"
                        "domain: shop.test\n"
                        "ruby: 3.3.1\n"
                        "integrations:\n"
                        "  hatchbox:\n"
                        "    account_id: 12\n"
                        "    app_id: 34\n";
} // namespace

TEST(VelmoraConfigTest, ReadsACompleteFile) {
    const auto config = VelmoraConfigParser::parseText(QString::fromUtf8(kComplete));
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config.value().name, QStringLiteral("Shop"));
    EXPECT_EQ(config.value().ruby, QStringLiteral("3.3.1"));
    ASSERT_TRUE(config.value().integrations && config.value().integrations->hatchbox);
    EXPECT_EQ(config.value().integrations->hatchbox->accountId, 12);
    EXPECT_EQ(config.value().integrations->hatchbox->appId, 34);
    // CR LF and CR-only endings read the same.
    for (const QString& end : {QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        // The replacement works on a fresh QString each time, so both endings start from the same
        // LF text.
        const auto other = VelmoraConfigParser::parseText(QString::fromUtf8(kComplete).replace(u'\n', end));
        ASSERT_TRUE(other.ok()) << other.error().message.toStdString();
        EXPECT_EQ(other.value(), config.value());
    }
}

TEST(VelmoraConfigTest, DecodingFailures) {
    // Quotes do not protect a number: '3' loses them first and is then converted, so it is refused
    // like a bare 3. In the same way False becomes a boolean and is no longer a valid name. An
    // integrations block is optional, but a hatchbox block inside it needs both identifiers.
    const struct {
        const char* text;
        ConfigReadError::Kind kind;
    } cases[] = {
        {"name: a\ndomain: a.test\n", ConfigReadError::Kind::MissingKey},
        {"name: a\ndomain: a.test\nruby: 3\n", ConfigReadError::Kind::WrongType},
        {"name: a\ndomain: a.test\nruby: '3'\n", ConfigReadError::Kind::WrongType},
        {"name: False\ndomain: a.test\nruby: 3.3.0\n", ConfigReadError::Kind::WrongType},
        {"name: a\ndomain: a.test\nruby: 3.3.0\nintegrations:\n  hatchbox:\n    account_id: 1\n",
         ConfigReadError::Kind::MissingKey},
        {"name: a\ndomain: a.test\nruby: 3.3.0\nintegrations:\n  hatchbox:\n    account_id: x\n    app_id: "
         "1\n",
         ConfigReadError::Kind::WrongType},
    };
    for (const auto& c : cases) {
        const auto result = VelmoraConfigParser::parseText(QString::fromUtf8(c.text));
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error().kind, c.kind) << c.text;
    }
    // Identifiers take the whole 64-bit range; beyond it, or with a fraction, they are refused.
    const auto hatchbox = [](const char* account) {
        return VelmoraConfigParser::parseText(
            QStringLiteral("name: a\ndomain: a.test\nruby: 3.3.0\nintegrations:\n  hatchbox:\n    account_id: %1\n"
                           "    app_id: 1\n")
                .arg(QString::fromUtf8(account)));
    };
    // Both ends of qint64 must come back exactly. A double could not hold 9223372036854775807, so
    // this also shows that the number stays an integer all the way.
    for (const auto& [text, value] : {std::pair{"9223372036854775807", std::numeric_limits<qint64>::max()},
                                      std::pair{"-9223372036854775808", std::numeric_limits<qint64>::min()},
                                      std::pair{"0", qint64(0)}}) {
        const auto result = hatchbox(text);
        ASSERT_TRUE(result.ok()) << text << ": " << result.error().message.toStdString();
        EXPECT_EQ(result.value().integrations->hatchbox->accountId, value) << text;
    }
    // The first value is one above the qint64 maximum; it must be refused, not wrapped around or
    // rounded.
    for (const char* text : {"9223372036854775808", "1.5", "1e30"}) {
        const auto result = hatchbox(text);
        ASSERT_FALSE(result.ok()) << text;
        EXPECT_EQ(result.error().kind, ConfigReadError::Kind::WrongType) << text;
    }
    const auto noIntegrations =
        VelmoraConfigParser::parseText(QStringLiteral("name: a\ndomain: a.test\nruby: 3.3.0\n"));
    ASSERT_TRUE(noIntegrations.ok());
    EXPECT_FALSE(noIntegrations.value().integrations.has_value());
}

TEST(VelmoraConfigTest, ConvertsValues) {
    EXPECT_EQ(VelmoraConfigParser::convertValue(QStringLiteral("42")), QVariant::fromValue<qint64>(42));
    EXPECT_EQ(VelmoraConfigParser::convertValue(QStringLiteral("-7")), QVariant::fromValue<qint64>(-7));
    // Quotes are stripped before the number test, so this gives the integer 42 and not the text.
    EXPECT_EQ(VelmoraConfigParser::convertValue(QStringLiteral("\"42\"")), QVariant::fromValue<qint64>(42));
    EXPECT_EQ(VelmoraConfigParser::convertValue(QStringLiteral("TRUE")), QVariant(true));
    EXPECT_EQ(VelmoraConfigParser::convertValue(QStringLiteral("\"it's\"")),
              QVariant(QStringLiteral("it's")));
    // Both layers of quotes go, first the double and then the single ones, while the apostrophe
    // inside "it's" above stays.
    EXPECT_EQ(VelmoraConfigParser::convertValue(QStringLiteral("\"'both'\"")),
              QVariant(QStringLiteral("both")));
    // Two dots keep this from being a number, which is what lets a full Ruby version reach its
    // field as text.
    EXPECT_EQ(VelmoraConfigParser::convertValue(QStringLiteral("3.3.0")), QVariant(QStringLiteral("3.3.0")));
    EXPECT_EQ(VelmoraConfigParser::convertValue(QStringLiteral("\"\"")), QVariant(QString()));
}

TEST(VelmoraConfigTest, LineRulesOfTheReader) {
    // Indents of zero, two and four spaces give the level; lines indented by 1, 3 or 6 are
    // dropped, and so is a nested line with no section open above it. A top-level scalar does not
    // close a section: after "a:", "b: 1" and "c: 2", the indented "d: 3" still lands in a. A
    // repeated section replaces the earlier one, so only y remains in h. A key without a value
    // opens an empty object, except at the deepest level, where it becomes an empty string.
    const struct {
        const char* yaml;
        const char* json;
    } cases[] = {
        {"name: a # remark\n", R"({"name":"a # remark"})"},
        {"\tname: tabbed\n", R"({"name":"tabbed"})"},
        {" one: 1\n   three: 3\n      six: 6\n", R"({})"},
        {"    four: 4\n  two: 2\n", R"({})"},
        {"url: http://x.test:80\n", R"({"url":"http://x.test:80"})"},
        {"a:\n  b: 1\nc: 2\n  d: 3\n", R"({"a":{"b":1,"d":3},"c":2})"},
        {"integrations:\n  hatchbox:\n    app_id: 1\nnext:\n",
         R"({"integrations":{"hatchbox":{"app_id":1}},"next":{}})"},
        {"s:\n  h:\n    x: 1\n  h:\n    y: 2\n", R"({"s":{"h":{"y":2}}})"},
        {"name: a\nname: b\n", R"({"name":"b"})"},
        {"s:\n  h:\n    empty:\n", R"({"s":{"h":{"empty":""}}})"},
        {"# comment\nno colon here\n", R"({})"},
    };
    // The YAML is printed on failure because the rows have no other name.
    for (const auto& c : cases)
        EXPECT_EQ(json(QString::fromUtf8(c.yaml)), QString::fromUtf8(c.json)) << c.yaml;
}

TEST(VelmoraConfigTest, FileErrors) {
    velmora::test::TempHome home;
    EXPECT_EQ(VelmoraConfigParser::parse(home.file(QStringLiteral("missing.yml"))).error().kind,
              ConfigReadError::Kind::FileUnreadable);
    // The bytes FF and FE cannot occur in UTF-8, so the file opens but its text cannot be decoded.
    velmora::test::writeFile(home.file(QStringLiteral("bad.yml")), "name: \xff\xfe\n");
    EXPECT_EQ(VelmoraConfigParser::parse(home.file(QStringLiteral("bad.yml"))).error().kind,
              ConfigReadError::Kind::NotUtf8);
    // The text that parseText accepts must also pass when it comes from disk.
    velmora::test::writeFile(home.file(QStringLiteral("velmora.yml")), kComplete);
    EXPECT_TRUE(VelmoraConfigParser::parse(home.file(QStringLiteral("velmora.yml"))).ok());
}
