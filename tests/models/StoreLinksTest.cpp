// How the store reads the links between sites and environments back from its file.
#include "models/ModelStore.h"
#include "platform/HomePaths.h"
#include "platform/Sqlite.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;

namespace {
QList<QUuid> idsOf(const QList<RuntimeEnvironment*>& environments) {
    QList<QUuid> ids;
    for (const RuntimeEnvironment* e : environments)
        ids.append(e->id());
    return ids;
}
QList<QUuid> sortedIdsOf(const QList<ProjectSite*>& sites) {
    QList<QUuid> ids;
    for (const ProjectSite* s : sites)
        ids.append(s->id());
    std::sort(ids.begin(), ids.end());
    return ids;
}
// Two sites saved to the store at `path` on new environments (`environmentCount` of them): the
// first site on the environments at `firstOn`, the second on those at `secondOn`, in that order.
struct SavedSites {
    QUuid first, second;
    QList<QUuid> environments;
};
SavedSites saveTwoSites(test::TempHome& home, const QString& path, int environmentCount,
                        const QList<int>& firstOn, const QList<int>& secondOn) {
    auto store = std::move(ModelStore::open(path, home.secureStore(), home.ports())).value();
    QList<RuntimeEnvironment*> made;
    for (int i = 0; i < environmentCount; ++i)
        made.append(new RuntimeEnvironment(QString(QChar(u'A' + i)), RuntimeType::Ruby, QStringLiteral("3")));
    const auto on = [&made](const QList<int>& at) {
        QList<RuntimeEnvironment*> environments;
        for (int i : at)
            environments.append(made[i]);
        return environments;
    };
    auto* a = new ProjectSite(QStringLiteral("First"), QStringLiteral("/first"));
    auto* b = new ProjectSite(QStringLiteral("Second"), QStringLiteral("/second"));
    a->setEnvironments(on(firstOn));
    b->setEnvironments(on(secondOn));
    store->mainContext().insert(a);
    store->mainContext().insert(b);
    EXPECT_TRUE(store->mainContext().save().ok());
    return {a->id(), b->id(), idsOf(made)};
}
} // namespace

// A file whose link rows are not in position order (another program wrote them, or they were
// rewritten) still gives every site its environments in position order; a link that names a
// record which is gone is skipped.
TEST(StoreLinks, ComeBackInPositionOrderWhateverOrderTheRowsAreIn) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    const auto [first, second, environments] = saveTwoSites(home, path, 3, {2, 0, 1}, {1, 2});
    ASSERT_FALSE(::testing::Test::HasFailure());
    {
        auto db = std::move(SqliteDatabase::open(path)).value();
        ASSERT_TRUE(
            db.exec(QStringLiteral("CREATE TEMP TABLE kept AS SELECT * FROM site_environments;"
                                   "DELETE FROM site_environments;"
                                   "INSERT INTO site_environments SELECT * FROM kept ORDER BY position DESC;"
                                   "INSERT INTO site_environments VALUES('%1', "
                                   "'00000000-0000-0000-0000-00000000000A', 5);")
                        .arg(uuidString(first)))
                .ok());
    }
    auto store = std::move(ModelStore::open(path, home.secureStore(), home.ports())).value();
    ModelContext& ctx = store->mainContext();
    const ProjectSite* a = ctx.site(first);
    const ProjectSite* b = ctx.site(second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(idsOf(a->environments()), (QList<QUuid>{environments[2], environments[0], environments[1]}));
    EXPECT_EQ(idsOf(b->environments()), (QList<QUuid>{environments[1], environments[2]}));
    QList<QUuid> both{first, second};
    std::sort(both.begin(), both.end());
    for (const RuntimeEnvironment* e : ctx.fetch<RuntimeEnvironment>())
        EXPECT_EQ(sortedIdsOf(e->sites()), e->id() == environments[0] ? QList<QUuid>{first} : both);
}

// Rows of one site that another site's rows interrupt, rows of a site that is gone, one after the
// other, and ids in lower case: each row goes to the record it names, or nowhere.
TEST(StoreLinks, EachRowGoesToTheSiteItNames) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    const auto [first, second, environments] = saveTwoSites(home, path, 2, {0, 1}, {1});
    ASSERT_FALSE(::testing::Test::HasFailure());
    {
        const QString gone = QStringLiteral("00000000-0000-0000-0000-00000000000A");
        auto db = std::move(SqliteDatabase::open(path)).value();
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM site_environments;"
                                           "INSERT INTO site_environments VALUES('%1', '%3', 0);"
                                           "INSERT INTO site_environments VALUES('%2', '%3', 0);"
                                           "INSERT INTO site_environments VALUES('%2', '%4', 1);"
                                           "INSERT INTO site_environments VALUES('%6', '%4', 1);"
                                           "INSERT INTO site_environments VALUES('%5', '%7', 0);")
                                .arg(uuidString(first), gone, uuidString(environments[0]),
                                     uuidString(environments[1]), uuidString(second),
                                     uuidString(first).toLower(), uuidString(environments[1]).toLower()))
                        .ok());
    }
    auto store = std::move(ModelStore::open(path, home.secureStore(), home.ports())).value();
    ModelContext& ctx = store->mainContext();
    EXPECT_EQ(idsOf(ctx.site(first)->environments()), environments);
    EXPECT_EQ(idsOf(ctx.site(second)->environments()), QList<QUuid>{environments[1]});
    QList<QUuid> both{first, second};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(sortedIdsOf(ctx.environment(environments[0])->sites()), QList<QUuid>{first});
    EXPECT_EQ(sortedIdsOf(ctx.environment(environments[1])->sites()), both);
}

// Many sites on many environments, each environment named on the rows of many sites: every site
// gets back its own environments in order.
TEST(StoreLinks, ManySitesOnManyEnvironmentsComeBackAsSaved) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    QHash<QUuid, QList<QUuid>> saved;
    {
        auto store = std::move(ModelStore::open(path, home.secureStore(), home.ports())).value();
        QList<RuntimeEnvironment*> environments;
        for (int i = 0; i < 300; ++i)
            environments.append(
                new RuntimeEnvironment(QStringLiteral("E%1").arg(i), RuntimeType::Ruby, QStringLiteral("3")));
        for (int i = 0; i < 400; ++i) {
            auto* site = new ProjectSite(QStringLiteral("S%1").arg(i), QStringLiteral("/s%1").arg(i));
            site->setEnvironments({environments[(7 * i) % 300], environments[(7 * i + 150) % 300],
                                   environments[(11 * i + 1) % 300]});
            store->mainContext().insert(site);
            saved.insert(site->id(), idsOf(site->environments()));
        }
        ASSERT_TRUE(store->mainContext().save().ok());
    }
    auto store = std::move(ModelStore::open(path, home.secureStore(), home.ports())).value();
    const QList<ProjectSite*> sites = store->mainContext().fetch<ProjectSite>();
    ASSERT_EQ(sites.size(), saved.size());
    for (const ProjectSite* site : sites)
        EXPECT_EQ(idsOf(site->environments()), saved.value(site->id())) << site->name().toStdString();
}
