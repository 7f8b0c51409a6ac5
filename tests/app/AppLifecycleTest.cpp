/*
 * Checks which services the application lifecycle calls at start-up and at termination, in which
 * order, and what it logs. One recorder stands in for all the services and writes each call to a
 * single list, so the order can be compared across them. The fixture switches the settings on or
 * off, builds a lifecycle over the recorder and reads the list and the captured log afterwards. A
 * separate test covers which stored key the theme is read from.
 */
#include "models/ModelStore.h"
#include "app/AppLifecycle.h"
#include "app/ShellSettings.h"
#include "ShellSettingsObjects.h"
#include "models/ModelContext.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QTimer>
#include <QDir>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Records every call the set-up and clean-up steps make, in order.
struct Recorder : SettingsMigration,
                  LoginItemService,
                  SiteDiscovery,
                  SiteLifecycle,
                  MailCapture,
                  UpdateScheduler,
                  CaddyService {
    // Shared by all the interfaces, so a test can compare the order of calls made to different
    // services. Plain getters and the binary path's setter leave no entry.
    QStringList calls;
    // Set by the tests only: startCaddy does not change it, so a recorded start leaves isRunning
    // as it was.
    bool caddyRunning = false;
    QString binaryPath;
    QString installDir;
    // Empty means that the installation succeeds; a text makes installCaddy fail with it.
    std::optional<QString> installError;

    void migrateIfNeeded() override { calls << QStringLiteral("migrate"); }
    void registerLoginItem() override { calls << QStringLiteral("registerLoginItem"); }
    void unregisterLoginItem() override { calls << QStringLiteral("unregisterLoginItem"); }
    void startDiscovery(ModelContext&) override { calls << QStringLiteral("startDiscovery"); }
    void startWatching(ModelContext&) override { calls << QStringLiteral("startWatching"); }
    void stopWatching() override { calls << QStringLiteral("stopWatching"); }
    void autoStartSites() override { calls << QStringLiteral("autoStartSites"); }
    void stopAllSites() override { calls << QStringLiteral("stopAllSites"); }
    void cleanupHostsFile() override { calls << QStringLiteral("cleanupHostsFile"); }
    void startMailCaptureServer() override { calls << QStringLiteral("startMail"); }
    void stop() override { calls << QStringLiteral("stopMail"); }
    void setAutomaticUpdateChecks(bool on) override {
        // The value is part of the entry, so switching the checks off is told apart from not
        // touching them.
        calls << QStringLiteral("automaticChecks=") + (on ? u"true" : u"false");
    }
    void checkForUpdatesInBackground() override { calls << QStringLiteral("backgroundCheck"); }
    bool isRunning() const override { return caddyRunning; }
    QString caddyBinaryPath() const override { return binaryPath; }
    void setCaddyBinaryPath(const QString& path) override { binaryPath = path; }
    QString caddyInstallDir() const override { return installDir; }
    void startCaddy(Completion completion) override {
        calls << QStringLiteral("startCaddy");
        // Completes inside the call, as installCaddy does, so tests can check the outcome as soon
        // as set-up returns.
        completion({});
    }
    void installCaddy(Completion completion) override {
        calls << QStringLiteral("installCaddy");
        // No file is written and no path is set, even on success. A test that needs a binary in
        // the install folder has to put it there.
        completion(installError ? Result<void, QString>::failure(*installError) : Result<void, QString>());
    }
};

class AppLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::move(ModelStore::open(home.file(QStringLiteral("store.sqlite")), home.secureStore(), home.ports())).value();
        recorder.installDir = home.file(QStringLiteral("bin"));
    }
    // Covers the six switches that these tests depend on. Two of the keys carry the simplified_
    // prefix and four do not, so they must be spelled as the settings store them.
    void setAll(bool on) {
        for (const char* key :
             {"simplified_launchAtLogin", "enableAutomaticSiteDiscovery", "autoStartSites", "autoStartCaddy",
              "enableEmailCapture", "simplified_updateVelmoraAutomatically"})
            settings.set(QString::fromLatin1(key), on);
    }
    AppLifecycle makeLifecycle() {
        // The same recorder fills all seven service slots. It is held by reference, as the
        // settings are, and so has to outlive the lifecycle.
        return AppLifecycle({recorder, recorder, recorder, recorder, recorder, recorder, recorder}, settings,
                            store->mainContext());
    }

    // The order of the members matters: the store, the defaults and the settings objects take
    // their paths from the home folder, and the settings reference points into the settings
    // objects.
    test::TempHome home;
    std::unique_ptr<ModelStore> store;
    UserDefaults defaults{home.file(QStringLiteral("settings.ini"))};
    test::ShellSettingsObjects settingsObjects{defaults, home.paths()};
    AppShellSettings& settings{settingsObjects.settings};
    Recorder recorder;
    LogCapture log;
};

} // namespace

TEST_F(AppLifecycleTest, WithEverythingOffOnlyTheMigrationLoginItemAndUpdaterAreTouched) {
    setAll(false);
    AppLifecycle lifecycle = makeLifecycle();
    // A short delay makes a background check that was scheduled by mistake show up within the test
    // instead of after it.
    lifecycle.setBackgroundCheckDelay(1);
    lifecycle.setupApp();
    // Started after set-up's own timers with the same delay, this one fires after any of them would.
    bool passed = false;
    QTimer::singleShot(1, [&passed] { passed = true; });
    ASSERT_TRUE(test::waitUntil([&passed] { return passed; }));
    // The exact list proves the absence of the other calls. With the login item off, set-up still
    // unregisters it, and it passes false to the updater instead of skipping it.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("migrate"), QStringLiteral("unregisterLoginItem"),
                                           QStringLiteral("automaticChecks=false")}));
    EXPECT_TRUE(log.containsPart(QStringLiteral("Setting up Velmora app...")));
    EXPECT_TRUE(log.containsPart(QStringLiteral("App setup completed")));
}

