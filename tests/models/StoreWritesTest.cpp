// How the store's writes meet the secure store and other programs: the order of a token and the
// commit, a store file locked by someone else, and work still running when the store goes.
#include "models/ModelStore.h"
#include "platform/MemorySecureStore.h"
#include "platform/Sqlite.h"
#include "support/LateSecureStore.h"
#include "support/TempHome.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;

namespace {

// The stored name of the site, read through a connection of its own (none: no such row).
std::optional<QString> storedName(const QString& path, const QUuid& id) {
    auto db = SqliteDatabase::open(path, SqliteDatabase::Mode::ReadOnly);
    if (!db)
        return std::nullopt;
    const auto value = db.value().scalar(QStringLiteral("SELECT name FROM project_sites WHERE id = '%1'")
                                             .arg(id.toString(QUuid::WithoutBraces).toUpper()));
    if (!value || !value.value().isValid())
        return std::nullopt;
    return value.value().toString();
}

// Notes what the store file held for the site each time a token is written or removed.
class WatchingSecureStore : public MemorySecureStore {
public:
    WatchingSecureStore(QString path, QUuid site)
        : m_path(std::move(path))
        , m_site(site) {}
    Result<void, QString> write(const QString& service, const QString& account, const QString& secret) override {
        seen.append(storedName(m_path, m_site));
        return MemorySecureStore::write(service, account, secret);
    }
    Result<void, QString> remove(const QString& service, const QString& account) override {
        seen.append(storedName(m_path, m_site));
        return MemorySecureStore::remove(service, account);
    }
    QList<std::optional<QString>> seen;

private:
    QString m_path;
    QUuid m_site;
};

struct StoreWrites : ::testing::Test {
    test::TempHome home;
    QString path = home.paths().storePath();

    QUuid saveSite(SecureStore& secrets, const QString& name) {
        auto store = ModelStore::open(path, secrets, home.ports());
        EXPECT_TRUE(store.ok());
        auto* site = new ProjectSite(name, QStringLiteral("/s"));
        store.value()->mainContext().insert(site);
        EXPECT_TRUE(store.value()->mainContext().save().ok());
        return site->id();
    }
};

} // namespace

// A kill at any moment of a save leaves no site in the file whose new token the secure store lacks:
// the token is written while the file still holds the old record; a deleted site's tokens go only
// once its row is gone.
TEST_F(StoreWrites, TokensReachTheSecureStoreBeforeTheCommitAndLeaveItAfterADeletion) {
    MemorySecureStore plain;
    const QUuid id = saveSite(plain, QStringLiteral("Old"));
    WatchingSecureStore watching(path, id);
    auto store = std::move(ModelStore::open(path, watching, home.ports()).value());
    ModelContext& context = store->mainContext();
    ProjectSite* site = context.site(id);
    site->setName(QStringLiteral("New"));
    site->setHatchboxBearerToken(QStringLiteral("new-token"));
    ASSERT_TRUE(context.save().ok());
    ASSERT_EQ(watching.seen.size(), 1);
    EXPECT_EQ(watching.seen.first(), std::optional(QStringLiteral("Old")));
    EXPECT_EQ(storedName(path, id), std::optional(QStringLiteral("New")));

    watching.seen.clear();
    context.remove(site);
    ASSERT_TRUE(context.save().ok());
    ASSERT_EQ(watching.seen.size(), 2); // both of its tokens
    EXPECT_EQ(watching.seen.first(), std::nullopt);
    EXPECT_EQ(watching.seen.last(), std::nullopt);
}

// Another program holds the write lock: the save does not wait it out on the main thread. It says
// the store is busy, keeps the changes, and saves them itself once the lock is gone.
TEST_F(StoreWrites, ASaveWhileAnotherProgramHoldsTheWriteLockIsKeptAndMadeWhenItIsFree) {
    MemorySecureStore secrets;
    const QUuid id = saveSite(secrets, QStringLiteral("Old"));
    auto store = std::move(ModelStore::open(path, secrets, home.ports()).value());
    ModelContext& context = store->mainContext();
    QSignalSpy saved(&context, &ModelContext::saved);

    auto other = std::move(SqliteDatabase::open(path).value());
    ASSERT_TRUE(other.exec(QStringLiteral("BEGIN IMMEDIATE")).ok());
    context.site(id)->setName(QStringLiteral("New"));
    const auto busy = context.save();
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().kind, StoreError::Kind::Busy);
    EXPECT_EQ(busy.error().message, QStringLiteral("The store is in use by another program; the changes are kept "
                                                   "and saved as soon as it is free"));
    EXPECT_TRUE(context.hasChanges());
    EXPECT_EQ(context.site(id)->name(), QStringLiteral("New"));
    // Still locked: the next tries find it busy too, and nothing is lost.
    QCoreApplication::processEvents();
    EXPECT_TRUE(context.hasChanges());

    ASSERT_TRUE(other.exec(QStringLiteral("COMMIT")).ok());
    ASSERT_TRUE(test::waitUntil([&] { return !context.hasChanges(); }));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(storedName(path, id), std::optional(QStringLiteral("New")));
}

// The store closes while a background save waits for the secure store: it waits for that work, and
// the late answer reaches nobody.
TEST_F(StoreWrites, ClosingTheStoreWhileABackgroundSaveWaitsForTheSecureStoreIsSafe) {
    MemorySecureStore inner;
    const QUuid id = saveSite(inner, QStringLiteral("Old"));
    test::LateSecureStore late(inner);
    auto store = std::move(ModelStore::open(path, late, home.ports()).value());
    ModelContext& context = store->mainContext();
    context.site(id)->setHatchboxDeployToken(QStringLiteral("deploy-token"));
    QObject receiver;
    bool called = false;
    context.saveInBackground(&receiver, [&](const Result<void, StoreError>&) { called = true; });
    ASSERT_TRUE(test::waitUntil([&] { return late.waiting() == 1; }));
    std::thread opener([&late, closer = ::gettid()] { late.openWhenWaiting(closer); }); // while it closes
    store.reset();
    opener.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    // The token was written before anything of the save reached the file, which still has the old one.
    EXPECT_EQ(inner.read(ProjectSite::secretService(), id.toString(QUuid::WithoutBraces).toUpper() +
                                                           QStringLiteral(".deployToken"))
                  .value(),
              std::optional(QStringLiteral("deploy-token")));
}
