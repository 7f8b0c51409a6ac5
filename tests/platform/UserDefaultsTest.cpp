/*
 * Checks that settings survive in a file, and when they get there. Values are set through one
 * UserDefaults and read back through a second one on the same file, which shows what was really
 * saved and not just what the first object remembers. The first must therefore be synced or
 * destroyed before the second is made. Two shorter tests at the end cover the paths derived from a
 * home folder and the capture of log lines across threads. A temporary home keeps the settings
 * files of these tests apart from the user's own.
 */
#include "platform/UserDefaults.h"
#include "platform/HomePaths.h"
#include "platform/SystemLog.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;

TEST(UserDefaults, StoreLivesUnderTheTestHomeAndPersists) {
    test::TempHome home;
    // Held by pointer so that the test can choose the moment of destruction, which is what writes
    // the pending values.
    auto defaults = std::make_unique<UserDefaults>(home.paths().settingsFile());
    EXPECT_TRUE(defaults->filePath().startsWith(home.path()));
    EXPECT_FALSE(defaults->contains(QStringLiteral("alreadyLaunched")));
    // A missing key reads as false unless the caller passes a default, as the next line does.
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("alreadyLaunched")));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("missing"), true));

    defaults->set(QStringLiteral("alreadyLaunched"), true);
    defaults->set(QStringLiteral("DatabaseManager.QueryHistory"), QByteArray(R"([{"sql":"SELECT 1"}])"));
    defaults->set(QStringLiteral("simplified_updateChannel"), QStringLiteral("beta"));
    // No sync() was called: destruction alone has to bring the three values to the file before it
    // is read again.
    defaults.reset();

    UserDefaults reread(home.paths().settingsFile());
    EXPECT_TRUE(reread.boolValue(QStringLiteral("alreadyLaunched")));
    EXPECT_EQ(reread.data(QStringLiteral("DatabaseManager.QueryHistory")),
              QByteArray(R"([{"sql":"SELECT 1"}])"));
    EXPECT_EQ(reread.string(QStringLiteral("simplified_updateChannel")).value_or(QString()),
              QStringLiteral("beta"));
    reread.remove(QStringLiteral("alreadyLaunched"));
    EXPECT_FALSE(reread.contains(QStringLiteral("alreadyLaunched")));
}

