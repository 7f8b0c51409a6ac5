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
} // namespace

// A file whose link rows are not in position order (another program wrote them, or they were
// rewritten) still gives every site its environments in position order; a link that names a
// record which is gone is skipped.
TEST(StoreLinks, ComeBackInPositionOrderWhateverOrderTheRowsAreIn) {
    test::TempHome home;
    const QString path = home.paths().storePath();
    QUuid first, second;
    QList<QUuid> environments;
    {
        auto store = std::move(ModelStore::open(path, home.secureStore(), home.ports())).value();
        QList<RuntimeEnvironment*> made;
        for (const char* name : {"A", "B", "C"})
            made.append(
                new RuntimeEnvironment(QString::fromLatin1(name), RuntimeType::Ruby, QStringLiteral("3")));
        auto* a = new ProjectSite(QStringLiteral("First"), QStringLiteral("/first"));
        auto* b = new ProjectSite(QStringLiteral("Second"), QStringLiteral("/second"));
        a->setEnvironments({made[2], made[0], made[1]});
        b->setEnvironments({made[1], made[2]});
        store->mainContext().insert(a);
        store->mainContext().insert(b);
        ASSERT_TRUE(store->mainContext().save().ok());
        first = a->id(), second = b->id();
        environments = idsOf(made);
    }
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
