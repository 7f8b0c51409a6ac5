/*
 * Exercises ModelStore and its ModelContext against real SQLite files, with the tokens in a
 * separate secure store and the ports in a port manager, both handed over when a store is opened.
 * The usual path is to save records through a context, let the store go out of scope, change or
 * read the file through a second connection, then open the store again and compare. Record
 * pointers die with their context, so ids are what the tests carry from one store to the next. The
 * home outlives the stores opened on it, so secrets and port allocations left by one store are
 * still there for the next.
 */
#include "models/ModelStore.h"
#include "platform/HomePaths.h"
#include "platform/MemorySecureStore.h"
#include "platform/Sqlite.h"
#include "platform/SystemLog.h"
#include "process/PortManager.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace velmora;

namespace {
// Opens the home's own store unless a path is given. A failed open is recorded as a test failure
// and gives a null pointer; the error is read only in that branch, since only a failed result
// carries one.
std::unique_ptr<ModelStore> openStore(test::TempHome& home, const QString& path = {}) {
    auto store =
        ModelStore::open(path.isEmpty() ? home.paths().storePath() : path, home.secureStore(), home.ports());
    EXPECT_TRUE(store.ok()) << (store.ok() ? std::string() : store.error().message.toStdString());
    return store.ok() ? std::move(store).value() : nullptr;
}

// Changes the file through a connection of its own, past any open context, which lets the tests
// make states the models would not write themselves. The folder comes first because SQLite creates
// a missing file but not a missing folder. An ASSERT here leaves only this helper; the calling
// test goes on.
void execRaw(const QString& path, const QString& sql) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto db = SqliteDatabase::open(path);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db.value().exec(sql).ok()) << sql.toStdString();
}
// The first column of the first row, read straight from the file.
QVariant storedValue(const QString& path, const char* sql) {
    // As a separate connection this sees what has been committed, not what an open context still
    // holds unsaved.
    auto db = SqliteDatabase::open(path);
    EXPECT_TRUE(db.ok());
    return db.ok() ? db.value().scalar(QString::fromUtf8(sql)).valueOr(QVariant()) : QVariant();
}
// Saves a site with both tokens into the home's store; returns its id.
QUuid saveSiteWithTokens(test::TempHome& home) {
    auto store = openStore(home);
    auto* site = new ProjectSite(QStringLiteral("S"), QStringLiteral("/s"));
    site->setHatchboxDeployToken(QStringLiteral("deploy-secret"));
    site->setHatchboxBearerToken(QStringLiteral("bearer-secret"));
    store->mainContext().insert(site);
    EXPECT_TRUE(store->mainContext().save().ok());
    // The id is copied out before the local store is destroyed, and the site with it.
    return site->id();
}
} // namespace

