/*
 * Drives a ModelRegistry through loads that run on a background TaskOwner and checks what it
 * publishes on the main thread. A call to loadModels sets the loading state and the project path
 * at once, while the models and the update time arrive later through a posted call. The tests
 * therefore run waitUntil before they read results. Most of them parse a schema.rb written to a
 * temporary project; the test with two overlapping loads passes in its own loader to decide which
 * finishes first.
 */
#include "sites/rails/ModelRegistry.h"

#include "models/ProjectSite.h"
#include "platform/MainThread.h"
#include "platform/TaskOwner.h"
#include "support/DeliveredCalls.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <map>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Keeps the registry's own order, so comparing the returned list also checks how the models are
// sorted.
QStringList modelNames(const ModelRegistry& registry) {
    QStringList names;
    for (const ActiveRecordModel& model : registry.models())
        names << model.name;
    return names;
}

// The tables text is placed between the define line and its closing end, so each table must bring
// its own "end" and line break.
void writeSchema(const QTemporaryDir& project, const QByteArray& tables) {
    writeFile(project.filePath(u"db/schema.rb"_s),
              "ActiveRecord::Schema[7.1].define(version: 2024_01_01_000000) do\n" + tables + "end\n");
}

// Each test has its own background queue, so nothing of one test runs on into the next.
class ModelRegistryTest : public ::testing::Test {
protected:
    // Registries created in a test body are given this queue. As a fixture member it is destroyed
    // after the body's locals, so it outlives them.
    TaskOwner background{u"test.model-registry"_s, TaskOwner::Kind::Concurrent};
};

// Runs the call on the main thread after everything posted there before it.
void postAfterThePending(std::function<void()> call) {
    // The receiver is the application and not a registry, so the call is still delivered after a
    // test has destroyed its registry.
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    postToMain(app, std::move(call));
}

ActiveRecordModel modelNamed(const QString& name) {
    ActiveRecordModel model;
    model.name = name;
    return model;
}

} // namespace

TEST_F(ModelRegistryTest, startsEmptyAndIdle) {
    ModelRegistry registry(background);
    EXPECT_TRUE(registry.models().empty());
    EXPECT_FALSE(registry.isLoading());
    EXPECT_EQ(registry.lastUpdated(), std::nullopt);
    EXPECT_EQ(registry.siteProjectPath(), std::nullopt);
}

TEST_F(ModelRegistryTest, loadsTheModelsOfTheMainSchemaOffTheMainThread) {
    QTemporaryDir project;
    writeSchema(project,
                "  create_table \"users\" do |t|\n  end\n  create_table \"blog_posts\" do |t|\n  end\n");
    ModelRegistry registry(background);
    QSignalSpy loading(&registry, &ModelRegistry::isLoadingChanged);
    bool publishedOnMain = true;
    QObject::connect(&registry, &ModelRegistry::modelsChanged, &registry,
                     [&publishedOnMain] { publishedOnMain = publishedOnMain && QThread::currentThread() == qApp->thread(); });

    // Taken before the load starts, so the update time checked below can't be earlier.
    const QDateTime before = QDateTime::currentDateTime();
    registry.loadModels(project.path());
    // The state can be checked without a race: the result is published through the main thread's
    // event loop, which doesn't run again until waitUntil.
    EXPECT_TRUE(registry.isLoading());
    EXPECT_EQ(registry.siteProjectPath(), project.path());
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));

    // Table names become singular class names, "blog_posts" giving "BlogPost". The schema lists
    // users first, so this order shows that the models are sorted by name.
    EXPECT_EQ(modelNames(registry), (QStringList{u"BlogPost"_s, u"User"_s}));
    ASSERT_TRUE(registry.lastUpdated());
    EXPECT_GE(*registry.lastUpdated(), before);
    // One change when the load starts and one when it ends.
    EXPECT_EQ(loading.count(), 2);
    EXPECT_TRUE(publishedOnMain);
}

TEST_F(ModelRegistryTest, aReloadKeepsThePreviousModelsUntilTheNewOnesArrive) {
    QTemporaryDir project;
    writeSchema(project, "  create_table \"users\" do |t|\n  end\n");
    ModelRegistry registry(background);
    registry.loadModels(project.path());
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));

    QTemporaryDir empty; // no db folder at all
    registry.loadModels(empty.path());
    EXPECT_TRUE(registry.isLoading());
    // The path already names the new project at this point while the models are still those of the
    // old one.
    EXPECT_EQ(modelNames(registry), QStringList{u"User"_s});
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));
    // A project without a schema still completes its load. It replaces the earlier models with an
    // empty list instead of leaving them in place.
    EXPECT_TRUE(registry.models().empty());
    EXPECT_TRUE(registry.lastUpdated());
    EXPECT_EQ(registry.siteProjectPath(), empty.path());
}

