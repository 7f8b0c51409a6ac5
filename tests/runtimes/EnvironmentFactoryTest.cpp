/*
 * Checks how a Ruby version is read from a program's output and what a newly created Node
 * environment contains. The version test writes small programs into a temporary home and runs them
 * through the real command executor.
 */
#include "runtimes/EnvironmentFactory.h"

#include "RuntimeTestSupport.h"
#include "models/RuntimeEnvironment.h"
#include "platform/ProcessCommandExecutor.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;

TEST(EnvironmentFactory, AsksRubyForItsVersion) {
    TempHome home;
    ProcessCommandExecutor executor;
    const QString ruby = home.file(QStringLiteral("ruby"));
    // A null expectation means that no version is found. A patch level is split off with a plus
    // sign, so 2.7.8p225 becomes 2.7.8+p225, and a bare number is accepted without the word
    // "ruby".
    const std::pair<QByteArray, const char*> cases[] = {
        {"ruby 3.3.0 (2023-12-25 revision 5124f9ac75) [x86_64-linux]", "3.3.0"},
        {"ruby 2.7.8p225 (2023-03-30 revision 1f4d455848) [x86_64-linux]", "2.7.8+p225"},
        {"3.2.2", "3.2.2"},
        {"no version here", nullptr},
    };
    for (const auto& [output, expected] : cases) {
        writeVersionProgram(ruby, output);
        const auto version = EnvironmentFactory::detectRubyVersion(executor, ruby);
        EXPECT_EQ(version, expected ? std::optional<QString>(QString::fromUtf8(expected)) : std::nullopt);
    }
    // The text alone would give 3.3.0; the exit status of 1 makes the result empty.
    writeVersionProgram(ruby, "ruby 3.3.0", 1);
    EXPECT_EQ(EnvironmentFactory::detectRubyVersion(executor, ruby), std::nullopt);
}

TEST(EnvironmentFactory, MakesAPendingNodeEnvironment) {
    TempHome home;
    // The environment is not put into any store, so the test owns it and has to delete it.
    std::unique_ptr<RuntimeEnvironment> env(EnvironmentFactory::createNodeEnvironment(
        QStringLiteral("Node 20"), QStringLiteral("20.11.0"), PackageManager::Yarn, std::nullopt));
    EXPECT_EQ(env->runtimeType(), RuntimeType::NodeJs);
    EXPECT_EQ(env->installationStatus(), InstallationStatus::Pending);
    const auto config = env->configuration();
    ASSERT_TRUE(config.nodejs.has_value());
    EXPECT_EQ(config.nodejs->packageManager, PackageManager::Yarn);
    EXPECT_FALSE(config.nodejs->globalPackagesPath.has_value());
    EXPECT_TRUE(config.nodejs->customRegistries.isEmpty());
    EXPECT_FALSE(config.ruby.has_value());
}
