/*
 * Checks the small functions that turn deployment data into text, colours, symbols and openable
 * addresses, and the two list models behind the history and the live log. No fixture, screen or
 * server is involved: inputs go in directly and results are compared, mostly through tables of
 * cases that include malformed values. The models are also run under Qt's model tester, which is
 * attached before the first change so that it sees the signals of each one.
 */
#include "DeployViewSupport.h"

#include "deploy/views/DeployPresentation.h"
#include "deploy/views/DeploymentHistoryModel.h"
#include "deploy/views/HatchboxRows.h"
#include "deploy/views/LiveLogModel.h"
#include "platform/views/SymbolIcons.h"

#include <QAbstractItemModelTester>

using namespace velmora::deploy::views;
using ui::NamedColor;

TEST(DeployPresentation, DurationsReadInSecondsThenMinutesAndSeconds) {
    // Fractions are cut and minutes do not roll over into hours: 3725 seconds is 62 times 60 plus
    // 5, hence "62m 5s". Negative, infinite and NaN values read "0s"; they need their own check,
    // since converting a non-finite double to an integer is undefined in C++.
    const std::pair<double, const char*> cases[] = {{0, "0s"},
                                                    {59.9, "59s"},
                                                    {60, "1m 0s"},
                                                    {125, "2m 5s"},
                                                    {3725, "62m 5s"},
                                                    {-3, "0s"},
                                                    {std::numeric_limits<double>::infinity(), "0s"},
                                                    {std::nan(""), "0s"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(formatDuration(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(DeployPresentation, EnvironmentColoursFollowTheLowerCasedName) {
    // Case is ignored, but blanks are not trimmed: "production " with its trailing space matches
    // no known name and falls to gray.
    const std::pair<const char*, NamedColor> cases[] = {
        {"production", NamedColor::Red}, {"PROD", NamedColor::Red},        {"Staging", NamedColor::Orange},
        {"stage", NamedColor::Orange},   {"dev", NamedColor::Blue},        {"Development", NamedColor::Blue},
        {"qa", NamedColor::Gray},        {"production ", NamedColor::Gray}};
    for (const auto& [name, color] : cases)
        EXPECT_EQ(environmentColor(QString::fromUtf8(name)), color) << name;
    // A hyphen starts a new word as a space does, so "eu-west" becomes "Eu-West", and letters
    // after the first are lowered.
    EXPECT_EQ(capitalizedWords(line("stAGING eu-west")), line("Staging Eu-West"));
    EXPECT_EQ(capitalizedWords(line("PRODUCTION")), line("Production"));
}

TEST(DeployPresentation, ServersSplitAtCommasKeepTheirBlanksAndDropEmptyPieces) {
    const auto servers = [](QVariant value) { return serverList({{line("servers"), value}}); };
    // Pieces are not trimmed, so the second server keeps its leading blank. Whoever uses a name
    // from this list has to allow for that.
    EXPECT_EQ(servers(line("a.test, b.test")), (QStringList{line("a.test"), line(" b.test")}));
    EXPECT_EQ(servers(line(",a.test,,b.test,")), (QStringList{line("a.test"), line("b.test")}));
    EXPECT_TRUE(servers(line(",")).isEmpty());
    // The value must be a string; a list is not read as servers, even if it holds valid names. A
    // missing key gives the same empty result.
    EXPECT_TRUE(servers(QVariantList{line("a.test")}).isEmpty());
    EXPECT_TRUE(serverList({}).isEmpty());
}

TEST(DeployPresentation, OnlyHttpAndHttpsAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {{"https://shop.example.com", true},
                                                  {"http://203.0.113.5:3000/up", true},
                                                  {"HTTPS://shop.test", true},
                                                  {"javascript:alert(1)", false},
                                                  {"file:///etc/passwd", false},
                                                  {"ftp://shop.test", false},
                                                  {"shop.example.com", false},
                                                  {"", false},
                                                  {"https://", false},
                                                  {"http://exa mple.com", false}};
    for (const auto& [text, opens] : cases)
        EXPECT_EQ(browsableUrl(QString::fromUtf8(text)).has_value(), opens) << text;
}

TEST(DeployPresentation, EveryStatusHasItsSymbolColourAndWord) {
    // One property is sampled for each of the five statuses, not the full look of every one.
    EXPECT_EQ(statusLook(DeploymentStatus::Pending).word, line("Pending"));
    EXPECT_EQ(statusLook(DeploymentStatus::Running).symbol, line("arrow.clockwise"));
    EXPECT_EQ(statusLook(DeploymentStatus::Success).color, NamedColor::Green);
    EXPECT_EQ(statusLook(DeploymentStatus::Failed).symbol, line("xmark.circle.fill"));
    EXPECT_EQ(statusLook(DeploymentStatus::Cancelled).color, NamedColor::Gray);
    // Symbols are named by plain strings, so the compiler cannot notice one that the icon set
    // lacks. A symbol newly used by these views should be added here.
    for (const QString& symbol : {line("clock"),
                                  line("arrow.clockwise"),
                                  line("checkmark.circle.fill"),
                                  line("xmark.circle.fill"),
                                  line("stop.circle.fill"),
                                  line("server.rack"),
                                  line("cloud.fill"),
                                  line("terminal.fill"),
                                  line("gear"),
                                  line("app.badge"),
                                  line("exclamationmark.triangle"),
                                  line("exclamationmark.triangle.fill"),
                                  line("externaldrive.fill.badge.wifi"),
                                  line("shippingbox.fill"),
                                  line("tray"),
                                  line("target"),
                                  line("folder.badge.gearshape"),
                                  line("folder.badge.questionmark"),
                                  line("clock.arrow.circlepath"),
                                  line("globe"),
                                  line("key.fill"),
                                  line("chevron.right")})
        EXPECT_TRUE(SymbolIcons::contains(symbol)) << symbol.toStdString();
}

TEST(DeployPresentation, TheHatchboxRowDurationIsWholeSecondsOnly) {
    DeploymentRecord record = DeploymentRecord::make(
        test::kamalTarget(), GitCommit(line("abc1234"), line("m"), line("a"), {}), std::nullopt);
    // Without a completion time there is no duration, and the text is empty. That differs from the
    // "0s" further down, where the record did finish, in the same instant it started.
    EXPECT_TRUE(secondsText(record).isEmpty());
    record.completedAt = record.startedAt.addMSecs(59900);
    EXPECT_EQ(secondsText(record), line("59s"));
    // Stays at 125s, whereas formatDuration() would give "2m 5s" for the same span. The two
    // formats are not interchangeable.
    record.completedAt = record.startedAt.addSecs(125);
    EXPECT_EQ(secondsText(record), line("125s"));
    record.completedAt = record.startedAt;
    EXPECT_EQ(secondsText(record), line("0s"));
}

TEST(DeployPresentation, HistoryOfARepositoryMatchesItsPathExactly) {
    const GitCommit commit(line("abc1234"), line("m"), line("a"), {});
    // A nullopt path makes a record that belongs to no repository, not one with an empty path.
    const auto record = [&](std::optional<QString> path) {
        std::optional<GitRepository> repository;
        if (path)
            repository.emplace(*path, line("shop"), std::nullopt, line("main"), std::nullopt, true);
        return DeploymentRecord::make(test::kamalTarget(), commit, repository);
    };
    // Four records, of which the first and last match. The second has no repository, and the third
    // differs in the case of one letter, which makes it another path.
    const QList<DeploymentRecord> history{record(line("/p/shop")), record(std::nullopt),
                                          record(line("/p/Shop")), record(line("/p/shop"))};
    const GitRepository shop(line("/p/shop"), line("shop"), std::nullopt, line("main"), std::nullopt, true);
    const auto kept = filteredHistory(history, shop);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].id, history[0].id);
    EXPECT_EQ(kept[1].id, history[3].id);
    // No repository means no filter, so even the record without one is kept.
    EXPECT_EQ(filteredHistory(history, std::nullopt).size(), 4);

    DeploymentHistoryModel model;
    // In Fatal mode the tester aborts as soon as the model's signals and row counts disagree, so
    // the calls below check more than the counts that are compared.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRecords(kept);
    EXPECT_EQ(model.rowCount(), 2);
    model.setRecords({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(DeployPresentation, TheLiveLogKeepsTheNewestLinesWithinItsBound) {
    LiveLogModel model(5);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.appendLines({line("1"), line("2"), line("3")});
    // Three lines plus four make seven, two over the bound of five, so "1" and "2" are dropped
    // from the front.
    model.appendLines({line("4"), line("5"), line("6"), line("7")});
    EXPECT_EQ(model.lines(), (QStringList{line("3"), line("4"), line("5"), line("6"), line("7")}));
    // Six lines in one batch exceed the bound by themselves. None of the old lines may remain, and
    // the batch loses its own first line, "a".
    model.appendLines({line("a"), line("b"), line("c"), line("d"), line("e"), line("f")});
    EXPECT_EQ(model.lines(), (QStringList{line("b"), line("c"), line("d"), line("e"), line("f")}));
    // Replaces the contents where appendLines() would add to them, leaving a single row.
    model.setLines({line("x")});
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0).data().toString(), line("x"));
}