TEST(UserDefaults, ABatchSavesWhatWasSetInItOnceTheLastBatchEnds) {
    test::TempHome home;
    const QString file = home.paths().settingsFile();
    // Reads the raw file, bypassing UserDefaults, since the object itself already shows changes
    // that are not saved yet. A file that cannot be opened reads as empty.
    const auto fileText = [&file] {
        QFile saved(file);
        return saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
    };
    UserDefaults defaults(file);
    defaults.set(QStringLiteral("kept"), 1);
    // Puts a known state on disk, kept=1, for the comparison inside the batch.
    ASSERT_TRUE(defaults.sync());
    {
        const UserDefaults::Batch outer(defaults);
        defaults.set(QStringLiteral("theme"), QStringLiteral("dark"));
        defaults.remove(QStringLiteral("kept"));
        {
            // Batches nest: the end of this inner one must not save, because the outer one is
            // still open.
            const UserDefaults::Batch inner(defaults);
            defaults.set({{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
        }
        // Seen here at once, not yet in the file.
        EXPECT_EQ(defaults.string(QStringLiteral("theme")).value_or(QString()), QStringLiteral("dark"));
        EXPECT_FALSE(defaults.contains(QStringLiteral("kept")));
        // The whole text is compared, so neither the new theme, the removal of "kept" nor the
        // inner batch's a and b may have reached the file.
        EXPECT_EQ(fileText(), "[General]\nkept=1\n");
    }
    // The outer batch has ended by now, so sync() may write, and the file is complete when it
    // returns.
    ASSERT_TRUE(defaults.sync());
    EXPECT_FALSE(fileText().contains("kept"));
    EXPECT_TRUE(fileText().contains("theme=dark"));
    const UserDefaults after(file);
    EXPECT_FALSE(after.contains(QStringLiteral("kept")));
    EXPECT_EQ(after.string(QStringLiteral("theme")).value_or(QString()), QStringLiteral("dark"));
    EXPECT_EQ(after.number(QStringLiteral("a")).value_or(0), 1);
    EXPECT_EQ(after.number(QStringLiteral("b")).value_or(0), 2);
}

TEST(UserDefaults, WritesAreCoalescedOnTheWorkerAndTheLatestValueWins) {
    test::TempHome home;
    const QString file = home.paths().settingsFile();
    auto defaults = std::make_unique<UserDefaults>(file);
    defaults->set(QStringLiteral("group/a"), 1);
    defaults->set(QStringLiteral("group/b"), 2);
    // The loop ends with i = 499, the one value that may remain, both in memory and in the file.
    for (int i = 0; i < 500; ++i)
        defaults->set(QStringLiteral("counter"), i);
    defaults->remove(QStringLiteral("group")); // the keys below it go too
    defaults->set(QStringLiteral("group/c"), 3); // set again after the removal: kept
    EXPECT_EQ(defaults->number(QStringLiteral("counter")).value_or(-1), 499); // seen at once
    EXPECT_FALSE(defaults->contains(QStringLiteral("group/a")));
    // The reader below opens the same file, so the writes must be finished first.
    EXPECT_TRUE(defaults->sync());
    {
        const UserDefaults reread(file);
        EXPECT_EQ(reread.number(QStringLiteral("counter")).value_or(-1), 499);
        EXPECT_FALSE(reread.contains(QStringLiteral("group/a")));
        EXPECT_FALSE(reread.contains(QStringLiteral("group/b")));
        EXPECT_EQ(reread.number(QStringLiteral("group/c")).value_or(-1), 3);
    }
    // What is set just before the object goes reaches the file: the destructor flushes.
    defaults->set(QStringLiteral("last"), QStringLiteral("words"));
    defaults.reset();
    // A fresh object reads the file, so the value cannot come from the memory of the destroyed
    // one.
    EXPECT_EQ(UserDefaults(file).string(QStringLiteral("last")).value_or(QString()), QStringLiteral("words"));
    // Components keep their own documents beside the application's data, or beside the file.
    EXPECT_EQ(UserDefaults(file, home.paths().dataDir()).dataFolder(), home.paths().dataDir());
    // With no folder given, the one that holds the settings file is used.
    EXPECT_EQ(UserDefaults(file).dataFolder(), QFileInfo(file).absolutePath());
}

TEST(HomePaths, DerivesEveryPathFromHomeAndExpandsTilde) {
    HomePaths paths(QStringLiteral("/home/me"));
    EXPECT_EQ(paths.storePath(), QStringLiteral("/home/me/.velmora/data/velmora.store"));
    EXPECT_EQ(paths.sslDir(), QStringLiteral("/home/me/.velmora/ssl"));
    EXPECT_EQ(paths.expandTilde(QStringLiteral("~/.velmora")), QStringLiteral("/home/me/.velmora"));
    EXPECT_EQ(paths.expandTilde(QStringLiteral("~")), QStringLiteral("/home/me"));
    // Only a tilde at the start stands for the home folder; one further along is an ordinary
    // character.
    EXPECT_EQ(paths.expandTilde(QStringLiteral("/opt/~x")), QStringLiteral("/opt/~x"));

    test::TempHome home;
    // current() has to follow the temporary home, so this is asked while that object is alive.
    EXPECT_EQ(HomePaths::current().home(), QFileInfo(home.path()).absoluteFilePath());
}

TEST(SystemLog, CaptureSeesLinesFromEveryThread) {
    LogCapture capture;
    SystemLog::log(QStringLiteral("✅ one"));
    // Joining before the lines are read makes sure the second line has arrived and fixes the
    // order: "one", then "two".
    std::thread([] { SystemLog::print(QStringLiteral("two")); }).join();
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("✅ one"), QStringLiteral("two")}));
    EXPECT_TRUE(capture.containsPart(QStringLiteral("one")));
}
