/*
 * Checks the environment variables given to commands run after an installation, and the text of
 * the active-environment file that the Node.js shim reads. Most tests only compare strings built
 * from an EnvironmentSnapshot. The last one writes the file and the shim to a temporary home and
 * runs them in a real shell, because only a shell can show whether the quoting holds.
 */
#include "runtimes/PostInstallSteps.h"

#include "process/ShellScripts.h"
#include "support/TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;

namespace {
// The root /r need not exist, since the tests using it only compare text. A test that touches the
// disk has to replace installRoot.
EnvironmentSnapshot env(RuntimeType type, const QString& version) {
    EnvironmentSnapshot s;
    s.name = QStringLiteral("env");
    s.version = version;
    s.runtimeType = type;
    s.installRoot = QStringLiteral("/r");
    return s;
}
} // namespace

TEST(PostInstallSteps, RubyCommandsRunWithTheVersionsGemsAndBin) {
    auto ruby = env(RuntimeType::Ruby, QStringLiteral("3.3.0"));
    const auto vars = PostInstallSteps::rubyCommandEnvironment(ruby, QStringLiteral("/usr/bin"));
    EXPECT_EQ(vars.value(QStringLiteral("PATH")), QStringLiteral("/r/versions/ruby/3.3.0/bin:/usr/bin"));
    // GEM_HOME and GEM_PATH name the same folder inside the version, so gems are installed where
    // they are looked up and two Ruby versions do not share them.
    EXPECT_EQ(vars.value(QStringLiteral("GEM_HOME")), QStringLiteral("/r/versions/ruby/3.3.0/gems/default"));
    EXPECT_EQ(vars.value(QStringLiteral("GEM_PATH")), QStringLiteral("/r/versions/ruby/3.3.0/gems/default"));
    EXPECT_EQ(vars.value(QStringLiteral("RUBY_VERSION")), QStringLiteral("3.3.0"));
    EXPECT_EQ(vars.value(QStringLiteral("RUBYOPT")), QStringLiteral("-W0"));
    EXPECT_EQ(vars.value(QStringLiteral("DISABLE_SPRING")), QStringLiteral("1"));
    EXPECT_EQ(vars.value(QStringLiteral("IRB_USE_AUTOCOMPLETE")), QStringLiteral("false"));
    EXPECT_FALSE(vars.contains(QStringLiteral("NODE_VERSION")));
    // Without an inherited PATH the bin folder is followed by a single ":".
    EXPECT_EQ(PostInstallSteps::rubyCommandEnvironment(ruby, std::nullopt).value(QStringLiteral("PATH")),
              QStringLiteral("/r/versions/ruby/3.3.0/bin:"));
    // A command of the other runtime keeps the application's environment unchanged.
    EXPECT_TRUE(PostInstallSteps::nodeCommandEnvironment(ruby, QStringLiteral("/usr/bin")).isEmpty());
}

TEST(PostInstallSteps, NodeCommandsRunWithTheVersionsBinAndPrefix) {
    const auto vars = PostInstallSteps::nodeCommandEnvironment(
        env(RuntimeType::NodeJs, QStringLiteral("20.11.0")), QStringLiteral("/usr/bin"));
    EXPECT_EQ(vars.value(QStringLiteral("PATH")), QStringLiteral("/r/versions/node/20.11.0/bin:/usr/bin"));
    EXPECT_EQ(vars.value(QStringLiteral("NPM_CONFIG_PREFIX")),
              QStringLiteral("/r/versions/node/20.11.0/lib/node_modules"));
    EXPECT_EQ(vars.value(QStringLiteral("NODE_VERSION")), QStringLiteral("20.11.0"));
    EXPECT_EQ(vars.value(QStringLiteral("FORCE_COLOR")), QStringLiteral("1"));
    EXPECT_FALSE(vars.contains(QStringLiteral("GEM_HOME")));
}

TEST(PostInstallSteps, NodeEnvironmentFileDefaultsToNpm) {
    auto node = env(RuntimeType::NodeJs, QStringLiteral("18.20.0"));
    // PACKAGE_MANAGER is the last line and has no newline after it; code that appends to this text
    // must add one first.
    EXPECT_TRUE(PostInstallSteps::nodeActiveEnvironmentText(node).endsWith(
        QStringLiteral("\nPACKAGE_MANAGER=\"npm\"")));
    EXPECT_TRUE(PostInstallSteps::nodeActiveEnvironmentText(node).startsWith(
        QStringLiteral("NODE_APP_ENVIRONMENT=\"env\"\nNODE_APP_VERSION=\"18.20.0\"\nNODE_ROOT=\"/r/versions/"
                       "node/18.20.0\"")));
}

// The node shims source the active-environment file; a name from the user stays a name there.
TEST(PostInstallSteps, NodeEnvironmentFileKeepsAHostileNameAsData) {
    test::TempHome home;
    const QString pwned = home.file(QStringLiteral("pwned"));
    auto node = env(RuntimeType::NodeJs, QStringLiteral("20.1.0"));
    // The name combines both forms of command substitution, both kinds of quote, a backslash and a
    // variable. If either substitution ran, it would create the pwned file; if only the quoting
    // were off, the printed name would differ.
    node.name = QStringLiteral("x$(touch %1)`touch %1`\"q' \\ $HOME").arg(pwned);
    node.installRoot = home.file(QStringLiteral("root"));
    // The version's node prints the environment name the shim gave it.
    const QString nodeBin = *node.nodeBinPath() + QStringLiteral("/node");
    // The stub prints the name without a newline, which lets the output be compared with node.name
    // exactly.
    test::writeFile(nodeBin, "#!/bin/sh\nprintf %s \"$NODE_APP_ENVIRONMENT\"\n");
    QFile::setPermissions(nodeBin, QFile::permissions(nodeBin) | QFileDevice::ExeOwner);
    const QString shim = home.file(QStringLiteral(".velmora/node/bin/quenlow-exec"));
    test::writeFile(shim, shell::nodeExecScript());
    QFile::setPermissions(shim, QFile::permissions(shim) | QFileDevice::ExeOwner);
    // The shim is started through a link called node, the way a user's command would reach it, and
    // not under its own file name.
    ASSERT_TRUE(QFile::link(shim, home.file(QStringLiteral("node"))));
    test::writeFile(home.file(QStringLiteral(".velmora/node/config/active-environment")),
                    PostInstallSteps::nodeActiveEnvironmentText(node).toUtf8());

    ExecutionConfig config;
    // HOME points to the temporary home, so the file written above is read and not one belonging
    // to the user running the tests.
    config.environment = QMap<QString, QString>{{QStringLiteral("HOME"), home.path()}};
    // Sourcing the file directly tests its quoting alone. The shim run after it also covers
    // passing the value on to the version's node, so a failure in only the second points to the
    // shim.
    const auto sourced = home.executor().execute(
        {QStringLiteral("bash"), QStringLiteral("-c"),
         QStringLiteral("source \"$HOME/.velmora/node/config/active-environment\"; printf %s \"$NODE_APP_ENVIRONMENT\"")},
        config);
    ASSERT_TRUE(sourced.ok()) << sourced.error().message().toStdString();
    EXPECT_EQ(sourced.value().standardOutput, node.name);
    const auto shimmed = home.executor().execute({home.file(QStringLiteral("node"))}, config);
    ASSERT_TRUE(shimmed.ok()) << shimmed.error().message().toStdString();
    EXPECT_EQ(shimmed.value().standardOutput, node.name);
    // This comes last because either of the two runs could have created the file.
    EXPECT_FALSE(QFile::exists(pwned));
}
