#include "sites/rails/ModelRegistry.h"

#include "models/ProjectSite.h"
#include "platform/DispatchQueue.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;
using namespace Qt::Literals::StringLiterals;

namespace {

QStringList modelNames(const ModelRegistry& registry) {
    QStringList names;
    for (const ActiveRecordModel& model : registry.models())
        names << model.name;
    return names;
}

void writeSchema(const QTemporaryDir& project, const QByteArray& tables) {
    writeFile(project.filePath(u"db/schema.rb"_s),
              "ActiveRecord::Schema[7.1].define(version: 2024_01_01_000000) do\n" + tables + "end\n");
}

} // namespace

TEST(ModelRegistry, startsEmptyAndIdle) {
    ModelRegistry registry;
    EXPECT_TRUE(registry.models().empty());
    EXPECT_FALSE(registry.isLoading());
    EXPECT_EQ(registry.lastUpdated(), std::nullopt);
    EXPECT_EQ(registry.siteProjectPath(), std::nullopt);
}

TEST(ModelRegistry, loadsTheModelsOfTheMainSchemaOffTheMainThread) {
    QTemporaryDir project;
    writeSchema(project,
                "  create_table \"users\" do |t|\n  end\n  create_table \"blog_posts\" do |t|\n  end\n");
    ModelRegistry registry;
    QSignalSpy loading(&registry, &ModelRegistry::isLoadingChanged);
    bool publishedOnMain = true;
    QObject::connect(&registry, &ModelRegistry::modelsChanged, &registry,
                     [&publishedOnMain] { publishedOnMain = publishedOnMain && isMainThread(); });

    const QDateTime before = QDateTime::currentDateTime();
    registry.loadModels(project.path());
    EXPECT_TRUE(registry.isLoading());
    EXPECT_EQ(registry.siteProjectPath(), project.path());
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));

    EXPECT_EQ(modelNames(registry), (QStringList{u"BlogPost"_s, u"User"_s}));
    ASSERT_TRUE(registry.lastUpdated());
    EXPECT_GE(*registry.lastUpdated(), before);
    EXPECT_EQ(loading.count(), 2);
    EXPECT_TRUE(publishedOnMain);
}

TEST(ModelRegistry, aReloadKeepsThePreviousModelsUntilTheNewOnesArrive) {
    QTemporaryDir project;
    writeSchema(project, "  create_table \"users\" do |t|\n  end\n");
    ModelRegistry registry;
    registry.loadModels(project.path());
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));

    QTemporaryDir empty; // no db folder at all
    registry.loadModels(empty.path());
    EXPECT_TRUE(registry.isLoading());
    EXPECT_EQ(modelNames(registry), QStringList{u"User"_s});
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));
    EXPECT_TRUE(registry.models().empty());
    EXPECT_TRUE(registry.lastUpdated());
    EXPECT_EQ(registry.siteProjectPath(), empty.path());
}

TEST(ModelRegistry, loadsASitesProjectAndKeepsTheSite) {
    TempHome home;
    QTemporaryDir project;
    writeSchema(project, "  create_table \"users\" do |t|\n  end\n");
    ProjectSite site(u"Blog"_s, project.path());
    ModelRegistry registry;
    registry.loadModels(site);
    EXPECT_EQ(registry.site(), &site);
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));
    EXPECT_EQ(modelNames(registry), QStringList{u"User"_s});

    // A load by path alone belongs to no site.
    registry.loadModels(project.path());
    EXPECT_EQ(registry.site(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !registry.isLoading(); }));
}

TEST(ModelRegistry, aRegistryClosedDuringALoadIsNotTouched) {
    QTemporaryDir project;
    writeSchema(project, "  create_table \"users\" do |t|\n  end\n");
    auto registry = std::make_unique<ModelRegistry>();
    registry->loadModels(project.path());
    registry.reset();
    // The load still finishes and posts its result; the guard drops it.
    std::promise<void> drained;
    DispatchQueue::global().asyncBarrier([&drained] { drained.set_value(); });
    drained.get_future().wait();
    bool done = false;
    runOnMain([&done] { done = true; });
    EXPECT_TRUE(waitUntil([&] { return done; }));
}
