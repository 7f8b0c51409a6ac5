/*
 * Exercises AppSettings over a settings file in a temporary home: what a fresh account reads, when
 * a change is signalled, how wrongly typed values are handled, what a reset writes and which port
 * ranges pass. Each test builds its own SettingsFixture, so no stored value carries over from one
 * test to the next. Values read after f.reopen() come from the file, because that call destroys
 * the settings objects and builds new ones over it.
 */
#include "SettingsTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::SettingsFixture;

TEST(AppSettingsTest, FreshAccountReadsDefaultsAndStoresNothing) {
    SettingsFixture f;
    // The size and the two end keys pin both the number of settings and their order, so adding or
    // moving a setting at either end must be matched here.
    const QStringList keys = AppSettings::keys();
    ASSERT_EQ(keys.size(), 92);
    EXPECT_EQ(keys.first(), QStringLiteral("autoStartSites"));
    EXPECT_EQ(keys.last(), QStringLiteral("compressBackups"));
    for (const QString& key : keys)
        EXPECT_FALSE(f.defaults->contains(key)) << key.toStdString();
    EXPECT_TRUE(f.app->autoStartSites());
    EXPECT_EQ(f.app->defaultRubyVersion(), QStringLiteral("3.3.0"));
    EXPECT_EQ(f.app->portRangeEnd(), 3999);
    EXPECT_EQ(f.app->watchedFileExtensions(), QStringLiteral("rb,erb,yml,yaml,js,css,scss"));
    EXPECT_EQ(f.app->trustedNetworks(), QStringLiteral("127.0.0.1,::1"));
    EXPECT_EQ(f.app->backupLocation(), QStringLiteral("~/Documents/Velmora/Backups"));
    EXPECT_EQ(f.app->property("caddyAdminPort").toInt(), 0);
}

TEST(AppSettingsTest, ValuesSurviveARestartAndSignalOnlyOnRealChange) {
    SettingsFixture f;
    // The second call passes the value already held, so the count stays at 1: a setter compares
    // before it signals.
    QSignalSpy spy(f.app.get(), &AppSettings::smtpServerPortChanged);
    f.app->setSmtpServerPort(2600);
    f.app->setSmtpServerPort(2600);
    EXPECT_EQ(spy.count(), 1);
    f.app->setTheme(QStringLiteral("dark"));
    f.app->setCompactMode(true);
    f.app->setSiteDiscoveryPaths(QStringLiteral("~/a, ~/b,~/c"));
    // The text is full of characters with a meaning in INI-style files, and it opens with the
    // marker QSettings uses for byte arrays. It must come back character for character.
    f.app->setRubyBuildOptions(QStringLiteral("@ByteArray(x) \"quoted\" ; # = \\"));
    QSignalSpy defaultSpy(f.app.get(), &AppSettings::autoStartSitesChanged);
    f.app->setAutoStartSites(true); // the default: stored, but nothing changed
    EXPECT_EQ(defaultSpy.count(), 0);
    EXPECT_TRUE(f.defaults->contains(QStringLiteral("autoStartSites")));

    f.reopen();
    EXPECT_EQ(f.app->smtpServerPort(), 2600);
    EXPECT_EQ(f.app->theme(), QStringLiteral("dark"));
    EXPECT_TRUE(f.app->compactMode());
    EXPECT_EQ(f.app->siteDiscoveryPaths(), QStringLiteral("~/a, ~/b,~/c"));
    EXPECT_EQ(f.app->rubyBuildOptions(), QStringLiteral("@ByteArray(x) \"quoted\" ; # = \\"));
}

TEST(AppSettingsTest, WrongTypedValuesReadAsDefaultAndStayUntilChanged) {
    SettingsFixture f;
    // Written through the raw store, because the typed setters could not produce such values.
    f.defaults->set(QStringLiteral("portRangeStart"), QStringLiteral("three thousand"));
    f.defaults->set(QStringLiteral("autoStartSites"), QStringLiteral("maybe"));
    f.defaults->set(QStringLiteral("theme"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    f.reopen();
    EXPECT_EQ(f.app->portRangeStart(), 3000);
    EXPECT_TRUE(f.app->autoStartSites());
    EXPECT_EQ(f.app->theme(), QStringLiteral("system"));
    // Falling back to 3000 is a matter of reading only; the stored text is not repaired.
    EXPECT_EQ(f.defaults->value(QStringLiteral("portRangeStart")).toString(),
              QStringLiteral("three thousand"));

    QSignalSpy spy(f.app.get(), &AppSettings::portRangeStartChanged);
    f.app->setPortRangeStart(3100);
    EXPECT_EQ(spy.count(), 1);
    f.reopen();
    EXPECT_EQ(f.app->portRangeStart(), 3100);
}

TEST(AppSettingsTest, ResetWritesOnlyTheResettableGroups) {
    SettingsFixture f;
    f.app->setCaddyAdminPort(2020);
    f.app->setBackupLocation(QStringLiteral("/backups"));
    f.app->setMaxLogEntries(5);
    f.app->setAccentColor(QStringLiteral("red"));
    f.app->resetToDefaults();
    // A fresh account reads 3.3.0 for this key, so a reset is not the same as removing the stored
    // values.
    EXPECT_EQ(f.app->defaultRubyVersion(), QStringLiteral("3.4.4"));
    EXPECT_EQ(f.app->caddyAdminPort(), 2020);
    EXPECT_EQ(f.app->backupLocation(), QStringLiteral("/backups"));
    EXPECT_EQ(f.app->maxLogEntries(), 1000);
    EXPECT_EQ(f.app->accentColor(), QStringLiteral("blue"));
    int written = 0;
    for (const QString& key : AppSettings::keys())
        written += f.defaults->contains(key) ? 1 : 0;
    EXPECT_EQ(written, 54 + 2); // the 54 reset settings, the admin port and the backup folder
    EXPECT_FALSE(f.defaults->contains(QStringLiteral("sslKeySize")));
}

TEST(AppSettingsTest, PortRangeCheck) {
    SettingsFixture f;
    // The start must be above 1024 and below the end, and the end at most 65535. The setters keep
    // out-of-range numbers as given: 65536 held back to 65535 would make the fourth case valid.
    const struct {
        int start, end;
        bool valid;
    } cases[] = {{1024, 3999, false},
                 {1025, 3999, true},
                 {3000, 3000, false},
                 {3000, 65536, false},
                 {3000, 65535, true}};
    for (const auto& c : cases) {
        f.app->setPortRangeStart(c.start);
        f.app->setPortRangeEnd(c.end);
        EXPECT_EQ(f.app->isValidPortRange(), c.valid) << c.start << "-" << c.end;
    }
}