TEST_F(ModelRegistryTest, loadsASitesProjectAndKeepsTheSite) {
    TempHome home;
    QTemporaryDir project;
    writeSchema(project, "  create_table \"users\" do |t|\n  end\n");
    ProjectSite site(u"Blog"_s, project.path());
    ModelRegistry registry(background);
    registry.loadModels(site);
    // The registry reports the address of this very object. The site is declared before the
    // registry, so it is destroyed after it.
    EXPECT_EQ(registry.site(), &site);
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));
    EXPECT_EQ(modelNames(registry), QStringList{u"User"_s});

    // A load by path alone belongs to no site.
    registry.loadModels(project.path());
    EXPECT_EQ(registry.site(), nullptr);
    // Lets the second load end before the temporary project folder is removed.
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));
}

TEST_F(ModelRegistryTest, aRegistryClosedDuringALoadIsNotTouched) {
    QTemporaryDir project;
    writeSchema(project, "  create_table \"users\" do |t|\n  end\n");
    // Held by pointer so that the test can destroy the registry while its load is under way.
    auto registry = std::make_unique<ModelRegistry>(background);
    registry->loadModels(project.path());
    registry.reset();
    // The load still finishes and posts its result; the guard drops it.
    ASSERT_TRUE(background.waitIdle(std::chrono::seconds(30)));
    // The flag is set by a call queued behind the load's result. Once it is true, that result has
    // been delivered to a registry that no longer exists, which is the moment the guard is needed.
    bool done = false;
    postAfterThePending([&done] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

// Two loads whose loaders each wait for the test's word. Whatever order they finish in, only the
// newer one publishes, and the loading state lasts until it has.
TEST_F(ModelRegistryTest, anOvertakenLoadNeitherReplacesTheModelsNorEndsTheLoading) {
    for (const bool olderFinishesFirst : {true, false}) {
        SCOPED_TRACE(olderFinishesFirst ? "older load finishes first" : "older load finishes last");
        // Both entries are created before a load starts. The loaders then only look them up from
        // their threads, and the map is not changed while they do.
        std::map<QString, std::promise<void>> release;
        release[u"older"_s];
        release[u"newer"_s];
        // Atomic because the loaders raise it on background threads while the main thread polls
        // it.
        std::atomic<int> returned = 0;
        // Declared after the promises and the counter and before the registry, so destruction runs
        // registry, queue, then the data the loaders refer to.
        auto queue =
            std::make_unique<TaskOwner>(u"test.model-registry.loads"_s, TaskOwner::Kind::Concurrent);
        // Stands in for the schema reading: it blocks until its path is released, then returns one
        // model named after that path, so the published name tells which load won. A promise hands
        // out its future only once, so each path can be loaded once per round.
        ModelRegistry registry(*queue, [&release, &returned](const QString& path) {
            release.at(path).get_future().wait();
            ++returned;
            return std::vector<ActiveRecordModel>{modelNamed(path)};
        });
        QSignalSpy published(&registry, &ModelRegistry::modelsChanged);
        DeliveredCalls delivered;

        registry.loadModels(u"older"_s);
        registry.loadModels(u"newer"_s);
        if (olderFinishesFirst) {
            release[u"older"_s].set_value();
            // The counter rises inside the loader, before its result is posted, so this alone
            // doesn't show that the registry has seen the result.
            ASSERT_TRUE(waitUntil([&] { return returned == 1; }));
            // The older result has reached the registry (and been turned away) once its call is
            // delivered; the newer load is still held.
            ASSERT_TRUE(waitUntil([&] { return delivered.count() >= 1; }));
            ASSERT_TRUE(deliverPostedEvents());
            // The overtaken result must leave everything as it was: still loading, no models and
            // no update time.
            EXPECT_TRUE(registry.isLoading());
            EXPECT_TRUE(registry.models().empty());
            EXPECT_EQ(registry.lastUpdated(), std::nullopt);
            release[u"newer"_s].set_value();
            ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));
        } else {
            release[u"newer"_s].set_value();
            ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));
            // Kept so that the comparison after the older load ends shows that a late result
            // doesn't renew the time.
            const std::optional<QDateTime> publishedAt = registry.lastUpdated();
            release[u"older"_s].set_value();
            // The older load posts its result before it ends.
            ASSERT_TRUE(queue->waitIdle(std::chrono::seconds(30)));
            bool drained = false;
            // Queued behind the older result, so once the flag is set the registry has already had
            // the chance to react to it.
            postAfterThePending([&drained] { drained = true; });
            ASSERT_TRUE(waitUntil([&] { return drained; }));
            EXPECT_EQ(registry.lastUpdated(), publishedAt);
        }
        EXPECT_FALSE(registry.isLoading());
        EXPECT_EQ(modelNames(registry), QStringList{u"newer"_s});
        // Counted over the whole round: in either order the overtaken load emits no modelsChanged
        // at all.
        EXPECT_EQ(published.count(), 1);
        EXPECT_EQ(registry.siteProjectPath(), u"newer"_s);
    }
}
