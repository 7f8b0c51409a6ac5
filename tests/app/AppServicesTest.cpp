/*
 * Opens the application's services over a temporary home and checks what is created, what survives
 * a restart and what happens when the store cannot be opened. A scripted prompt answers the
 * question about a broken store and counts how often it was asked. The tests also run a site
 * without a Procfile and import a project, to show that the services are connected to each other.
 */
#include "app/AppServices.h"
#include "app/BuildInfo.h"
#include "app/update/UpdaterService.h"
#include "app/AppManagers.h"
#include "platform/MemorySecureStore.h"
#include "settings/VelmoraConfigManager.h"
#include "sites/lifecycle/SiteManager.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;

namespace {
// Answers the store prompt as told and remembers what it was shown.
struct ScriptedPrompt : StoreFailurePrompt {
    // Going on with the fallback is the default, so a test that wants to quit has to say so before
    // it calls create.
    StoreChoice answer = StoreChoice::UseFallback;
    int asked = 0;
    QString path;
    QString reason;
    StoreChoice storeUnavailable(const QString& p, const QString& r) override {
        ++asked;
        path = p;
        reason = r;
        return answer;
    }
};

// Builds fresh options for each call, because create takes them over by move together with the
// secure store they own.
AppServices::Options testOptions(test::TempHome& home) {
    AppServices::Options options(home.paths());
    // Secrets are kept in memory, so they are not shared between two sets of services opened over
    // the same home.
    options.secureStore = std::make_unique<MemorySecureStore>();
    options.runner = home.runnerOptions();
    // The command "true" succeeds without doing anything, so nothing is opened on the desktop.
    options.workspace.opener = QStringLiteral("true");
    return options;
}
} // namespace

TEST(AppServices, CreatesEveryServiceOverTheHomeFolderAndSeedsPorts) {
    test::TempHome home;
    ScriptedPrompt prompt;
    // Declared outside the block to carry the port from the first set of services to the second.
    int port = 0;
    {
        AppServices::Options options = testOptions(home);
        options.version = QStringLiteral("0.1.0");
        auto services = AppServices::create(std::move(options), prompt);
        ASSERT_TRUE(services.ok()) << services.error().message.toStdString();
        AppServices& s = *services.value();
        // Settings shows the version with the build number About shows, not the version twice.
        EXPECT_EQ(s.updater().currentVersion(), QStringLiteral("0.1.0"));
        EXPECT_EQ(s.updater().buildVersion(), buildNumber());
        EXPECT_EQ(s.store().path(), home.paths().storePath());
        EXPECT_EQ(s.userDefaults().filePath(), home.paths().settingsFile());
        EXPECT_TRUE(s.appState().isFirstLaunch());
        // The hosts file lies under the temporary system root, so the machine's own is not the one
        // addressed.
        EXPECT_EQ(s.privilegedRunner().paths().hostsFile, home.systemRoot() + QStringLiteral("/etc/hosts"));
        auto* site = new ProjectSite(QStringLiteral("S"), QStringLiteral("/s"));
        s.modelContext().insert(site);
        port = site->httpPort();
        // Saved before the block ends. The first services are then destroyed, and the second
        // create can learn of the site only from the store on disk.
        ASSERT_TRUE(s.modelContext().save().ok());
    }
    EXPECT_EQ(prompt.asked, 0);
    auto services = AppServices::create(testOptions(home), prompt);
    ASSERT_TRUE(services.ok());
    // The port was never allocated by this second set of services directly, so it must have been
    // taken over from the stored site.
    EXPECT_TRUE(services.value()->portManager().isAllocated(port));
    EXPECT_FALSE(services.value()->appState().isFirstLaunch());

    // Sites run through the application's process manager: a folder without a Procfile says so.
    std::optional<QString> error;
    ProjectSite* site = services.value()->modelContext().fetch<ProjectSite>().first();
    // The site's path "/s" has no Procfile, so the start is expected to fail; the callback may
    // come later, hence the wait.
    services.value()->siteRunner().start(*site, [&](const Result<void, QString>& r) { error = r.error(); });
    ASSERT_TRUE(test::waitUntil([&] { return error.has_value(); }));
    EXPECT_TRUE(error->startsWith(QStringLiteral("Procfile not found at path: "))) << error->toStdString();
}

// A store that cannot be opened is never replaced silently: the person is told the file and the
// reason, and chooses between quitting and the fallback store. The file stays as it was.
TEST(AppServices, AnUnopenableStoreAsksWhetherToQuitOrGoOnWithTheFallback) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    // 2048 bytes of "x" are not a valid SQLite file, so the store exists but cannot be opened.
    test::writeFile(path, QByteArray(2048, 'x'));

    ScriptedPrompt quit;
    quit.answer = StoreChoice::Quit;
    auto refused = AppServices::create(testOptions(home), quit);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, StoreOpenError::Kind::Quit);
    EXPECT_EQ(quit.asked, 1);
    EXPECT_EQ(quit.path, path);
    EXPECT_TRUE(quit.reason.contains(path)) << quit.reason.toStdString();
    // After a refusal no fallback store may be left behind.
    EXPECT_FALSE(QFileInfo::exists(home.paths().appDataFallback() + QStringLiteral("/velmora.store")));

    ScriptedPrompt goOn;
    // The second prompt keeps its default answer, so the same broken file now leads to a store in
    // the fallback folder.
    auto services = AppServices::create(testOptions(home), goOn);
    ASSERT_TRUE(services.ok());
    EXPECT_TRUE(services.value()->store().path().startsWith(home.paths().appDataFallback()));
    EXPECT_EQ(test::readFile(path), QByteArray(2048, 'x'));
}

TEST(AppServices, ReportsBothFailures) {
    test::TempHome home;
    const HomePaths paths = home.paths();
    test::writeFile(paths.storePath(), QByteArray(2048, 'x'));
    // A plain file takes the place of the fallback folder, so the second attempt fails as well.
    // The result is Failed, not Quit, and its message names both paths.
    test::writeFile(paths.appDataFallback(), "a file where the folder should be");
    ScriptedPrompt prompt;
    auto services = AppServices::create(testOptions(home), prompt);
    ASSERT_FALSE(services.ok());
    EXPECT_EQ(services.error().kind, StoreOpenError::Kind::Failed);
    EXPECT_TRUE(services.error().message.contains(paths.storePath()));
    EXPECT_TRUE(services.error().message.contains(paths.appDataFallback()));
}

// An imported project joins the site manager's list at once, so start-up and stop-all know it.
TEST(AppServices, AnImportedProjectJoinsTheSiteManagersList) {
    test::TempHome home;
    ScriptedPrompt prompt;
    auto services = AppServices::create(testOptions(home), prompt);
    ASSERT_TRUE(services.ok());
    AppManagers& managers = services.value()->managers();
    const QString folder = home.file(QStringLiteral("Projects/shop"));
    test::writeFile(folder + QStringLiteral("/velmora.yml"), "name: Shop\ndomain: shop.test\nruby: 3.4.4\n");

    std::optional<VelmoraConfigManager::Outcome> outcome;
    managers.configManager().importProject(folder,
                                           [&](const VelmoraConfigManager::Outcome& o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(outcome->ok()) << outcome->error().message.toStdString();
    ProjectSite* site = outcome->value();
    EXPECT_EQ(site->projectPath(), folder);
    const auto& listed = managers.siteManager().sites();
    // Compares pointers: the list must hold the very object that the import returned, not another
    // one with the same path.
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [site](const auto& s) { return s == site; }));
}
