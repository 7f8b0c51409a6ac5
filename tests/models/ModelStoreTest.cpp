#include "models/ModelContext.h"
#include "platform/HomePaths.h"
#include "platform/MemorySecureStore.h"
#include "platform/Sqlite.h"
#include "platform/SystemLog.h"
#include "process/PortManager.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velmora;

namespace {
std::unique_ptr<ModelStore> openStore(const QString& path = HomePaths::current().storePath()) {
    auto store = ModelStore::open(path);
    EXPECT_TRUE(store.ok()) << (store.ok() ? std::string() : store.error().message.toStdString());
    return store.ok() ? std::move(store).value() : nullptr;
}

void execRaw(const QString& path, const QString& sql) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.value().exec(sql).ok()) << sql.toStdString();
}
// The first column of the first row, read straight from the file.
QVariant storedValue(const QString& path, const char* sql) {
    auto db = SqliteDatabase::open(path);
    EXPECT_TRUE(db.ok());
    return db.ok() ? db.value().scalar(QString::fromUtf8(sql)).valueOr(QVariant()) : QVariant();
}
} // namespace

TEST(ModelStore, SavesAndReloadsEveryRecordWithItsRelationships) {
    test::TempHome home;
    QUuid siteId, rubyId, taskId, orgId;
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        auto* org = new Organization(QStringLiteral("Acme"), QStringLiteral("#007AFF"));
        auto* ruby = new RuntimeEnvironment(QStringLiteral("Ruby 3.3"), RuntimeType::Ruby,
                                            QStringLiteral("3.3.0"), QStringLiteral("/p/shop"));
        auto* node =
            new RuntimeEnvironment(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
        node->setConfiguration({{}, NodeConfiguration{PackageManager::Pnpm, {}, {}, {}}});
        ruby->setInstallationStartedAt(QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC));
        auto* site = new ProjectSite(QStringLiteral("Shop"), QStringLiteral("/p/shop"), std::nullopt,
                                     org->uuidString());
        site->addEnvironment(ruby);
        site->addEnvironment(node);
        site->addAlias(QStringLiteral("api.shop.test"));
        site->setHatchboxAppId(QStringLiteral("42"));
        site->setCustomCaddyConfig(QStringLiteral("{ header X-Test 1 }"));
        auto* task = new InstallationTask(ruby->id(), InstallationPhase::Compiling);
        task->setEnvironment(ruby);
        task->setSteps({{QUuid::createUuid(), InstallationPhase::Compiling, QStringLiteral("make"), 0.5,
                         QDateTime::fromMSecsSinceEpoch(1700000001000, Qt::UTC)}});
        ctx.insert(org);
        ctx.insert(site); // brings both environments along
        ctx.insert(task);
        EXPECT_EQ(ctx.fetch<RuntimeEnvironment>().size(), 2);
        EXPECT_TRUE(ctx.hasChanges());
        QSignalSpy saved(&ctx, &ModelContext::saved);
        ASSERT_TRUE(ctx.save().ok());
        EXPECT_EQ(saved.count(), 1);
        EXPECT_FALSE(ctx.hasChanges());
        siteId = site->id();
        rubyId = ruby->id();
        taskId = task->id();
        orgId = org->id();
    }
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    ProjectSite* site = ctx.site(siteId);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->domain(), QStringLiteral("shop.test"));
    EXPECT_EQ(site->aliases(), QStringList{QStringLiteral("api.shop.test")});
    EXPECT_EQ(site->organizationId(), ctx.organization(orgId)->uuidString());
    EXPECT_EQ(site->projectType(), ProjectType::Rails);
    EXPECT_EQ(site->hatchboxAppId(), QStringLiteral("42"));
    EXPECT_EQ(site->customCaddyConfig(), QStringLiteral("{ header X-Test 1 }"));
    ASSERT_EQ(site->environments().size(), 2);
    EXPECT_EQ(site->rubyRuntime()->id(), rubyId);
    EXPECT_EQ(site->nodeRuntime()->configuration().nodejs->packageManager, PackageManager::Pnpm);
    RuntimeEnvironment* ruby = ctx.environment(rubyId);
    EXPECT_EQ(ruby->projectPath(), QStringLiteral("/p/shop"));
    EXPECT_EQ(ruby->installationStartedAt(), QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC));
    EXPECT_EQ(ruby->sites(), QList<ProjectSite*>{site});
    ASSERT_EQ(ruby->installationTasks().size(), 1);
    InstallationTask* task = ctx.installationTask(taskId);
    EXPECT_EQ(task->environment(), ruby);
    EXPECT_EQ(task->steps().first().message, QStringLiteral("make"));
    // One object per row: fetching again hands back the same objects.
    EXPECT_EQ(ctx.fetch<ProjectSite>().first(), site);
}

