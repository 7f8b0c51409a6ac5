#include "runtimes/EnvironmentFactory.h"

#include "RuntimeTestSupport.h"
#include "models/ProjectVersionFiles.h"
#include "models/RuntimeEnvironment.h"
#include "platform/ProcessCommandExecutor.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;

TEST(EnvironmentFactory, ReadsRubyVersionFiles) {
    TempHome home;
    const QString project = home.file(QStringLiteral("app"));
    EXPECT_EQ(project_versions::readRubyVersionFile(project), std::nullopt);
    writeFile(project + QStringLiteral("/.ruby-version"), "3.3.0\n");
    EXPECT_EQ(project_versions::readRubyVersionFile(project), QStringLiteral("3.3.0"));
    writeFile(project + QStringLiteral("/.ruby-version"), "ruby-3.3.0");
    EXPECT_EQ(project_versions::readRubyVersionFile(project), QStringLiteral("ruby-3.3.0"));
    writeFile(project + QStringLiteral("/.ruby-version"), "");
    EXPECT_EQ(project_versions::readRubyVersionFile(project), QString());
    writeFile(project + QStringLiteral("/.ruby-version"), "\xff\xfe3.3.0");
    EXPECT_EQ(project_versions::readRubyVersionFile(project), std::nullopt);
}

TEST(EnvironmentFactory, ReadsTheGemfileRubyLine) {
    TempHome home;
    const QString project = home.file(QStringLiteral("app"));
    const std::pair<const char*, const char*> cases[] = {
        {"ruby \"3.3.0\"", "3.3.0"},
        {"ruby '3.2.2'", "3.2.2"},
        {"   ruby \"~> 3.2\"", "~> 3.2"},
        {"ruby \"3.3.0\", engine: \"jruby\"", "3.3.0"},
        {"ruby \"3.1.0'", "3.1.0"},
        {"# ruby \"3.1.0\"\nruby\"3.3.0\"\nruby\t\"3.0.0\"\nruby file: \".ruby-version\"", nullptr},
        {"source 'https://rubygems.org'\nruby '3.4.1'\nruby '3.0.0'", "3.4.1"},
    };
    for (const auto& [text, expected] : cases) {
        writeFile(project + QStringLiteral("/Gemfile"), text);
        const auto version = project_versions::readGemfileRubyVersion(project);
        if (expected)
            EXPECT_EQ(version, QString::fromUtf8(expected)) << text;
        else
            EXPECT_EQ(version, std::nullopt) << text;
    }
}

TEST(EnvironmentFactory, AsksRubyForItsVersion) {
    TempHome home;
    ProcessCommandExecutor executor;
    const QString ruby = home.file(QStringLiteral("ruby"));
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
    writeVersionProgram(ruby, "ruby 3.3.0", 1);
    EXPECT_EQ(EnvironmentFactory::detectRubyVersion(executor, ruby), std::nullopt);
}

TEST(EnvironmentFactory, MakesAPendingNodeEnvironment) {
    TempHome home;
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