TEST(ModelStore, SavesAndReloadsEveryRecordWithItsRelationships) {
    test::TempHome home;
    // Only ids leave the block below; the records themselves go when its store closes.
    QUuid siteId, rubyId, taskId, orgId;
    {
        auto store = openStore(home);
        ModelContext& ctx = store->mainContext();
        auto* org = new Organization(QStringLiteral("Acme"), QStringLiteral("#007AFF"));
        auto* ruby = new RuntimeEnvironment(QStringLiteral("Ruby 3.3"), RuntimeType::Ruby,
                                            QStringLiteral("3.3.0"), QStringLiteral("/p/shop"));
        auto* node =
            new RuntimeEnvironment(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
        node->setConfiguration({{}, NodeConfiguration{PackageManager::Pnpm, {}, {}, {}}});
        // The 500 milliseconds are there on purpose: the reload must give back the same instant,
        // not one rounded to whole seconds.
        ruby->setInstallationStartedAt(QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC));
        // No domain is passed, so the site makes one from its name: "Shop" becomes "shop.test", as
        // checked after the reload.
        auto* site = new ProjectSite(QStringLiteral("Shop"), QStringLiteral("/p/shop"), std::nullopt,
                                     org->uuidString());
        site->addEnvironment(ruby);
        site->addEnvironment(node);
        site->addAlias(QStringLiteral("api.shop.test"));
        site->setHatchboxAppId(QStringLiteral("42"));
        site->setCustomCaddyConfig(QStringLiteral("{ header X-Test 1 }"));
        auto* task = new InstallationTask(ruby->id(), InstallationPhase::Compiling);
        // The constructor takes just the environment's id; this call makes the link that the
        // reload reads back from both ends.
        task->setEnvironment(ruby);
        task->setSteps({{QUuid::createUuid(), InstallationPhase::Compiling, QStringLiteral("make"), 0.5,
                         QDateTime::fromMSecsSinceEpoch(1700000001000, Qt::UTC)}});
        ctx.insert(org);
        ctx.insert(site); // brings both environments along
        ctx.insert(task);
        // A fetch sees records that have joined the context even before the first save.
        EXPECT_EQ(ctx.fetch<RuntimeEnvironment>().size(), 2);
        EXPECT_TRUE(ctx.hasChanges());
        // The spy is made after the inserts and just before the save, so the single signal it
        // counts comes from the save.
        QSignalSpy saved(&ctx, &ModelContext::saved);
        ASSERT_TRUE(ctx.save().ok());
        EXPECT_EQ(saved.count(), 1);
        EXPECT_FALSE(ctx.hasChanges());
        siteId = site->id();
        rubyId = ruby->id();
        taskId = task->id();
        orgId = org->id();
    }
    auto store = openStore(home);
    ModelContext& ctx = store->mainContext();
    ProjectSite* site = ctx.site(siteId);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->domain(), QStringLiteral("shop.test"));
    EXPECT_EQ(site->aliases(), QStringList{QStringLiteral("api.shop.test")});
    // The site holds its organization as text, so the comparison is with the organization's
    // uuidString().
    EXPECT_EQ(site->organizationId(), ctx.organization(orgId)->uuidString());
    EXPECT_EQ(site->projectType(), ProjectType::Rails);
    EXPECT_EQ(site->hatchboxAppId(), QStringLiteral("42"));
    EXPECT_EQ(site->customCaddyConfig(), QStringLiteral("{ header X-Test 1 }"));
    ASSERT_EQ(site->environments().size(), 2);
    EXPECT_EQ(site->rubyRuntime()->id(), rubyId);
    // The package manager is part of the environment's configuration, so this shows that the
    // nested value survives the round trip too.
    EXPECT_EQ(site->nodeRuntime()->configuration().nodejs->packageManager, PackageManager::Pnpm);
    RuntimeEnvironment* ruby = ctx.environment(rubyId);
    EXPECT_EQ(ruby->projectPath(), QStringLiteral("/p/shop"));
    EXPECT_EQ(ruby->installationStartedAt(), QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC));
    // The link was made from the site's side only; after the reload the environment must know its
    // site as well.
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
        auto store = openStore(home);
        ModelContext& ctx = store->mainContext();
        // Both sites share ruby, which also has the task, while node belongs to the first site
        // alone. Removing ruby thus shows both delete rules at once.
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

        // The links are cut in memory straight away, before a save: each site loses ruby, the
        // first keeps node, and the task goes with its environment.
        ctx.remove(ruby);
        EXPECT_EQ(site->environments(), QList<RuntimeEnvironment*>{node});
        EXPECT_TRUE(other->environments().isEmpty());
        EXPECT_TRUE(ctx.fetch<InstallationTask>().isEmpty());
        // Removing a site must not take its environments or disturb other links, so node still
        // lists the first site.
        ctx.remove(other);
        EXPECT_TRUE(node->sites().contains(site));
        ASSERT_TRUE(ctx.save().ok());
    }
    auto store = openStore(home);
    ModelContext& ctx = store->mainContext();
    // Only node is left in the file: ruby was deleted, and node outlived the removal of a site.
    EXPECT_EQ(ctx.fetch<RuntimeEnvironment>().size(), 1);
    EXPECT_TRUE(ctx.fetch<InstallationTask>().isEmpty());
    EXPECT_EQ(ctx.site(otherSiteId), nullptr);
    ASSERT_NE(ctx.site(siteId), nullptr);
    EXPECT_EQ(ctx.site(siteId)->environments().size(), 1);
    // Deleting a task leaves its environment alone; deleting an organization leaves its sites.
    auto* org = new Organization(QStringLiteral("O"), QStringLiteral("not a colour"));
    ctx.insert(org);
    const QString orgId = org->uuidString();
    // The look-up compares the id text exactly. A lower-case copy of the same id finds nothing,
    // while the text as uuidString() gives it finds the organization.
    ctx.site(siteId)->setOrganizationId(orgId.toLower());
    EXPECT_EQ(ctx.organizationOf(*ctx.site(siteId)), nullptr);
    ctx.site(siteId)->setOrganizationId(orgId);
    EXPECT_EQ(ctx.organizationOf(*ctx.site(siteId)), org);
    ASSERT_TRUE(ctx.save().ok());
    // The site keeps the id text of the deleted organization. It then points to no record, so
    // organizationOf() gives null while organizationId() is unchanged.
    ctx.remove(org);
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_EQ(ctx.site(siteId)->organizationId(), orgId);
    EXPECT_EQ(ctx.organizationOf(*ctx.site(siteId)), nullptr);
    EXPECT_TRUE(ctx.fetch<Organization>().isEmpty());
}

