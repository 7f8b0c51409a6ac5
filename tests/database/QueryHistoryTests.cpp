/*
 * Tests how executed statements, saved queries and favourites are kept, and the texts and
 * templates that go with them. The history lives in a JSON file of its own, while saved queries
 * are stored under a key in the user defaults. Most service tests change one service and then
 * build another over the same defaults, which stands for a restart of the program. The history has
 * to be flushed, or its service destroyed, before a second service can be expected to read the
 * latest list.
 */
#include "database/QueryHistoryService.h"
#include "database/QueryTemplates.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velmora::database;

namespace {

// Gives each test its own temporary folder with a settings file and a data folder, so that nothing
// carries over from one test to the next or touches the user's real settings.
class QueryHistoryTest : public ::testing::Test {
protected:
    QString settingsFile() const { return dir.filePath(QStringLiteral("defaults.ini")); }
    QString historyFile() const { return dir.filePath(QStringLiteral("data/QueryHistory.json")); }
    // A missing file reads as empty bytes, which parse to an empty array. The size checks then
    // fail normally instead of the test breaking off here.
    QByteArray storedHistory() const {
        QFile file(historyFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces the whole file and creates its folder if needed. The assertion leaves only this
    // helper when it fails, not the calling test. The file is closed on return, so a service built
    // afterwards reads the complete content.
    void storeHistory(const QJsonArray& items) {
        QDir().mkpath(QFileInfo(historyFile()).path());
        QFile file(historyFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(items).toJson(QJsonDocument::Compact));
    }
    // Must be declared before defaults, whose initialiser takes its paths from this folder.
    // Members are destroyed in reverse, so the folder also outlives the defaults.
    QTemporaryDir dir;
    velmora::UserDefaults defaults{settingsFile(), dir.filePath(QStringLiteral("data"))};
};

} // namespace

TEST_F(QueryHistoryTest, KeepsTheLastHundredDistinctStatements) {
    QueryHistoryService service(defaults);
    // Runs 101 statements, 0 to 100, one more than the history holds. The newest stands at the
    // front and SELECT 0 has dropped off the end.
    for (int i = 0; i <= 100; ++i)
        service.addToHistory(QStringLiteral("SELECT %1").arg(i), QStringLiteral("db"), 0.01, 1, std::nullopt);
    ASSERT_EQ(service.queryHistory().size(), 100u);
    EXPECT_EQ(service.queryHistory().front().query, QStringLiteral("SELECT 100"));
    EXPECT_EQ(service.queryHistory().back().query, QStringLiteral("SELECT 1"));

    // Repeating a statement on the same database replaces its entry and moves it to the front with
    // the new count and error, so the size stays at 100.
    service.addToHistory(QStringLiteral("SELECT 50"), QStringLiteral("db"), 2.0, 7, QStringLiteral("boom"));
    EXPECT_EQ(service.queryHistory().size(), 100u);
    EXPECT_EQ(service.queryHistory().front().resultCount, 7);
    EXPECT_EQ(service.queryHistory().front().error, QStringLiteral("boom"));
    // The same text on another database is an entry of its own. It goes in front, the entry for db
    // moves to index 1, and the oldest one falls out to keep the size at 100.
    service.addToHistory(QStringLiteral("SELECT 50"), QStringLiteral("other"), 2.0, 7, std::nullopt);
    EXPECT_EQ(service.queryHistory().size(), 100u);
    EXPECT_EQ(service.queryHistory()[1].database, QStringLiteral("db"));

    // The first service is still alive, so the list must be flushed explicitly before another
    // service reads the file.
    ASSERT_TRUE(service.flushHistory());
    QueryHistoryService reloaded(defaults);
    EXPECT_EQ(reloaded.queryHistory(), service.queryHistory());
}

TEST_F(QueryHistoryTest, SavedQueriesAndFavouritesSurviveARestart) {
    QueryHistoryService service(defaults);
    service.saveQuery(QStringLiteral("SELECT 1"), QStringLiteral("one"), QString(), {QStringLiteral("t")});
    // Unlike the history, saved queries aren't merged by their text: the same SQL may be saved
    // twice under different names.
    service.saveQuery(QStringLiteral("SELECT 1"), QStringLiteral("one again"), QStringLiteral("d"), {});
    ASSERT_EQ(service.savedQueries().size(), 2u);
    // Taken as a copy, because the list it comes from is changed further down.
    const SavedQuery first = service.savedQueries()[0];
    EXPECT_EQ(first.formattedLastUsed(), QStringLiteral("Never"));
    service.addToFavorites(first);
    // Adding a favourite a second time has no effect.
    service.addToFavorites(first);
    EXPECT_EQ(service.favoriteQueries().size(), 1u);

    // The changed copy keeps the id of the original, and that is how the update finds the entry to
    // replace.
    SavedQuery renamed = first;
    renamed.name = QStringLiteral("renamed");
    renamed.lastUsed = QDateTime::currentDateTimeUtc();
    service.updateSavedQuery(renamed);
    EXPECT_EQ(service.savedQueries()[0].name, QStringLiteral("renamed"));
    EXPECT_EQ(service.favoriteQueries()[0].name, QStringLiteral("one")); // the copy stays as it was
    // A query that was never saved matches no entry, so the update is ignored and doesn't add it.
    SavedQuery stranger;
    service.updateSavedQuery(stranger);
    EXPECT_EQ(service.savedQueries().size(), 2u);

    QueryHistoryService reloaded(defaults);
    EXPECT_EQ(reloaded.savedQueries(), service.savedQueries());
    EXPECT_EQ(reloaded.favoriteQueries()[0].id, reloaded.savedQueries()[0].id);
    // The query passed in still has its old name, so the match is by id. Deleting it removes the
    // favourite too.
    reloaded.deleteSavedQuery(first);
    EXPECT_EQ(reloaded.savedQueries().size(), 1u);
    EXPECT_TRUE(reloaded.favoriteQueries().empty());
    // A further service shows that the deletion was stored and not just made in memory.
    QueryHistoryService again(defaults);
    EXPECT_EQ(again.savedQueries().size(), 1u);
    EXPECT_TRUE(again.favoriteQueries().empty());
}

TEST_F(QueryHistoryTest, StoredFormAndDamagedData) {
    QueryHistoryService service(defaults);
    service.addToHistory(QStringLiteral("SELECT 1"), QStringLiteral("db"), 0.5, 1, std::nullopt);
    ASSERT_TRUE(service.flushHistory());
    EXPECT_FALSE(defaults.contains(QueryHistoryKeys::history));
    const QJsonArray stored = QJsonDocument::fromJson(storedHistory()).array();
    ASSERT_EQ(stored.size(), 1);
    const QJsonObject item = stored[0].toObject();
    // A missing error leaves its key out altogether; it isn't written as null.
    EXPECT_FALSE(item.contains(QStringLiteral("error")));
    // The id is written in upper case and without braces: 32 hex digits and 4 hyphens make 36
    // characters.
    EXPECT_EQ(item.value(QStringLiteral("id")).toString(),
              item.value(QStringLiteral("id")).toString().toUpper());
    EXPECT_EQ(item.value(QStringLiteral("id")).toString().size(), 36);
    // Seconds since the start of 2001.
    const double now = double(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())
                                  .msecsTo(QDateTime::currentDateTimeUtc())) /
                       1000;
    // The five seconds of tolerance cover the time that passes between adding the entry and
    // computing now.
    EXPECT_NEAR(item.value(QStringLiteral("executedAt")).toDouble(), now, 5.0);