TEST(ModelStore, DeleteRulesNullifySitesAndCascadeTasks) {
    test::TempHome home;
    QUuid siteId, otherSiteId;
    {
        auto store = openStore();
        ModelContext& ctx = store->mainContext();
        auto* ruby = new RuntimeEnvironment(QStringLiteral("R"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
        auto* node = new RuntimeEnvironment(QStringLiteral("N"), RuntimeType::NodeJs, QStringLiteral("20"));
        auto* site = new ProjectSite(QStringLiteral("A"), QStringLiteral("/a"));
        auto* other = new ProjectSite(QStringLiteral("B"), QStringLiteral("/b"));
        site->addEnvironment(ruby);
        site->addEnvironment(node);
        other->addEnvironment(ruby);
        auto* task = new InstallationTask(ruby->id(), InstallationPhase::Downloading);
        task->setEnvironment(ruby);
        ctx.insert(site);
        ctx.insert(other);
        ctx.insert(task);
        ASSERT_TRUE(ctx.save().ok());
        siteId = site->id();
        otherSiteId = other->id();

        ctx.remove(ruby);
        EXPECT_EQ(site->environments(), QList<RuntimeEnvironment*>{node});
        EXPECT_TRUE(other->environments().isEmpty());
        EXPECT_TRUE(ctx.fetch<InstallationTask>().isEmpty());
        ctx.remove(other);
        EXPECT_TRUE(node->sites().contains(site));
        ASSERT_TRUE(ctx.save().ok());
    }
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    EXPECT_EQ(ctx.fetch<RuntimeEnvironment>().size(), 1);
    EXPECT_TRUE(ctx.fetch<InstallationTask>().isEmpty());
    EXPECT_EQ(ctx.site(otherSiteId), nullptr);
    ASSERT_NE(ctx.site(siteId), nullptr);
    EXPECT_EQ(ctx.site(siteId)->environments().size(), 1);
    // Deleting a task leaves its environment alone; deleting an organization leaves its sites.
    auto* org = new Organization(QStringLiteral("O"), QStringLiteral("not a colour"));
    ctx.insert(org);
    const QString orgId = org->uuidString();
    ctx.site(siteId)->setOrganizationId(orgId.toLower());
    EXPECT_EQ(ctx.organizationOf(*ctx.site(siteId)), nullptr);
    ctx.site(siteId)->setOrganizationId(orgId);
    EXPECT_EQ(ctx.organizationOf(*ctx.site(siteId)), org);
    ASSERT_TRUE(ctx.save().ok());
    ctx.remove(org);
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_EQ(ctx.site(siteId)->organizationId(), orgId);
    EXPECT_EQ(ctx.organizationOf(*ctx.site(siteId)), nullptr);
    EXPECT_TRUE(ctx.fetch<Organization>().isEmpty());
}

TEST(ModelStore, FetchFiltersAndSorts) {
    test::TempHome home;
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    for (const char* name : {"ruby 3.10", "Ruby 3.9", "Ruby 2"}) {
        auto* e = new RuntimeEnvironment(QString::fromUtf8(name), RuntimeType::Ruby, QStringLiteral("x"));
        e->setIsActive(QString::fromUtf8(name) != QStringLiteral("Ruby 2"));
        ctx.insert(e);
    }
    const auto active = ctx.fetch(RuntimeEnvironment::activeEnvironmentsDescriptor());
    ASSERT_EQ(active.size(), 2);
    EXPECT_EQ(active[0]->name(), QStringLiteral("Ruby 3.9"));
    EXPECT_EQ(active[1]->name(), QStringLiteral("ruby 3.10"));
}

TEST(ModelStore, StartUpStopsSitesThatWereRunningAndSeedsTheirPorts) {
    test::TempHome home;
    int port = 0;
    {
        auto store = openStore();
        auto* running = new ProjectSite(QStringLiteral("Run"), QStringLiteral("/r"));
        auto* failed = new ProjectSite(QStringLiteral("Fail"), QStringLiteral("/f"));
        running->setStatus(SiteStatus::Running);
        failed->setStatus(SiteStatus::Error);
        port = running->httpPort();
        store->mainContext().insert(running);
        store->mainContext().insert(failed);
        ASSERT_TRUE(store->mainContext().save().ok());
        PortManager::shared().releasePort(running->httpPort());
        PortManager::shared().releasePort(failed->httpPort());
    }
    auto store = openStore();
    for (ProjectSite* s : store->mainContext().fetch<ProjectSite>())
        EXPECT_EQ(s->status(), s->name() == QStringLiteral("Fail") ? SiteStatus::Error : SiteStatus::Stopped);

    // A restarted application seeds the port manager with the stored ports, so a new site never
    // gets a port an existing one already has.
    EXPECT_FALSE(PortManager::shared().isAllocated(port));
    PortManager::shared().reserve(store->storedSitePorts());
    EXPECT_TRUE(PortManager::shared().isAllocated(port));
    ProjectSite fresh(QStringLiteral("New"), QStringLiteral("/n"));
    EXPECT_FALSE(store->storedSitePorts().count(fresh.httpPort()));
    for (int p : store->storedSitePorts())
        PortManager::shared().releasePort(p);
    PortManager::shared().releasePort(fresh.httpPort());
}

TEST(ModelStore, TokensLiveOnlyInTheSecureStore) {
    test::TempHome home;
    const QString path = HomePaths::current().storePath();
    QUuid id;
    {
        auto store = openStore();
        auto* site = new ProjectSite(QStringLiteral("S"), QStringLiteral("/s"));
        site->setHatchboxDeployToken(QStringLiteral("deploy-secret"));
        site->setHatchboxBearerToken(QStringLiteral("bearer-secret"));
        store->mainContext().insert(site);
        ASSERT_TRUE(store->mainContext().save().ok());
        id = site->id();
    }
    // Neither the main file nor its write-ahead log holds a token.
    for (const QString& file : QStringList{path, path + QStringLiteral("-wal")}) {
        const QByteArray bytes = test::readFile(file);
        EXPECT_FALSE(bytes.contains("deploy-secret")) << file.toStdString();
        EXPECT_FALSE(bytes.contains("bearer-secret")) << file.toStdString();
    }
    EXPECT_EQ(home.secureStore().count(), 2);
    {
        auto store = openStore();
        ProjectSite* site = store->mainContext().site(id);
        EXPECT_EQ(site->hatchboxDeployToken(), QStringLiteral("deploy-secret"));
        EXPECT_EQ(site->hatchboxBearerToken(), QStringLiteral("bearer-secret"));
        store->mainContext().remove(site);
        ASSERT_TRUE(store->mainContext().save().ok());
    }
    EXPECT_EQ(home.secureStore().count(), 0);
}

TEST(ModelStore, TokenInAnOldColumnMovesToTheSecureStore) {
    test::TempHome home;
    const QString path = HomePaths::current().storePath();
    QUuid id;
    {
        auto store = openStore();
        auto* site = new ProjectSite(QStringLiteral("S"), QStringLiteral("/s"));
        store->mainContext().insert(site);
        ASSERT_TRUE(store->mainContext().save().ok());
        id = site->id();
    }
    execRaw(path, QStringLiteral("UPDATE project_sites SET hatchbox_deploy_token = 'old-token'"));

    // While the secure store fails, the token stays where it is rather than being lost.
    home.secureStore().setFailure(QStringLiteral("locked"));
    openStore();
    home.secureStore().setFailure(QString());
    EXPECT_EQ(storedValue(path, "SELECT hatchbox_deploy_token FROM project_sites").toString(),
              QStringLiteral("old-token"));
    auto store = openStore();
    EXPECT_EQ(store->mainContext().site(id)->hatchboxDeployToken(), QStringLiteral("old-token"));
    EXPECT_EQ(storedValue(path, "SELECT hatchbox_deploy_token FROM project_sites").toString(), QString());
}

TEST(ModelStore, FilesThatAreNotOursAreReportedAndLeftUntouched) {
    test::TempHome home;
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        StoreError::Kind kind;
    };
    const QList<Case> cases{
        {"garbage", [](const QString& p) { test::writeFile(p, QByteArray(4096, 'x')); },
         StoreError::Kind::NotAStore},
        {"foreign", [](const QString& p) { execRaw(p, QStringLiteral("CREATE TABLE notes(body TEXT)")); },
         StoreError::Kind::NotAStore},
        {"newer", [](const QString& p) { execRaw(p, QStringLiteral("PRAGMA user_version = 99")); },
         StoreError::Kind::NewerVersion},
    };
    for (const Case& c : cases) {
        const QString path = home.file(QString::fromUtf8(c.name) + QStringLiteral("/velmora.store"));
        c.make(path);
        const QByteArray before = test::readFile(path);
        auto store = ModelStore::open(path);
        ASSERT_FALSE(store.ok()) << c.name;
        EXPECT_EQ(store.error().kind, c.kind) << c.name;
        EXPECT_FALSE(store.error().message.isEmpty());
        EXPECT_EQ(test::readFile(path), before) << c.name;
    }
}

TEST(ModelStore, FailedSaveKeepsTheFileAndTheUnsavedChanges) {
    test::TempHome home;
    const QString path = HomePaths::current().storePath();
    auto store = openStore();
    ModelContext& ctx = store->mainContext();
    auto* site = new ProjectSite(QStringLiteral("S"), QStringLiteral("/s"));
    ctx.insert(site);
    ASSERT_TRUE(ctx.save().ok());

    execRaw(path, QStringLiteral("DROP TABLE site_environments"));
    site->setName(QStringLiteral("Renamed"));
    auto failed = ctx.save();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, StoreError::Kind::SaveFailed);
    EXPECT_TRUE(site->hasChanges());
    EXPECT_EQ(storedValue(path, "SELECT name FROM project_sites").toString(), QStringLiteral("S"));
}

TEST(ModelStore, UnreadableBlobsStayAsStoredUntilChanged) {
    test::TempHome home;
    const QString path = HomePaths::current().storePath();
    {
        auto store = openStore();
        store->mainContext().insert(
            new RuntimeEnvironment(QStringLiteral("R"), RuntimeType::Ruby, QStringLiteral("3")));
        ASSERT_TRUE(store->mainContext().save().ok());
    }
    execRaw(path, QStringLiteral("UPDATE runtime_environments SET configuration_data = X'7B7B7B'"));
    auto store = openStore();
    RuntimeEnvironment* e = store->mainContext().fetch<RuntimeEnvironment>().first();
    EXPECT_FALSE(e->configuration().ruby);
    e->setName(QStringLiteral("Renamed"));
    ASSERT_TRUE(store->mainContext().save().ok());
    EXPECT_EQ(storedValue(path, "SELECT configuration_data FROM runtime_environments").toByteArray(),
              QByteArray("{{{"));
}