TEST(ModelStore, FetchFiltersAndSorts) {
    test::TempHome home;
    auto store = openStore(home);
    ModelContext& ctx = store->mainContext();
    for (const char* name : {"ruby 3.10", "Ruby 3.9", "Ruby 2"}) {
        auto* e = new RuntimeEnvironment(QString::fromUtf8(name), RuntimeType::Ruby, QStringLiteral("x"));
        // "Ruby 2" is the one inactive record, so the filter should leave two of the three.
        e->setIsActive(QString::fromUtf8(name) != QStringLiteral("Ruby 2"));
        ctx.insert(e);
    }
    const auto active = ctx.fetch(RuntimeEnvironment::activeEnvironmentsDescriptor());
    ASSERT_EQ(active.size(), 2);
    // Numbers in names sort by value, so 3.9 comes before 3.10. Comparing the digits as text would
    // put "3.10" first, and so would the order in which the records were inserted.
    EXPECT_EQ(active[0]->name(), QStringLiteral("Ruby 3.9"));
    EXPECT_EQ(active[1]->name(), QStringLiteral("ruby 3.10"));
}

TEST(ModelStore, StartUpStopsSitesThatWereRunningAndSeedsTheirPorts) {
    test::TempHome home;
    int port = 0;
    {
        auto store = openStore(home);
        auto* running = new ProjectSite(QStringLiteral("Run"), QStringLiteral("/r"));
        auto* failed = new ProjectSite(QStringLiteral("Fail"), QStringLiteral("/f"));
        running->setStatus(SiteStatus::Running);
        failed->setStatus(SiteStatus::Error);
        store->mainContext().insert(running);
        store->mainContext().insert(failed);
        // The port is read only after the insert, because a site gets its port when it joins a
        // context.
        port = running->httpPort();
        ASSERT_TRUE(store->mainContext().save().ok());
        // The home's port manager lives on after the store closes. Releasing both ports puts it in
        // the state it has in a newly started application, which knows of no allocations.
        home.ports().releasePort(running->httpPort());
        home.ports().releasePort(failed->httpPort());
    }
    auto store = openStore(home);
    // Opening the store turns Running into Stopped, since no site can still be running after a
    // restart. An Error status is kept.
    for (ProjectSite* s : store->mainContext().fetch<ProjectSite>())
        EXPECT_EQ(s->status(), s->name() == QStringLiteral("Fail") ? SiteStatus::Error : SiteStatus::Stopped);

    // A restarted application seeds the port manager with the stored ports, so a new site never
    // gets a port an existing one already has.
    EXPECT_FALSE(home.ports().isAllocated(port));
    // Opening a store does not reserve anything by itself. The caller has to pass the stored ports
    // to the port manager before new sites are inserted, as is done here.
    const std::set<int> stored = store->storedSitePorts();
    home.ports().reserve(stored);
    EXPECT_TRUE(home.ports().isAllocated(port));
    auto* fresh = new ProjectSite(QStringLiteral("New"), QStringLiteral("/n"));
    store->mainContext().insert(fresh);
    EXPECT_FALSE(stored.count(fresh->httpPort()));
}

TEST(ModelStore, TokensLiveOnlyInTheSecureStore) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    const QUuid id = saveSiteWithTokens(home);
    // Neither the main file nor its write-ahead log holds a token.
    for (const QString& file : QStringList{path, path + QStringLiteral("-wal")}) {
        // The raw bytes are searched rather than the columns, so a token would be found wherever
        // in the file it had been written.
        const QByteArray bytes = test::readFile(file);
        EXPECT_FALSE(bytes.contains("deploy-secret")) << file.toStdString();
        EXPECT_FALSE(bytes.contains("bearer-secret")) << file.toStdString();
    }
    // One entry for each of the two tokens.
    EXPECT_EQ(home.secureStore().count(), 2);
    {
        auto store = openStore(home);
        ProjectSite* site = store->mainContext().site(id);
        // Loading the store reads no secret; the context reads them when asked.
        EXPECT_EQ(site->deployTokenState(), SecretState::NotLoaded);
        // An empty token means nothing on its own; the state tells whether it is really empty or
        // has just not been read yet.
        EXPECT_TRUE(site->hatchboxDeployToken().isEmpty());
        // A single call reads both tokens of the site.
        ASSERT_TRUE(store->mainContext().loadSecrets(*site).ok());
        EXPECT_EQ(site->hatchboxDeployToken(), QStringLiteral("deploy-secret"));
        EXPECT_EQ(site->hatchboxBearerToken(), QStringLiteral("bearer-secret"));
        // The secrets belong to the site, so once its removal is saved they must be gone from the
        // secure store too, or they would be left with no owner.
        store->mainContext().remove(site);
        ASSERT_TRUE(store->mainContext().save().ok());
    }
    EXPECT_EQ(home.secureStore().count(), 0);
}

