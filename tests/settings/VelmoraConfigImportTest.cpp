/*
 * Exercises the way from a velmora.yml to a stored ProjectSite, using a ModelStore opened in a
 * temporary home. importProject reads a folder's file and answers later through a callback, so
 * those tests have to wait; createSite takes a ready VelmoraConfig and returns its outcome at
 * once. Both end in the same store, whose context the tests query for the sites and runtime
 * environments made or left out. Hatchbox identifiers go to the defaults instead, under a key
 * derived from the site.
 */
#include "SettingsTestSupport.h"
#include "models/ModelContext.h"
#include "models/ModelStore.h"
#include "settings/SiteRegistry.h"
#include "settings/VelmoraConfigManager.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::SettingsFixture;

namespace {
// Declaration order matters: the registry takes the store's context and the manager takes the
// registry, so each is built after what it refers to and destroyed before it.
struct ImportFixture : SettingsFixture {
    std::unique_ptr<ModelStore> store = ModelStore::open(home.file(QStringLiteral("velmora.store")), home.secureStore(), home.ports()).value();
    StoreSiteRegistry registry{store->mainContext()};
    VelmoraConfigManager manager{registry, *settings, *defaults};

    // Turns the callback into a return value by waiting for it. The callback writes to a local by
    // reference, so the wait has to come before the return.
    VelmoraConfigManager::Outcome importFolder(const QString& folder) {
        std::optional<VelmoraConfigManager::Outcome> outcome;
        manager.importProject(folder, [&](const VelmoraConfigManager::Outcome& o) { outcome = o; });
        EXPECT_TRUE(velmora::test::waitUntil([&] { return outcome.has_value(); }));
        return *outcome;
    }
    // Inserts a site straight into the context, past the manager's checks, so a test can set up a
    // domain for later imports to collide with.
    ProjectSite* existingSite(const QString& domain, const QStringList& aliases = {}) {
        auto* site = new ProjectSite(QStringLiteral("Existing"), home.path(), domain);
        site->setAliases(aliases);
        store->mainContext().insert(site);
        return site;
    }
};

// Leaves the integrations empty, so createSite is judged on name, domain and Ruby version alone.
VelmoraConfig config(const QString& name, const QString& domain, const QString& ruby) {
    return VelmoraConfig{name, domain, ruby, std::nullopt};
}
} // namespace

// A manager that goes while the file is read creates nothing and answers nobody.
TEST(VelmoraConfigImportTest, AManagerDestroyedWhileItReadsTheFileCreatesNothing) {
    ImportFixture f;
    const QString folder = velmora::test::fixturePath(QStringLiteral("settings/shop"));
    bool answered = false;
    {
        // A second manager on the fixture's registry: it can end with this block while the store
        // stays open for the checks below.
        VelmoraConfigManager manager{f.registry, *f.settings, *f.defaults};
        manager.importProject(folder, [&](const VelmoraConfigManager::Outcome&) { answered = true; });
    }
    // Gives an answer that is still queued its chance to arrive; without this the checks could
    // pass merely because nothing had run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(f.store->mainContext().fetch<ProjectSite>().isEmpty());
}

TEST(VelmoraConfigImportTest, CreatesASiteFromAFixtureProject) {
    ImportFixture f;
    const QString project = velmora::test::fixturePath(QStringLiteral("settings/shop"));
    const auto outcome = f.importFolder(project);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message.toStdString();
    ProjectSite* site = outcome.value();
    EXPECT_EQ(site->name(), QStringLiteral("Shop"));
    EXPECT_EQ(site->domain(), QStringLiteral("shop.test"));
    EXPECT_EQ(site->projectPath(), QFileInfo(project).absoluteFilePath());
    EXPECT_FALSE(site->autoStart());
    // This home has no Ruby 3.3.1, so the import creates an environment that is Pending rather
    // than refusing the site.
    ASSERT_NE(site->rubyRuntime(), nullptr);
    EXPECT_EQ(site->rubyRuntime()->name(), QStringLiteral("Ruby 3.3.1"));
    EXPECT_EQ(site->rubyRuntime()->installationStatus(), InstallationStatus::Pending);
    EXPECT_EQ(f.store->mainContext().fetch<RuntimeEnvironment>().size(), 1);
    // The import has already saved its work, which is what the reopening at the end relies on.
    EXPECT_FALSE(f.store->mainContext().hasChanges());
    const QJsonObject record =
        QJsonDocument::fromJson(f.defaults->string(VelmoraConfigManager::integrationsKey(*site))->toUtf8())
            .object();
    EXPECT_EQ(record.value(QStringLiteral("hatchbox")).toObject().value(QStringLiteral("app_id")).toInt(),
              34);
    // The key carries the site's id in upper case without braces, so two sites keep separate
    // records.
    EXPECT_TRUE(VelmoraConfigManager::integrationsKey(*site).contains(
        site->id().toString(QUuid::WithoutBraces).toUpper()));

    // Reopened, the site and its environment are there.
    f.store.reset();
    // From here on the site and the registry must not be used: both were tied to the store just
    // released.
    auto reopened = ModelStore::open(f.home.file(QStringLiteral("velmora.store")), f.home.secureStore(), f.home.ports());
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(reopened.value()->mainContext().fetch<ProjectSite>().size(), 1);
}

