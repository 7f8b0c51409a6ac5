#include "sites/git/GitOutputParsing.h"
#include "sites/git/GitRecords.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace velmora::sites;

namespace {

QString line(std::initializer_list<const char*> fields) {
    QStringList parts;
    for (const char* f : fields)
        parts << QString::fromUtf8(f);
    return parts.join(kGitFieldSeparator);
}

QJsonObject json(const char* text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

TEST(GitRecords, EqualityTakesTheIdAndTheKeyFieldOnly) {
    const GitCommit a(QStringLiteral("abc1234567"), QStringLiteral("m"), QStringLiteral("x"), QDateTime());
    const GitCommit b(QStringLiteral("abc1234567"), QStringLiteral("m"), QStringLiteral("x"), QDateTime());
    const GitCommit copy = a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a, copy);
    EXPECT_EQ(QSet<GitCommit>({a, copy, b}).size(), 2);
    EXPECT_EQ(a.shortHash(), QStringLiteral("abc1234"));
    EXPECT_EQ(GitCommit(QStringLiteral("abcde"), {}, {}, {}).shortHash(), QStringLiteral("abcde"));
}

TEST(GitRecords, JsonRoundTripKeepsFieldsButNotTheId) {
    const GitCommit commit(QStringLiteral("f00d"), QStringLiteral("Fix | things"), QStringLiteral("Zoë"),
                           QDateTime::fromSecsSinceEpoch(978307200 + 60, Qt::UTC));
    const GitRepository repo(QStringLiteral("/p/shop"), QStringLiteral("shop"),
                             QStringLiteral("https://h/x.git"), QStringLiteral("main"), commit, true);
    const QJsonObject encoded = repo.toJson();
    EXPECT_EQ(encoded.value(QStringLiteral("lastCommit")).toObject().value(QStringLiteral("date")).toDouble(),
              60.0);
    EXPECT_EQ(encoded.value(QStringLiteral("id")).toString(),
              repo.id().toString(QUuid::WithoutBraces).toUpper());
    auto decoded = GitRepository::fromJson(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_NE(*decoded, repo);
    EXPECT_EQ(decoded->path(), repo.path());
    EXPECT_EQ(decoded->remoteURL(), repo.remoteURL());
    EXPECT_EQ(decoded->lastCommit()->message(), commit.message());
    EXPECT_EQ(decoded->lastCommit()->date(), commit.date());
    EXPECT_NE(decoded->lastCommit()->id(), commit.id());
}

TEST(GitRecords, AbsentOptionalsAreLeftOut) {
    const GitRepository repo(QStringLiteral("/p"), QStringLiteral("p"), std::nullopt, QString(), std::nullopt,
                             false);
    const QJsonObject o = repo.toJson();
    EXPECT_FALSE(o.contains(QStringLiteral("remoteURL")));
    EXPECT_FALSE(o.contains(QStringLiteral("lastCommit")));
    EXPECT_FALSE(GitBranch(QStringLiteral("dev"), false, std::nullopt, false)
                     .toJson()
                     .contains(QStringLiteral("lastCommit")));
}

TEST(GitRecords, DecodingRules) {
    struct Case {
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"path":"/p","name":"p","currentBranch":"main","isClean":true})", true},
        {R"({"path":"/p","name":"p","currentBranch":"main","isClean":true,"remoteURL":null})", true},
        {R"({"path":"/p","name":"p","currentBranch":"main"})", false},
        {R"({"path":"/p","name":"p","currentBranch":"main","isClean":"yes"})", false},
        {R"({"path":"/p","name":"p","currentBranch":"main","isClean":true,"remoteURL":3})", false},
        {R"({"path":"/p","name":"p","currentBranch":"main","isClean":true,"lastCommit":{"hash":"a"}})",
         false},
    };
    for (const Case& c : cases) {
        QString error;
        const auto repo = GitRepository::fromJson(json(c.json), &error);
        EXPECT_EQ(repo.has_value(), c.decodes) << c.json;
        EXPECT_EQ(error.isEmpty(), c.decodes) << c.json;
    }
    EXPECT_FALSE(GitRepository::fromJson(
                     json(R"({"path":"/p","name":"p","currentBranch":"m","isClean":true,"remoteURL":null})"))
                     ->remoteURL());
}