TEST(ModelStore, TokenInAnOldColumnMovesToTheSecureStore) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    QUuid id;
    {
        auto store = openStore(home);
        auto* site = new ProjectSite(QStringLiteral("S"), QStringLiteral("/s"));
        store->mainContext().insert(site);
        ASSERT_TRUE(store->mainContext().save().ok());
        id = site->id();
    }
    // Puts a token in plain text in the column, past the setter, which would send it to the secure
    // store.
    execRaw(path, QStringLiteral("UPDATE project_sites SET hatchbox_deploy_token = 'old-token'"));

    // While the secure store fails, the token stays where it is rather than being lost, and reads
    // as before.
    home.secureStore().setFailure(QStringLiteral("locked"));
    {
        auto store = openStore(home);
        ProjectSite* site = store->mainContext().site(id);
        // The store opens even though the move fails, and the token is readable from its column
        // before the secrets are loaded.
        EXPECT_EQ(site->hatchboxDeployToken(), QStringLiteral("old-token"));
        // The failed load must not wipe the value that came from the column. The other token has
        // no such value, so its state becomes Unknown.
        EXPECT_TRUE(store->mainContext().loadSecrets(*site).error().contains(QStringLiteral("locked")));
        EXPECT_EQ(site->hatchboxDeployToken(), QStringLiteral("old-token"));
        EXPECT_EQ(site->bearerTokenState(), SecretState::Unknown);
    }
    home.secureStore().setFailure(QString());
    // The column may be emptied only once the secure store holds the token. This reads it before
    // the next opening, so it shows what the failed attempt left behind.
    EXPECT_EQ(storedValue(path, "SELECT hatchbox_deploy_token FROM project_sites").toString(),
              QStringLiteral("old-token"));
    auto store = openStore(home);
    // Opening with a working secure store makes the move, and the token can be read without a call
    // to loadSecrets().
    EXPECT_EQ(store->mainContext().site(id)->hatchboxDeployToken(), QStringLiteral("old-token"));
    // A null and an empty QString compare equal, so the column may hold either NULL or an empty
    // text.
    EXPECT_EQ(storedValue(path, "SELECT hatchbox_deploy_token FROM project_sites").toString(), QString());
}

TEST(ModelStore, FilesThatAreNotOursAreReportedAndLeftUntouched) {
    test::TempHome home;
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        StoreError::Kind kind;
    };
    // The first file is not a database at all, and the second is one with a table of another
    // program. The third has no tables but a version number of 99, so the version must be looked
    // at before missing tables are taken to mean a foreign file.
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
        // The bytes are taken before the attempt to open, so even a changed header or a new table
        // would show up in the comparison below.
        const QByteArray before = test::readFile(path);
        auto store = ModelStore::open(path, home.secureStore(), home.ports());
        ASSERT_FALSE(store.ok()) << c.name;
        EXPECT_EQ(store.error().kind, c.kind) << c.name;
        EXPECT_FALSE(store.error().message.isEmpty());
        EXPECT_EQ(test::readFile(path), before) << c.name;
    }
}

TEST(ModelStore, FailedSaveKeepsTheFileAndTheUnsavedChanges) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    auto store = openStore(home);
    ModelContext& ctx = store->mainContext();
    auto* site = new ProjectSite(QStringLiteral("S"), QStringLiteral("/s"));
    ctx.insert(site);
    ASSERT_TRUE(ctx.save().ok());

    // A fault in the middle of the save: the row refuses the change.
    execRaw(path, QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON project_sites "
                                 "BEGIN SELECT RAISE(ABORT, 'injected fault'); END"));
    // The change has to come after the trigger is in place. The trigger fires on updates only, so
    // the row saved above is already there and it is the rename that fails.
    site->setName(QStringLiteral("Renamed"));
    auto failed = ctx.save();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, StoreError::Kind::SaveFailed);
    // The record stays marked as changed, so the new name is not lost and a later save can try
    // again.
    EXPECT_TRUE(site->hasChanges());
    // The file still has the old name: the refused update left no trace in the row.
    EXPECT_EQ(storedValue(path, "SELECT name FROM project_sites").toString(), QStringLiteral("S"));
}