TEST(VelmoraConfigImportTest, AnInstalledVersionIsMarkedInstalled) {
    ImportFixture f;
    // An empty file is enough: the version counts as installed once versions/ruby/3.2.2/bin/ruby
    // exists in the home.
    velmora::test::writeFile(f.home.file(QStringLiteral(".velmora/versions/ruby/3.2.2/bin/ruby")), "");
    const auto outcome = f.manager.createSite(
        config(QStringLiteral("A"), QStringLiteral("a.test"), QStringLiteral("3.2.2")), f.home.path());
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value()->rubyRuntime()->installationStatus(), InstallationStatus::Installed);
}

TEST(VelmoraConfigImportTest, ValidationRulesAndMessages) {
    ImportFixture f;
    // Stored as "Taken.test" but tried below as "taken.TEST": conflicts ignore case and cover
    // aliases too, while the message repeats the domain as it was entered.
    f.existingSite(QStringLiteral("Taken.test"), {QStringLiteral("alias.test")});
    const struct {
        const char *name, *domain, *ruby, *message;
    } cases[] = {
        {"", "bad", "3.3.0", "Missing required field: name"},
        {"a", "", "3.3.0", "Missing required field: domain"},
        {"a", "a.test", "", "Missing required field: ruby"},
        {"a", "shop", "3.3.0", "Invalid domain: shop"},
        {"a", ".shop.test", "3.3.0", "Invalid domain: .shop.test"},
        {"a", "shop.test.", "3.3.0", "Invalid domain: shop.test."},
        {"a", "my_shop.test", "3.3.0", "Invalid domain: my_shop.test"},
        {"a", "api.localhost", "3.3.0", "Invalid domain: api.localhost"},
        {"a", "*.shop.test", "3.3.0", "Invalid domain: *.shop.test"},
        {"a", "taken.TEST", "3.3.0", "Domain conflict: taken.TEST is already in use"},
        {"a", "Alias.test", "3.3.0", "Domain conflict: Alias.test is already in use"},
        {"a", "a.test", "3.3", "Invalid Ruby version: 3.3"},
        {"a", "a.test", "3.3.0.1", "Invalid Ruby version: 3.3.0.1"},
        {"a", "a.test", "v3.3.0", "Invalid Ruby version: v3.3.0"},
        {"a", "a.test", "3.4.0-preview1", "Invalid Ruby version: 3.4.0-preview1"},
    };
    for (const auto& c : cases) {
        const auto outcome = f.manager.createSite(
            config(QString::fromUtf8(c.name), QString::fromUtf8(c.domain), QString::fromUtf8(c.ruby)),
            f.home.path());
        ASSERT_FALSE(outcome.ok()) << c.message;
        EXPECT_EQ(outcome.error().message, QString::fromUtf8(c.message));
    }
    // Nothing was left behind by the refused imports.
    EXPECT_EQ(f.store->mainContext().fetch<ProjectSite>().size(), 1);
    // A refusal has to come before the Ruby environment is created, or rejected configurations
    // would leave environments without a site.
    EXPECT_TRUE(f.store->mainContext().fetch<RuntimeEnvironment>().isEmpty());
    // The accepting counterpart: a domain of three labels and version parts of two digits pass the
    // same rules.
    EXPECT_TRUE(
        f.manager
            .createSite(config(QStringLiteral("b"), QStringLiteral("a.b.c"), QStringLiteral("10.20.30")),
                        f.home.path())
            .ok());
}

TEST(VelmoraConfigImportTest, FolderWithoutConfigurationAndUnreadableFiles) {
    ImportFixture f;
    const auto none = f.importFolder(f.home.path());
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().kind, ConfigImportError::Kind::ConfigFileNotFound);
    EXPECT_EQ(none.error().message, QStringLiteral("No velmora.yml file found in the selected directory"));

    velmora::test::writeFile(
        f.home.file(QStringLiteral("p/velmora.yml")),
        "name: a\ndomain: a.test\nruby: 3.3.0\nintegrations:\n  hatchbox:\n    account_id: 1\n");
    // The parser's missing app_id surfaces here as ReadFailed, a different kind from a folder that
    // has no file at all.
    const auto noAppId = f.importFolder(f.home.file(QStringLiteral("p")));
    ASSERT_FALSE(noAppId.ok());
    EXPECT_EQ(noAppId.error().kind, ConfigImportError::Kind::ReadFailed);
    EXPECT_TRUE(f.store->mainContext().fetch<ProjectSite>().isEmpty());

    // integrations without hatchbox: the site is made and nothing is written.
    velmora::test::writeFile(f.home.file(QStringLiteral("q/velmora.yml")),
                             "name: q\ndomain: q.test\nruby: 3.3.0\nintegrations:\n  other:\n");
    const auto plain = f.importFolder(f.home.file(QStringLiteral("q")));
    ASSERT_TRUE(plain.ok());
    // The key is absent altogether, not present with an empty record.
    EXPECT_FALSE(f.defaults->contains(VelmoraConfigManager::integrationsKey(*plain.value())));
}