TEST(GitOutputParsing, CommitLines) {
    const auto full = parseCommitLine(line({"0123456789abcdef", "Fix a|b", "Zoë Ünal", "1700000000"}));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->hash(), QStringLiteral("0123456789abcdef"));
    EXPECT_EQ(full->shortHash(), QStringLiteral("0123456"));
    EXPECT_EQ(full->message(), QStringLiteral("Fix a|b"));
    EXPECT_EQ(full->author(), QStringLiteral("Zoë Ünal"));
    EXPECT_EQ(full->date().toSecsSinceEpoch(), 1700000000);
    EXPECT_FALSE(full->branch());

    EXPECT_FALSE(parseCommitLine(line({"a", "b", "c"})));
    EXPECT_FALSE(parseCommitLine(QString()));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // Times beyond what a date holds (git keeps them as written) read as no date, like text.
    for (const char* badTime : {"", " 17", "soon", "17000000000000000", "-17000000000000000", "1e300", "inf",
                                "nan"}) {
        const auto c = parseCommitLine(line({"abc", "s", "a", badTime}));
        ASSERT_TRUE(c) << badTime;
        EXPECT_TRUE(c->date().isValid()) << badTime;
        EXPECT_GE(c->date(), before) << badTime;
    }
    EXPECT_EQ(parseCommitLine(line({"a", "s", "x", "-86400"}))->date().toSecsSinceEpoch(), -86400);
    EXPECT_EQ(parseCommitLine(line({"a", "s", "x", "253402300799"}))->date().toSecsSinceEpoch(), 253402300799);
    EXPECT_EQ(parseCommitLog(line({"a", "s", "x", "1"}) + QStringLiteral("\n\n") + line({"b", "t", "y", "2"}))
                  .size(),
              2);
}

TEST(GitOutputParsing, BranchList) {
    const auto branches =
        parseBranchList(QStringLiteral("* main\n  dev\n  remotes/origin/HEAD -> origin/main\n"
                                       "  remotes/origin/main\n\n"));
    ASSERT_EQ(branches.size(), 3);
    EXPECT_EQ(branches[0].name(), QStringLiteral("main"));
    EXPECT_TRUE(branches[0].isCurrentBranch());
    EXPECT_FALSE(branches[0].isRemote());
    EXPECT_EQ(branches[1].name(), QStringLiteral("dev"));
    EXPECT_FALSE(branches[1].isCurrentBranch());
    EXPECT_EQ(branches[2].name(), QStringLiteral("main"));
    EXPECT_TRUE(branches[2].isRemote());
    EXPECT_EQ(parseBranchList(QStringLiteral("  remotes/origin/feature/login")).at(0).name(),
              QStringLiteral("feature/login"));
}

TEST(GitOutputParsing, StatusEntriesKeepSpacesAndRenames) {
    const QString out = QStringLiteral(" M my file.txt") + QChar(0) + QStringLiteral("R  new näme") +
                        QChar(0) + QStringLiteral("old name") + QChar(0) + QStringLiteral("?? -dash") +
                        QChar(0);
    const auto entries = parseStatus(out);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0],
              (GitStatusEntry{QLatin1Char(' '), QLatin1Char('M'), QStringLiteral("my file.txt"), {}, {}, {}}));
    EXPECT_EQ(entries[1].path, QStringLiteral("new näme"));
    EXPECT_EQ(entries[1].originalPath, QStringLiteral("old name"));
    EXPECT_TRUE(entries[1].isStaged());
    EXPECT_TRUE(entries[2].isUntracked());
    EXPECT_TRUE(parseStatus(QString()).isEmpty());
}