TEST(ModelStore, UnreadableBlobsStayAsStoredUntilChanged) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    {
        auto store = openStore(home);
        store->mainContext().insert(
            new RuntimeEnvironment(QStringLiteral("R"), RuntimeType::Ruby, QStringLiteral("3")));
        ASSERT_TRUE(store->mainContext().save().ok());
    }
    // The three bytes are "{{{", which is not valid JSON, so the configuration cannot be read.
    execRaw(path, QStringLiteral("UPDATE runtime_environments SET configuration_data = X'7B7B7B'"));
    auto store = openStore(home);
    RuntimeEnvironment* e = store->mainContext().fetch<RuntimeEnvironment>().first();
    // An unreadable configuration reads as an empty one and does not keep the record from loading.
    EXPECT_FALSE(e->configuration().ruby);
    e->setName(QStringLiteral("Renamed"));
    ASSERT_TRUE(store->mainContext().save().ok());
    // Saving the new name must not write the empty configuration over the bytes that could not be
    // read, or whatever they held would be lost for good.
    EXPECT_EQ(storedValue(path, "SELECT configuration_data FROM runtime_environments").toByteArray(),
              QByteArray("{{{"));
}

// A token that could not be read is unknown, not empty: editing the other token and saving leaves
// it as stored, and a save whose token the secure store refuses says so and keeps the edit.
TEST(ModelStore, FailedSecretReadIsUnknownAndNeverSavedOver) {
    test::TempHome home;
    const QUuid id = saveSiteWithTokens(home);
    auto store = openStore(home);
    ModelContext& ctx = store->mainContext();
    ProjectSite* site = ctx.site(id);
    home.secureStore().setFailure(QStringLiteral("keyring locked"));
    ASSERT_FALSE(ctx.loadSecrets(*site).ok());
    EXPECT_EQ(site->deployTokenState(), SecretState::Unknown);
    EXPECT_FALSE(site->hatchboxDeploymentTarget());

    // Only the bearer token is edited; the deploy token stays Unknown through both saves that
    // follow.
    site->setHatchboxBearerToken(QStringLiteral("new-bearer"));
    auto refused = ctx.save();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, StoreError::Kind::SecretsFailed);
    EXPECT_TRUE(refused.error().message.contains(QStringLiteral("keyring locked")));
    // After a refusal the edit is still pending, so the same save can be repeated once the secure
    // store works again.
    EXPECT_TRUE(ctx.hasChanges());

    home.secureStore().setFailure(QString());
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_FALSE(ctx.hasChanges());
    const QString service = ProjectSite::secretService();
    // Both accounts are read straight from the secure store. The deploy token has its first value,
    // so its Unknown state was not saved as an empty one.
    EXPECT_EQ(home.secureStore().read(service, site->deployTokenAccount()).value(),
              QStringLiteral("deploy-secret"));
    EXPECT_EQ(home.secureStore().read(service, site->bearerTokenAccount()).value(),
              QStringLiteral("new-bearer"));
}

// Ports are the context's work: a site gets one when it joins, never two sites the same, and the
// first port of the range (with a log line) when none is free.
TEST(ModelStore, SitesGetTheirPortWhenTheyJoinTheContext) {
    test::TempHome home;
    auto store = openStore(home);
    auto* shop = new ProjectSite(QStringLiteral("Shop"), QStringLiteral("/p/shop"));
    auto* blog = new ProjectSite(QStringLiteral("Blog"), QStringLiteral("/p/blog"));
    store->mainContext().insert(shop);
    store->mainContext().insert(blog);
    EXPECT_GE(shop->httpPort(), PortManager::kFirstPort);
    EXPECT_LE(shop->httpPort(), PortManager::kLastPort);
    EXPECT_NE(shop->httpPort(), blog->httpPort());
    EXPECT_TRUE(home.ports().isAllocated(blog->httpPort()));

    // The range of this manager is a single port, and that port is taken, so the next allocation
    // must fail. It is declared before the store that uses it and is therefore destroyed after it.
    PortManager full(3990, 3990);
    full.reserve({3990});
    auto other = ModelStore::open(home.file(QStringLiteral("other.store")), home.secureStore(), full);
    ASSERT_TRUE(other.ok());
    // The capture has to exist before the insert, which is when the line is logged.
    LogCapture log;
    auto* site = new ProjectSite(QStringLiteral("My Shop"), QStringLiteral("/p"));
    other.value()->mainContext().insert(site);
    // The fallback is port 3000, although this manager covers only 3990, and the message likewise
    // names the range 3000-3999.
    EXPECT_EQ(site->httpPort(), 3000);
    EXPECT_TRUE(log.contains(QStringLiteral(
        "Failed to allocate port for site My Shop: No available ports in the range 3000-3999")));
}

