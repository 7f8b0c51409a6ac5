/*
 * Checks how rake's printed task list becomes RakeTask values, how a task is sorted into app or
 * system, and how a task and its argument values become the text passed to rake. The parsing tests
 * read fields back from captured or literal output, while the other tests call the classifying and
 * command functions directly with small hand-made inputs.
 */
#include "RailsFixture.h"

#include "rails/RakeTasks.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::rails;

TEST(RakeTaskParsing, TheFixtureListingGivesSortedTasksWithArguments) {
    const QList<RakeTask> tasks =
        parseRakeTasksOutput(test::capturedOutput(QStringLiteral("rake_tasks.txt")));
    ASSERT_EQ(tasks.size(), 40);
    // Comparing neighbours is enough to prove the whole list sorted. Equal names are allowed,
    // since rake's output may list a name twice.
    for (qsizetype i = 1; i < tasks.size(); ++i)
        EXPECT_LE(tasks[i - 1].fullName, tasks[i].fullName);
    const auto find = [&](const QString& fullName) {
        for (const RakeTask& task : tasks)
            if (task.fullName == fullName)
                return task;
        // Records the failure without ending the test. The empty task returned next lets the later
        // checks run and report too.
        ADD_FAILURE() << fullName.toStdString();
        return RakeTask{};
    };
    const RakeTask import = find(QStringLiteral("shop:import[file,limit]"));
    EXPECT_EQ(import.nameSpace, QStringLiteral("shop"));
    EXPECT_EQ(import.name, QStringLiteral("import[file,limit]"));
    EXPECT_TRUE(import.hasArguments);
    EXPECT_EQ(import.argumentNames, (QStringList{QStringLiteral("file"), QStringLiteral("limit")}));
    EXPECT_EQ(import.taskType, TaskType::App);
    EXPECT_EQ(import.description,
              QStringLiteral("Import products from a file, optionally limited to a count"));
    const RakeTask status = find(QStringLiteral("db:migrate:status"));
    // Only the first segment is cut off as the namespace, so the name keeps its own colon.
    EXPECT_EQ(status.name, QStringLiteral("migrate:status"));
    EXPECT_EQ(status.taskType, TaskType::System);
    EXPECT_FALSE(find(QStringLiteral("report")).nameSpace);
}

TEST(RakeTaskParsing, LinesAndNamesFollowTheListingRules) {
    // Six lines hold four tasks: "rakeish" and the blank line are passed over, and the repeated b
    // line is kept as a second task.
    const auto tasks =
        parseRakeTasksOutput(QStringLiteral("  rake b # one rake thing # two\nrakeish\n\nrake db:seed[count, "
                                            "size]\nrake x[y\nrake b # one rake thing # two\n"));
    ASSERT_EQ(tasks.size(), 4);
    EXPECT_EQ(tasks[0].fullName, QStringLiteral("b"));
    // The first # starts the description. Later ones, and the word rake inside the text, stay in
    // it.
    EXPECT_EQ(tasks[0].description, QStringLiteral("one rake thing # two"));
    EXPECT_EQ(tasks[1].fullName, QStringLiteral("b"));
    EXPECT_NE(tasks[0].id, tasks[1].id);
    EXPECT_EQ(tasks[2].argumentNames, (QStringList{QStringLiteral("count"), QStringLiteral("size")}));
    EXPECT_TRUE(tasks[2].description.isEmpty());
    // The bracket in x[y is never closed, so it does not count as an argument list.
    EXPECT_FALSE(tasks[3].hasArguments);
}

TEST(RakeTaskParsing, TasksAreClassifiedByNamespaceOrName) {
    // The namespace is matched whatever its case, as DB shows. Without one the name decides:
    // reseed_users is App although it contains "seed".
    struct Case {
        const char* fullName;
        std::optional<QString> nameSpace;
        TaskType type;
    } cases[] = {
        {"DB:x", QStringLiteral("DB"), TaskType::System},
        {"billing:x", QStringLiteral("billing"), TaskType::App},
        {"reseed_users", std::nullopt, TaskType::App},
        {"routes_report", std::nullopt, TaskType::System},
        {"cleanup", std::nullopt, TaskType::System},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyTaskType(QString::fromUtf8(c.fullName), c.nameSpace), c.type) << c.fullName;
}

TEST(RakeTaskRun, TheArgumentIsOneTextAndAnOptionLikeNameIsRefused) {
    const RakeTask seed =
        RakeTask::make(QStringLiteral("seed[count,size]"), QStringLiteral("db:seed[count,size]"),
                       QStringLiteral("db"), QString());
    EXPECT_EQ(buildRakeTaskCommand(seed, {QStringLiteral("10"), QStringLiteral("big")}),
              QStringLiteral("db:seed[10,big]"));
    // Empty values keep their places, so the comma remains and a later value cannot slip into an
    // earlier argument.
    EXPECT_EQ(buildRakeTaskCommand(seed, {QString(), QString()}), QStringLiteral("db:seed[,]"));
    EXPECT_EQ(buildRakeTaskCommand(seed, {}), QStringLiteral("db:seed[count,size]"));
    // A leading dash is what gets a text refused; the dash inside db:seed[-1] is only part of a
    // value.
    EXPECT_TRUE(refusedTaskArgument(QStringLiteral("-e")));
    EXPECT_TRUE(refusedTaskArgument(QStringLiteral("--trace")));
    EXPECT_FALSE(refusedTaskArgument(QStringLiteral("db:seed[-1]")));
}
