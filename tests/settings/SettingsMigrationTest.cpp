/*
 * Checks the move of settings from AppSettings to SimplifiedAppSettings: the values copied, the
 * lines printed, the version stored and the source of the theme before and after. The fixture
 * supplies both settings objects over one store, and the installed programs and existing folders
 * decide what validation reports. After reopen() the choice to migrate rests on what the file
 * holds.
 */
#include "SettingsTestSupport.h"
#include "platform/SystemLog.h"
#include "settings/SettingsMigrationManager.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::SettingsFixture;

namespace {
// The manager is built anew for each run from the fixture's current objects, since reopen()
// destroys the earlier ones.
QString runMigration(SettingsFixture& f) {
    SettingsMigrationManager manager(*f.defaults, *f.app, *f.settings);
    return test::printedLines([&] { manager.migrateIfNeeded(); });
}
} // namespace

TEST(SettingsMigrationTest, FirstLaunchMigratesAndPrintsEachStep) {
    SettingsFixture f;
    // Only a terminal is installed, so the editor becomes Custom and is then listed as
    // unavailable. Such issues do not stop the migration: the version is still stored.
    f.install(QStringLiteral("x-terminal-emulator"));
    f.settings->setTheme(QStringLiteral("dark")); // overwritten: the copy is unconditional
    const QString home = f.home.path();
    const QString out = runMigration(f);
    EXPECT_EQ(out, QStringLiteral("Starting settings migration from version 0 to 1\n"
                                  "Migrated appearance settings: theme=system, accentColor=blue\n"
                                  "Migrated path settings: velmora=~/.velmora, directories=[\"~/Velmora\"]\n"
                                  "Migrated behavior settings: launchAtLogin=false, autoUpdate=true\n"
                                  "Set defaults for new settings: editor=Custom, terminal=Terminal\n"
                                  "Migration validation issues found:\n"
                                  "  - Watched directory does not exist: ") +
                       home +
                       QStringLiteral("/Velmora\n"
                                      "  - Preferred code editor is not available: Custom\n"
                                      "Settings migration completed successfully\n"));
    EXPECT_EQ(f.settings->theme(), QStringLiteral("system"));
    EXPECT_EQ(f.defaults->value(QStringLiteral("settings_migration_version")).toInt(), 1);

    f.reopen();
    EXPECT_EQ(runMigration(f), QString()); // second launch: nothing
}

TEST(SettingsMigrationTest, CopiesOlderValuesAndRunsAgainWhenOnlyOneFlagIsSet) {
    SettingsFixture f;
    f.install(QStringLiteral("code"));
    f.install(QStringLiteral("x-terminal-emulator"));
    // Both folders and both programs exist, so that validation finds nothing to report.
    QDir().mkpath(f.home.file(QStringLiteral("a")));
    QDir().mkpath(f.home.file(QStringLiteral("b")));
    // Cut at the commas, the text gives ~/a, a blank piece and ~/b. The blank piece is dropped,
    // and no space or line break is left around the others.
    f.app->setSiteDiscoveryPaths(QStringLiteral("  ~/a , ,\n~/b  "));
    f.app->setLaunchAtLogin(true);
    f.app->setAccentColor(QStringLiteral("pink"));
    // This flag without the stored version does not count as migrated.
    f.defaults->set(QStringLiteral("settings_migration_completed"), true);
    const QString out = runMigration(f);
    EXPECT_TRUE(out.contains(QStringLiteral("directories=[\"~/a\", \"~/b\"]")));
    EXPECT_TRUE(out.contains(QStringLiteral("All migrated settings validated successfully\n")));
    EXPECT_EQ(f.settings->watchedSiteDirectories(),
              (QStringList{QStringLiteral("~/a"), QStringLiteral("~/b")}));
    EXPECT_TRUE(f.settings->launchAtLogin());
    EXPECT_EQ(f.settings->accentColor(), QStringLiteral("pink"));
    EXPECT_EQ(f.settings->preferredCodeEditor(), QStringLiteral("VS Code"));
}

TEST(SettingsMigrationTest, DiscoveryPathsOfOnlySeparatorsGiveTheDefaultSiteFolder) {
    // No folder name remains, so the result is the second argument alone and not an empty list.
    EXPECT_EQ(watchedFoldersFromDiscoveryPaths(QStringLiteral(" , ,, "), QStringLiteral("~/Sites")),
              QStringList{QStringLiteral("~/Sites")});
}

TEST(SettingsMigrationTest, ThemeComesFromTheOlderSettingsUntilMigrated) {
    SettingsFixture f;
    SettingsMigrationManager manager(*f.defaults, *f.app, *f.settings);
    f.app->setTheme(QStringLiteral("dark"));
    f.settings->setTheme(QStringLiteral("light"));
    EXPECT_EQ(manager.effectiveTheme(), QStringLiteral("dark"));
    test::printedLines([&] { manager.migrateIfNeeded(); });
    // Migration has just copied "dark" over "light". The two must differ again, or the last check
    // could not tell which one was read.
    f.settings->setTheme(QStringLiteral("light"));
    EXPECT_EQ(manager.effectiveTheme(), QStringLiteral("light"));
}