// A save writes the columns that changed and leaves the rest of the row, and the links, as stored.
TEST(ModelStore, SaveWritesOnlyWhatChanged) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    auto store = openStore(home);
    ModelContext& ctx = store->mainContext();
    auto* site = new ProjectSite(QStringLiteral("S"), QStringLiteral("/s"));
    site->setEnvironments(
        {new RuntimeEnvironment(QStringLiteral("R"), RuntimeType::Ruby, QStringLiteral("3"))});
    ctx.insert(site);
    ASSERT_TRUE(ctx.save().ok());
    // Changes the domain and the position of the link behind the context's back, while the objects
    // in memory keep the old values. A save that wrote the whole row, or wrote the links anew,
    // would put those old values back.
    execRaw(path, QStringLiteral("UPDATE project_sites SET domain = 'elsewhere.test'; "
                                 "UPDATE site_environments SET position = 7"));
    site->setName(QStringLiteral("Renamed"));
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_EQ(storedValue(path, "SELECT name FROM project_sites").toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(storedValue(path, "SELECT domain FROM project_sites").toString(),
              QStringLiteral("elsewhere.test"));
    // Position 7 is a value the context does not know, so finding it again shows that the link row
    // was left alone.
    EXPECT_EQ(storedValue(path, "SELECT position FROM site_environments").toInt(), 7);

    // Now the links themselves have changed, so this time the save does have to touch their table,
    // and the row goes.
    site->setEnvironments({});
    ASSERT_TRUE(ctx.save().ok());
    EXPECT_EQ(storedValue(path, "SELECT count(*) FROM site_environments").toInt(), 0);
}

namespace {
// Marks a file immutable (or not): the one way to make a file read-only that binds root too.
bool setImmutable(const QString& path, bool on) {
    // Opening for reading is enough for the flag calls, and it still works when the file is
    // already immutable and has to be changed back.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // The present flags are read first so that just the one bit changes; setting the flag on its
    // own would clear the file's other attributes.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    // Skipped when the flags could not be read, so a value built on the initial 0 is never written
    // to the file.
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}
} // namespace

// A store that may not be written is reported as such, naming the file, before anything is read
// from it: otherwise every later save would fail.
TEST(ModelStore, AReadOnlyStoreIsReportedWithItsPath) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    // Makes a proper store and closes it at once, so that being read-only is the one thing in the
    // way when it is opened again.
    openStore(home).reset();
    // The flag needs a privilege as well as support from the file system. Without either the state
    // cannot be made, so the test is skipped rather than failed.
    if (!setImmutable(path, true))
        GTEST_SKIP() << "this file system cannot mark a file immutable";
    auto store = ModelStore::open(path, home.secureStore(), home.ports());
    // The flag is cleared before the first ASSERT. An early return would otherwise leave behind a
    // file that cannot be deleted.
    setImmutable(path, false);
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().kind, StoreError::Kind::ReadOnly);
    EXPECT_EQ(store.error().message, QStringLiteral("The store at ") + path +
                                         QStringLiteral(" is read-only and cannot be saved to"));
}