TEST_F(AppLifecycleTest, WithEverythingOnEachServiceStartsInOrderAndTheUpdateCheckFollows) {
    setAll(true);
    // Caddy counts as running already, so the lists below hold no startCaddy although its switch
    // is on.
    recorder.caddyRunning = true;
    AppLifecycle lifecycle = makeLifecycle();
    // Leaves time for discovery, which is also deferred, to run before the update check.
    lifecycle.setBackgroundCheckDelay(20);
    lifecycle.setupApp();
    // Discovery runs after set-up has returned.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("migrate"), QStringLiteral("registerLoginItem"),
                                           QStringLiteral("autoStartSites"), QStringLiteral("startMail"),
                                           QStringLiteral("automaticChecks=true")}));
    ASSERT_TRUE(test::waitUntil([&] { return recorder.calls.contains(QStringLiteral("backgroundCheck")); }));
    // Set-up itself made five calls, at positions 0 to 4, so the deferred discovery and watching
    // are at 5 and 6, ahead of the background check.
    EXPECT_EQ(recorder.calls.mid(5, 2),
              (QStringList{QStringLiteral("startDiscovery"), QStringLiteral("startWatching")}));
    EXPECT_TRUE(log.contains(QStringLiteral("Caddy is already running")));
    EXPECT_TRUE(log.contains(QStringLiteral("Caddy auto-started successfully")));
}

TEST_F(AppLifecycleTest, CaddyIsStartedFromTheInstallFolderOrInstalledFirst) {
    setAll(false);
    settings.set(QStringLiteral("autoStartCaddy"), true);
    {
        AppLifecycle lifecycle = makeLifecycle();
        lifecycle.setupApp();
    }
    EXPECT_TRUE(recorder.calls.contains(QStringLiteral("installCaddy")));
    // The recorder's installCaddy sets no path, so this value was set by the lifecycle: the
    // install folder joined with "caddy".
    EXPECT_EQ(recorder.binaryPath, QDir(recorder.installDir).filePath(QStringLiteral("caddy")));
    EXPECT_TRUE(log.contains(QStringLiteral("Caddy not found, installing automatically...")));
    EXPECT_TRUE(log.contains(QStringLiteral("Caddy installation completed, proceeding to start")));
    EXPECT_TRUE(log.contains(QStringLiteral("Caddy auto-started successfully")));

    // Cleared so that the installation of the first half cannot satisfy or spoil the checks of the
    // second.
    recorder.calls.clear();
    // The file only has to exist in the install folder. Its content is never run, since startCaddy
    // is merely recorded.
    test::writeFile(QDir(recorder.installDir).filePath(QStringLiteral("caddy")), "#!/bin/sh\n");
    // The lifecycle is a temporary that ends with this statement, which is enough because the
    // recorder completes its calls at once.
    makeLifecycle().setupApp();
    EXPECT_TRUE(recorder.calls.contains(QStringLiteral("startCaddy")));
    EXPECT_FALSE(recorder.calls.contains(QStringLiteral("installCaddy")));
}

TEST_F(AppLifecycleTest, AFailedCaddyInstallationIsLoggedTwice) {
    setAll(false);
    settings.set(QStringLiteral("autoStartCaddy"), true);
    recorder.installError = QStringLiteral("no network");
    makeLifecycle().setupApp();
    // The same reason is logged by the installation and again by the auto-start that asked for it,
    // and no start is attempted.
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to install Caddy: no network")));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to auto-start Caddy: no network")));
    EXPECT_FALSE(recorder.calls.contains(QStringLiteral("startCaddy")));
}

TEST_F(AppLifecycleTest, CleanUpStopsDiscoverySitesHostsAndMailButNotCaddy) {
    makeLifecycle().cleanupOnTermination();
    // Clean-up makes these calls even though set-up never ran on this lifecycle. The list has no
    // entry for Caddy.
    EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("stopWatching"), QStringLiteral("stopAllSites"),
                                           QStringLiteral("cleanupHostsFile"), QStringLiteral("stopMail")}));
}

TEST(ShellSettings, ThemeComesFromTheSimplifiedSettingsOnlyAfterTheMigration) {
    test::TempHome home;
    UserDefaults defaults(home.file(QStringLiteral("settings.ini")));
    test::ShellSettingsObjects objects(defaults, home.paths());
    AppShellSettings& settings = objects.settings;
    EXPECT_EQ(settings.effectiveTheme(), QStringLiteral("system"));
    defaults.set(QStringLiteral("theme"), QStringLiteral("dark"));
    // The two keys hold different themes, so the result shows which one was read.
    defaults.set(QStringLiteral("simplified_theme"), QStringLiteral("light"));
    // The completed flag alone is not enough: with no version stored the older "theme" key still
    // wins, and only version 1 below switches to "simplified_theme".
    defaults.set(QStringLiteral("settings_migration_completed"), true);
    EXPECT_EQ(settings.effectiveTheme(), QStringLiteral("dark")); // version 0: not migrated yet
    defaults.set(QStringLiteral("settings_migration_version"), 1);
    EXPECT_EQ(settings.effectiveTheme(), QStringLiteral("light"));
    EXPECT_EQ(settings.updateChannel(), QStringLiteral("stable"));
    EXPECT_TRUE(settings.updateFeedUrl().scheme() == u"https");
}