    // A key the reader doesn't know is ignored, and the record still loads.
    QJsonObject extra = item;
    extra.insert(QStringLiteral("future"), 1);
    storeHistory(QJsonArray{extra});
    EXPECT_EQ(QueryHistoryService(defaults).queryHistory().size(), 1u);

    // One record without a required field discards the whole list, including the good record
    // beside it.
    QJsonObject lacking = item;
    lacking.remove(QStringLiteral("database"));
    storeHistory(QJsonArray{item, lacking});
    // Bytes that aren't JSON give an empty list of saved queries; building the service still
    // succeeds.
    defaults.set(QueryHistoryKeys::savedQueries, QByteArray("not json"));
    QueryHistoryService damaged(defaults);
    EXPECT_TRUE(damaged.queryHistory().empty());
    EXPECT_TRUE(damaged.savedQueries().empty());
}

TEST_F(QueryHistoryTest, AHistoryKeptInTheUserDefaultsMovesToItsOwnFileOnce) {
    QueryHistoryItem old;
    old.query = QStringLiteral("SELECT 'old'");
    old.database = QStringLiteral("db");
    old.executedAt = QDateTime::currentDateTimeUtc();
    // Puts a history of one entry under the key in the user defaults, in the same JSON form as the
    // file.
    defaults.set(QueryHistoryKeys::history,
                 QJsonDocument(recordsToJson(std::vector<QueryHistoryItem>{old})).toJson(QJsonDocument::Compact));
    {
        // Building the service is enough to move the list: the key is gone and the file is written
        // before anything is added.
        QueryHistoryService service(defaults);
        ASSERT_EQ(service.queryHistory().size(), 1u);
        EXPECT_EQ(service.queryHistory()[0].query, old.query);
        EXPECT_FALSE(defaults.contains(QueryHistoryKeys::history));
        EXPECT_EQ(QJsonDocument::fromJson(storedHistory()).array().size(), 1);
        service.addToHistory(QStringLiteral("SELECT 'new'"), QStringLiteral("db"), 0.1, 1, std::nullopt);
        // A run writes the history's file only: the defaults' file is not rewritten for it.
        ASSERT_TRUE(defaults.sync());
        QFile settings(settingsFile());
        // The check also passes if the settings file doesn't exist, since then it holds no
        // statement either.
        EXPECT_FALSE(settings.open(QIODevice::ReadOnly) && settings.readAll().contains("SELECT"));
    } // the last list reaches the file when the service goes
    // Two entries, the moved one and the new one, without a call to flush.
    EXPECT_EQ(QJsonDocument::fromJson(storedHistory()).array().size(), 2);
    QueryHistoryService reloaded(defaults);
    ASSERT_EQ(reloaded.queryHistory().size(), 2u);
    EXPECT_EQ(reloaded.queryHistory()[0].query, QStringLiteral("SELECT 'new'"));
}

TEST(QueryHistoryRecords, DisplayTexts) {
    QueryHistoryItem item;
    // 12.3 ms is shown as whole milliseconds. From exactly one second on, the text changes to
    // seconds with two decimals.
    item.executionTime = 0.0123;
    EXPECT_EQ(item.formattedExecutionTime(), QStringLiteral("12 ms"));
    item.executionTime = 1.0;
    EXPECT_EQ(item.formattedExecutionTime(), QStringLiteral("1.00 s"));
    // Digit grouping follows the default locale, so it is fixed here. The setting holds for the
    // whole process and isn't put back afterwards.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    item.resultCount = 12345;
    EXPECT_EQ(item.formattedResultCount(), QStringLiteral("12,345"));

    // The same instant is used to set the times and to format them, so the ages are exactly 300
    // seconds and two days however slowly the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    SavedQuery saved;
    saved.lastUsed = now.addSecs(-300);
    EXPECT_EQ(saved.formattedLastUsed(now), QStringLiteral("5 min. ago"));
    saved.lastUsed = now.addDays(-2);
    EXPECT_EQ(saved.formattedLastUsed(now), QStringLiteral("2 days ago"));
}

TEST(QueryTemplates, TheFiveCommonTemplates) {
    const auto& templates = QueryTemplate::commonTemplates();
    ASSERT_EQ(templates.size(), 5u);
    // Comparing addresses shows that the same list is returned each time and isn't built anew.
    EXPECT_EQ(&templates, &QueryTemplate::commonTemplates());
    EXPECT_EQ(templates[2].name, QStringLiteral("Recent Records"));
    EXPECT_EQ(templates[2].query,
              QStringLiteral("SELECT * FROM {table_name} ORDER BY created_at DESC LIMIT {limit};"));
    ASSERT_EQ(templates[2].parameters.size(), 2u);
    // Defaults are kept as text, even for a number such as the row limit.
    EXPECT_EQ(templates[2].parameters[1].defaultValue, QStringLiteral("10"));
    EXPECT_FALSE(templates[2].parameters[1].required);
    EXPECT_EQ(templates[4].category, QueryCategory::Schema);
    EXPECT_EQ(templates[1].category, QueryCategory::Aggregate);
    // Every placeholder has its parameter.
    for (const QueryTemplate& t : templates)
        for (const QueryParameter& p : t.parameters)
            EXPECT_TRUE(t.query.contains(u'{' + p.name + u'}')) << t.name.toStdString();
    // The raw text must match in case as well: AGGREGATE is found, select is not.
    EXPECT_EQ(queryCategoryFromRaw(QStringLiteral("AGGREGATE")), QueryCategory::Aggregate);
    EXPECT_FALSE(queryCategoryFromRaw(QStringLiteral("select")));
}