// Each row reads as stored, whether it repeats the row before or not: the kinds and states that
// rows mostly repeat, values no version knows (read as the default), and aliases in every form
// their JSON column can take.
TEST(ModelStore, ReadsEachRowAsStoredWhateverTheRowsBeforeHeld) {
    test::TempHome home;
    struct EnvironmentRow {
        const char* runtimeType;
        const char* status;
        RuntimeType type;
        InstallationStatus installationStatus;
    };
    // Two rows repeat the one before, so a value remembered from the last row is put to use. The
    // "python" row follows a failed Node.js one and must read as the defaults, Ruby and Installed,
    // not as what the row before held.
    const QList<EnvironmentRow> environmentRows{
        {"ruby", "installed", RuntimeType::Ruby, InstallationStatus::Installed},
        {"ruby", "installed", RuntimeType::Ruby, InstallationStatus::Installed},
        {"nodejs", "failed", RuntimeType::NodeJs, InstallationStatus::Failed},
        {"python", "", RuntimeType::Ruby, InstallationStatus::Installed},
        {"nodejs", "pending", RuntimeType::NodeJs, InstallationStatus::Pending},
        {"nodejs", "pending", RuntimeType::NodeJs, InstallationStatus::Pending},
        {"ruby", "verifying", RuntimeType::Ruby, InstallationStatus::Verifying},
    };
    struct SiteRow {
        const char* projectType;
        const char* deploymentType;
        QByteArray aliasesJson;
        QStringList aliases;
    };
    QStringList many;
    // Gives "a0.test" to "a11.test", a longer list than in the other rows.
    for (int i = 0; i < 12; ++i)
        many.append(QStringLiteral("a%1.test").arg(i));
    // The alias texts cover spaces between items, escaped and plain non-ASCII letters, an escaped
    // quote and an empty item, which stays in the list. The last two are not valid JSON, one for
    // its trailing comma and one for its missing comma, and read as an empty list.
    const QList<SiteRow> siteRows{
        {"rails", "none", R"(["a.test"])", {QStringLiteral("a.test")}},
        {"rails", "none", "[]", {}},
        {"nodejs",
         "kamal",
         R"(["a.test","b.test","c.test"])",
         {QStringLiteral("a.test"), QStringLiteral("b.test"), QStringLiteral("c.test")}},
        {"nodejs", "", R"([ "a.test" , "b.test" ])", {QStringLiteral("a.test"), QStringLiteral("b.test")}},
        {"generic",
         "hatchbox",
         R"(["x\"y.test","\u00fc.test"])",
         {QStringLiteral("x\"y.test"), QStringLiteral("ü.test")}},
        {"generic", "hatchbox", "[\"grüße.test\",\"\"]", {QStringLiteral("grüße.test"), QString()}},
        {"mixed", "none", QJsonDocument(QJsonArray::fromStringList(many)).toJson(QJsonDocument::Compact),
         many},
        {"mixed", "none", R"(["a.test",])", {}},
        {"rails", "none", R"(["a.test" "b.test"])", {}},
    };
    QList<QUuid> environmentIds, siteIds;
    {
        auto store = openStore(home);
        for (int i = 0; i < environmentRows.size(); ++i) {
            // The records start out alike; the values under test are written to the file later, as
            // the enum has no way to express a text such as "python".
            auto* e =
                new RuntimeEnvironment(QStringLiteral("E%1").arg(i), RuntimeType::Ruby, QStringLiteral("3"));
            store->mainContext().insert(e);
            environmentIds.append(e->id());
        }
        for (int i = 0; i < siteRows.size(); ++i) {
            auto* s = new ProjectSite(QStringLiteral("S%1").arg(i), QStringLiteral("/s%1").arg(i));
            store->mainContext().insert(s);
            siteIds.append(s->id());
        }
        ASSERT_TRUE(store->mainContext().save().ok());
    }
    const QString path = home.paths().storePath();
    // Passing the three values to arg() in one call replaces the markers in one pass, so text
    // inside a value is not taken for a marker.
    for (int i = 0; i < environmentRows.size(); ++i)
        execRaw(path,
                QStringLiteral("UPDATE runtime_environments SET runtime_type = '%1', installation_status = "
                               "'%2' WHERE id = '%3'")
                    .arg(QLatin1String(environmentRows[i].runtimeType),
                         QLatin1String(environmentRows[i].status), uuidString(environmentIds[i])));
    // The double quotes of the JSON need no escaping inside an SQL text in single quotes, and no
    // row here contains a single quote.
    for (int i = 0; i < siteRows.size(); ++i)
        execRaw(path,
                QStringLiteral("UPDATE project_sites SET project_type_raw_value = '%1', deployment_type = "
                               "'%2', aliases = '%3' WHERE id = '%4'")
                    .arg(QLatin1String(siteRows[i].projectType), QLatin1String(siteRows[i].deploymentType),
                         QString::fromUtf8(siteRows[i].aliasesJson), uuidString(siteIds[i])));

    auto store = openStore(home);
    ModelContext& ctx = store->mainContext();
    for (int i = 0; i < environmentRows.size(); ++i) {
        const RuntimeEnvironment* e = ctx.environment(environmentIds[i]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->runtimeType(), environmentRows[i].type) << i;
        EXPECT_EQ(e->installationStatus(), environmentRows[i].installationStatus) << i;
    }
    for (int i = 0; i < siteRows.size(); ++i) {
        const ProjectSite* s = ctx.site(siteIds[i]);
        ASSERT_NE(s, nullptr);
        // These two are compared as text: the site gives back the raw value as stored, even the
        // empty deployment type.
        EXPECT_EQ(s->projectTypeRawValue(), QString::fromLatin1(siteRows[i].projectType)) << i;
        EXPECT_EQ(s->deploymentType(), QString::fromLatin1(siteRows[i].deploymentType)) << i;
        EXPECT_EQ(s->aliases(), siteRows[i].aliases) << i;
    }
}

