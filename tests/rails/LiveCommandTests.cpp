#include "RailsFixture.h"

#include "rails/RailsListings.h"
#include "rails/RoutesListing.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::rails;

// Each command once against the real application with Debian's Ruby, Rails and Bundler.
class LiveRailsCommands : public ::testing::Test {
protected:
    test::RailsFixtureApp app;
};

TEST_F(LiveRailsCommands, RoutesListTheApplicationAndItsEngine) {
    const auto routes = runRoutesCommand(app.site());
    ASSERT_TRUE(routes) << routes.error().message.toStdString();
    EXPECT_EQ(routes.value().size(), 22);
}

TEST_F(LiveRailsCommands, RakeTasksListTheApplicationsOwn) {
    const auto tasks = listRakeTasks(app.site());
    ASSERT_TRUE(tasks) << tasks.error().message.toStdString();
    int own = 0;
    for (const RakeTask& task : tasks.value())
        own += task.taskType == TaskType::App && task.nameSpace == QStringLiteral("shop");
    EXPECT_EQ(own, 2);
}

TEST_F(LiveRailsCommands, ATaskRunsWithItsArgumentsAsOneText) {
    const RakeTask greet = RakeTask::make(QStringLiteral("greet[name]"), QStringLiteral("shop:greet[name]"),
                                          QStringLiteral("shop"), QString());
    const auto output =
        runRakeTask(app.site(), buildRakeTaskCommand(greet, {QStringLiteral("Ada; rm -rf x")}));
    ASSERT_TRUE(output) << output.error().message.toStdString();
    EXPECT_EQ(output.value(), QStringLiteral("Hello, Ada; rm -rf x!\n"));
    const auto refused = runRakeTask(app.site(), QStringLiteral("-T"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, QStringLiteral("RakeTaskError"));
}

TEST_F(LiveRailsCommands, NotesAndStatisticsAreRead) {
    const auto notes = listNotes(app.site());
    ASSERT_TRUE(notes) << notes.error().message.toStdString();
    EXPECT_EQ(notes.value().size(), 4);
    const auto stats = listStats(app.site());
    ASSERT_TRUE(stats) << stats.error().message.toStdString();
    EXPECT_EQ(stats.value().categories.size(), 4);
    ASSERT_TRUE(stats.value().totals);
    EXPECT_GT(stats.value().totals->codeLOC, 0);
}

TEST_F(LiveRailsCommands, NotesAndStatisticsNeverWriteTheProjectsLockFile) {
    const QString lock = app.path() + QStringLiteral("/Gemfile.lock");
    ASSERT_TRUE(QFile::remove(lock));
    const auto stats = listStats(app.site());
    const auto notes = listNotes(app.site());
    EXPECT_FALSE(QFile::exists(lock)); // Bundler was not let to make it again
    ASSERT_FALSE(stats); // and the listing says it could not run
    EXPECT_FALSE(stats.error().message.isEmpty());
    EXPECT_FALSE(notes);
    EXPECT_EQ(commandEnvironment(app.site(), {}).value(QStringLiteral("BUNDLE_FROZEN")), QString());
}
