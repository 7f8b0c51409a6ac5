/*
 * Pins down the JSON form of targets, records and whole histories, and the texts shown for kinds
 * and errors. Most tests build a value, write it to JSON, sometimes alter it there and read it
 * back, so writing, reading and refusing are checked against each other. Reading makes new ids, so
 * what comes back is compared by its other fields.
 */
#include "deploy/DeploymentRecords.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::deploy;

namespace {

DeploymentTarget target(QVariantMap configuration, QString type = QStringLiteral("hatchbox")) {
    return DeploymentTarget{QUuid::createUuid(), QStringLiteral("Hatchbox (Shop)"), DeploymentType{type},
                            std::move(configuration)};
}

GitCommit commit() {
    return GitCommit(QStringLiteral("0123456789abcdef0123456789abcdef01234567"), QStringLiteral("Fix checkout"),
                     QStringLiteral("Ada"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
}

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(DeploymentRecords, ConfigurationWritesTextEntriesOnlyAndNeverTheTokens) {
    // Two of the five entries are left: count is dropped without an error because it is no text,
    // and both tokens are held back by their keys although they are text. A target that is read
    // back therefore carries no tokens, and its id is not written either.
    const auto json = targetToJson(target({{QStringLiteral("app_id"), QStringLiteral("12")},
                                           {QStringLiteral("count"), 3},
                                           {QStringLiteral("account_id"), QStringLiteral("7")},
                                           {QStringLiteral("deploy_token"), QStringLiteral("dtok")},
                                           {QStringLiteral("bearer_token"), QStringLiteral("btok")}}));
    const QJsonObject configuration = json.value(QStringLiteral("configuration")).toObject();
    EXPECT_EQ(configuration.keys(), (QStringList{QStringLiteral("account_id"), QStringLiteral("app_id")}));
    EXPECT_FALSE(json.contains(QStringLiteral("id")));

    const auto back = targetFromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->configuration.size(), 2);
    EXPECT_EQ(back->configuration.value(QStringLiteral("app_id")).toString(), QStringLiteral("12"));
}

TEST(DeploymentRecords, EmptyConfigurationRoundTripsAndEveryReadGetsANewId) {
    const auto json = targetToJson(target({}));
    EXPECT_TRUE(json.value(QStringLiteral("configuration")).toObject().isEmpty());
    // This works only because the empty configuration is written as an object: a target without
    // that key is refused.
    const auto a = targetFromJson(json);
    const auto b = targetFromJson(json);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->configuration.isEmpty());
    EXPECT_NE(a->id, b->id);
}

TEST(DeploymentRecords, TargetsWithoutConfigurationOrWithNonTextValuesFailToRead) {
    // Reading is stricter than writing. A number is silently left out when a target is written,
    // but a number, a boolean or null found in the JSON fails the whole target, and each refusal
    // must come with an error text.
    for (const char* json : {R"({"name":"n","type":"kamal"})", R"({"name":"n","type":"kamal","configuration":{"a":1}})",
                             R"({"name":"n","type":"kamal","configuration":{"a":true}})",
                             R"({"name":"n","type":"kamal","configuration":{"a":null}})"}) {
        QString error;
        EXPECT_FALSE(targetFromJson(parse(json), &error)) << json;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(DeploymentRecords, RecordLeavesOutAbsentOptionalsAndReadsNullAsNone) {
    DeploymentRecord record = DeploymentRecord::make(target({}), commit(), std::nullopt);
    QJsonObject json = recordToJson(record);
    // Absent values leave no key behind, not even one holding null, although null is accepted when
    // reading, as shown further down.
    for (const char* key : {"repository", "completedAt", "result"})
        EXPECT_FALSE(json.contains(QString::fromLatin1(key))) << key;
    EXPECT_EQ(json.value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
    // The record's id is written, in upper case and without braces, but it is not taken over when
    // the record is read back.
    EXPECT_EQ(json.value(QStringLiteral("id")).toString(), record.id.toString(QUuid::WithoutBraces).toUpper());

    json.insert(QStringLiteral("repository"), QJsonValue::Null);
    const auto back = recordFromJson(json);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->repository);
    EXPECT_NE(back->id, record.id);
    EXPECT_EQ(back->commit.hash(), record.commit.hash());
    // Times are compared in milliseconds, so that much precision has to survive the trip through
    // JSON.
    EXPECT_EQ(back->startedAt.toMSecsSinceEpoch(), record.startedAt.toMSecsSinceEpoch());
}

TEST(DeploymentRecords, FinishedRecordRoundTripsItsResult) {
    DeploymentRecord record = DeploymentRecord::make(target({}), commit(), std::nullopt);
    record.status = DeploymentStatus::Failed;
    // JSON times count seconds from 978307200 in Unix time, so a moment ten seconds after it is
    // written as 10.0. Writing plain Unix seconds would shift every stored date.
    record.completedAt = QDateTime::fromSecsSinceEpoch(978307200 + 10, Qt::UTC);
    record.result = DeploymentResult{false, {QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("https://x"), 2.5,
                                     QStringLiteral("boom")};
    const QJsonObject json = recordToJson(record);
    EXPECT_DOUBLE_EQ(json.value(QStringLiteral("completedAt")).toDouble(), 10.0);
    const auto back = recordFromJson(json);
    ASSERT_TRUE(back && back->result);
    EXPECT_EQ(back->status, DeploymentStatus::Failed);
    EXPECT_EQ(back->result->logs, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(back->result->deploymentURL, QStringLiteral("https://x"));
    EXPECT_EQ(back->result->error, QStringLiteral("boom"));
    EXPECT_DOUBLE_EQ(back->result->duration, 2.5);
}

TEST(DeploymentRecords, StatusMustBeOneOfTheFive) {
    QJsonObject json = recordToJson(DeploymentRecord::make(target({}), commit(), std::nullopt));
    json.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
    ASSERT_TRUE(recordFromJson(json));
    EXPECT_EQ(recordFromJson(json)->status, DeploymentStatus::Cancelled);
    // The spelling with one l is refused. An unknown status has no fallback, so renaming one would
    // make stored histories unreadable.
    json.insert(QStringLiteral("status"), QStringLiteral("canceled"));
    EXPECT_FALSE(recordFromJson(json));
}

TEST(DeploymentRecords, PresentationOfKinds) {
    struct Case {
        const char* raw;
        const char* name;
        const char* icon;
        const char* color;
    };
    // Icon and colour need the exact raw text, so "Kamal" and "KAMAL" get the gray gear even
    // though they show the same name as "kamal". Names of unknown kinds are capitalised word by
    // word with the rest in lower case, and a space starts a new word while a hyphen does not: "my
    // cloud" gives "My Cloud", "fly-io" gives "Fly-io".
    for (const Case& c : {Case{"fly", "Fly", "gear", "gray"}, Case{"Kamal", "Kamal", "gear", "gray"},
                          Case{"kamal", "Kamal", "server.rack", "red"}, Case{"docker", "Docker Registry", "shippingbox.fill", "blue"},
                          Case{"digitalocean", "DigitalOcean", "cloud.fill", "blue"},
                          Case{"fly-io", "Fly-io", "gear", "gray"}, Case{"my cloud", "My Cloud", "gear", "gray"},
                          Case{"KAMAL", "Kamal", "gear", "gray"}, Case{"", "", "gear", "gray"}}) {
        const DeploymentType type{QString::fromUtf8(c.raw)};
        EXPECT_EQ(displayName(type), QString::fromUtf8(c.name)) << c.raw;
        EXPECT_EQ(iconName(type), QString::fromUtf8(c.icon)) << c.raw;
        EXPECT_EQ(colorName(type), QString::fromUtf8(c.color)) << c.raw;
    }
}

TEST(DeploymentRecords, ErrorMessages) {
    using Kind = DeploymentError::Kind;
    // The first text is the commit and the second the reason, so their order matters.
    EXPECT_EQ(DeploymentError::make(Kind::GitCheckoutFailed, QStringLiteral("abc"), QStringLiteral("bad")).description(),
              QStringLiteral("Failed to checkout commit abc: bad"));
    // Without a text the prefix stays, including its trailing space.
    EXPECT_EQ(DeploymentError::make(Kind::DeploymentFailed).description(), QStringLiteral("Deployment failed: "));
    EXPECT_EQ(DeploymentError::make(Kind::KamalCLINotInstalled).description(),
              QStringLiteral("Kamal CLI is not installed. Please install it with: gem install kamal"));
    EXPECT_EQ(DeploymentError::make(Kind::TimeoutError).description(), QStringLiteral("Deployment timed out"));
    EXPECT_EQ(DeploymentError::make(Kind::NetworkError, QStringLiteral("x")).description(), QStringLiteral("Network error: x"));
}

TEST(DeploymentRecords, HistoryFailsWholeWhenOneRecordFails) {
    QList<DeploymentRecord> records{DeploymentRecord::make(target({}), commit(), std::nullopt),
                                    DeploymentRecord::make(target({}), commit(), std::nullopt)};
    const QByteArray bytes = historyToJson(records);
    ASSERT_TRUE(historyFromJson(bytes));
    EXPECT_EQ(historyFromJson(bytes)->size(), 2);
    QByteArray broken = bytes;
    broken.replace("\"pending\"", "\"pendin\"");
    // One unreadable status fails the whole list, so callers never get a shortened history that
    // they might save over the full one.
    EXPECT_FALSE(historyFromJson(broken));
    EXPECT_FALSE(historyFromJson("not json"));
    // Valid JSON is not enough either: the top level has to be an array, and an empty object does
    // not count as an empty history.
    EXPECT_FALSE(historyFromJson("{}"));
}