// Sites of more organizations than any look-up remembers, in an order that keeps coming back to
// earlier ones, each with the organization its row holds.
TEST(ModelStore, ReadsEachSitesOrganizationWhateverTheRowsBeforeHeld) {
    test::TempHome home;
    QList<QUuid> siteIds;
    {
        auto store = openStore(home);
        for (int i = 0; i < 40; ++i) {
            auto* s = new ProjectSite(QStringLiteral("S%1").arg(i), QStringLiteral("/s%1").arg(i));
            store->mainContext().insert(s);
            siteIds.append(s->id());
        }
        ASSERT_TRUE(store->mainContext().save().ok());
    }
    // Twelve ids, no organization and an empty text, each coming back only after all the others;
    // then a few ids in runs.
    const auto organizationOf = [](int i) -> std::optional<QString> {
        // 5 and 14 share no factor, so (i * 5) % 14 goes through all 14 values before one returns:
        // 0, 5, 10, 1, 6 and so on, twice over for the first 28 sites. From 28 on, i / 2 gives
        // pairs: sites 28 and 29 get 2, sites 30 and 31 get 3.
        const int k = i < 28 ? (i * 5) % 14 : (i / 2) % 4;
        if (k == 12)
            return std::nullopt;
        // An empty text is not the same as no organization: the first must come back as an
        // optional that holds an empty string, the second as an empty optional.
        return k == 13 ? QString(u""_qs) : QStringLiteral("ORG-%1").arg(k);
    };
    const QString path = home.paths().storePath();
    for (int i = 0; i < siteIds.size(); ++i) {
        const std::optional<QString> organization = organizationOf(i);
        // NULL has to go in without quotes, or the column would hold the four letters instead of
        // no value.
        execRaw(path, QStringLiteral("UPDATE project_sites SET organization_id = %1 WHERE id = '%2'")
                          .arg(organization ? u"'"_qs + *organization + u"'"_qs : u"NULL"_qs,
                               uuidString(siteIds[i])));
    }
    auto store = openStore(home);
    for (int i = 0; i < siteIds.size(); ++i) {
        const ProjectSite* s = store->mainContext().site(siteIds[i]);
        ASSERT_NE(s, nullptr);
        // The same function gives the expected value, so each site is checked against what was
        // written to its own row.
        EXPECT_EQ(s->organizationId(), organizationOf(i)) << i;
    }
}

// The context keeps every record that joined it, whoever made the record and whatever the record's
// state, until the context goes, and then takes them all with it.
TEST(ModelStore, RecordsLiveAsLongAsTheirContextWhateverTheirState) {
    test::TempHome home;
    {
        auto store = openStore(home);
        store->mainContext().insert(new ProjectSite(QStringLiteral("Stored"), QStringLiteral("/stored")));
        store->mainContext().insert(new ProjectSite(QStringLiteral("Deleted"), QStringLiteral("/deleted")));
        ASSERT_TRUE(store->mainContext().save().ok());
    }
    // A QPointer becomes null when its object is destroyed, so the list can be looked at after the
    // context has gone.
    QList<QPointer<QObject>> records;
    {
        auto store = openStore(home);
        ModelContext& ctx = store->mainContext();
        ProjectSite* stored = nullptr;
        ProjectSite* deleted = nullptr;
        // Sorts the two reloaded records by name, so the test does not depend on the order in
        // which the fetch returns them.
        for (ProjectSite* s : ctx.fetch<ProjectSite>())
            (s->name() == QStringLiteral("Deleted") ? deleted : stored) = s;
        ASSERT_TRUE(stored && deleted);
        auto owner = std::make_unique<QObject>();
        // The site starts out as a child of another object, which would delete it on its own
        // destruction.
        auto* owned = new ProjectSite(QStringLiteral("Owned"), QStringLiteral("/owned"), std::nullopt,
                                      std::nullopt, owner.get());
        ctx.insert(owned);
        // If the insert had not taken the site from its first parent, this would destroy it and
        // leave the context with a dangling pointer.
        owner.reset(); // the site it made is the context's now
        auto* unsaved = new ProjectSite(QStringLiteral("Unsaved"), QStringLiteral("/unsaved"));
        ctx.insert(unsaved);
        auto* removedUnsaved = new ProjectSite(QStringLiteral("Removed"), QStringLiteral("/removed"));
        ctx.insert(removedUnsaved);
        ctx.remove(removedUnsaved); // to be deleted by the event loop, which does not run here
        ctx.remove(deleted);        // its row is deleted by the next save
        // One record for each state: loaded, loaded and removed, taken over from another parent,
        // new, and new but removed again.
        records = {stored, deleted, owned, unsaved, removedUnsaved};
        for (const QPointer<QObject>& r : std::as_const(records))
            EXPECT_FALSE(r.isNull());
        // Removed records are still alive at this point but no longer fetched; the loaded one
        // comes first, then the new ones in the order they were inserted.
        EXPECT_EQ(ctx.fetch<ProjectSite>(), (QList<ProjectSite*>{stored, owned, unsaved}));
    }
    // The store has closed without a save and without an event loop, so it was the context's own
    // end that destroyed all five.
    for (const QPointer<QObject>& r : std::as_const(records))
        EXPECT_TRUE(r.isNull());
}
