#include "process/ShellScripts.h"
#include "Snapshots.h"
#include "platform/ProcessCommandExecutor.h"
#include "process/ProcessLaunch.h"
#include "support/QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::shell;

namespace {

// Runs a bash script and returns its standard output.
QString bash(const QString& script) {
    ProcessCommandExecutor executor;
    ExecutionConfig config;
    config.logOutput = false;
    const auto outcome = executor.execute({QStringLiteral("bash"), QStringLiteral("-c"), script}, config);
    return outcome.ok() ? outcome.value().standardOutput : QStringLiteral("<failed>");
}

QString singleQuotedForBash(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

TEST(ShellScriptsTest, ScriptTextsHaveTheirExactSizeAndForm) {
    struct Case {
        QByteArray text;
        qsizetype bytes;
        qsizetype lines;
        QByteArray secondLine;
    };
    const Case cases[] = {
        {rubyExecScript(), 1527, 56, "# Velmora.app Universal Command Executor"},
        {rubyRehashScript(), 1580, 48, "# Velmora.app Rehash - Regenerate shims based on active environment"},
        {nodeExecScript(), 2285, 72, "# Velmora.app Node.js Universal Command Executor"},
        {nodeRehashScript(), 2394, 63,
         "# Velmora.app Node.js Rehash - Regenerate shims based on active environment"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text.size(), c.bytes);
        const QList<QByteArray> lines = c.text.split('\n');
        EXPECT_EQ(lines.size(), c.lines);
        EXPECT_EQ(lines[0], "#!/bin/bash");
        EXPECT_EQ(lines[1], c.secondLine);
        EXPECT_EQ(lines.last(), "fi");
        EXPECT_FALSE(c.text.contains('\r') || c.text.contains('\t'));
    }
    EXPECT_EQ(rubyExecScript().split('\n')[11], "    ");
    EXPECT_EQ(nodeRehashScript().split('\n')[5], "QUENLOW_EXEC=\"$HOME/.velmora/node/bin/quenlow-exec\"");
}

TEST(ShellDetectionTest, LastPathComponentOfShellElseZsh) {
    struct Case {
        std::optional<QString> shell;
        SupportedShell expected;
    };
    const Case cases[] = {{std::nullopt, SupportedShell::Zsh},
                          {QString(), SupportedShell::Zsh},
                          {QStringLiteral("/bin/sh"), SupportedShell::Zsh},
                          {QStringLiteral("/usr/local/bin/bash"), SupportedShell::Bash},
                          {QStringLiteral("/usr/bin/fish"), SupportedShell::Fish},
                          {QStringLiteral("/bin/tcsh"), SupportedShell::Tcsh},
                          {QStringLiteral("/bin/Bash"), SupportedShell::Zsh}};
    for (const Case& c : cases)
        EXPECT_EQ(detectShell(c.shell), c.expected)
            << c.shell.value_or(QStringLiteral("(unset)")).toStdString();
    EXPECT_EQ(configFileName(SupportedShell::Bash, Platform::Linux), QStringLiteral(".bashrc"));
    EXPECT_EQ(configFileName(SupportedShell::Bash, Platform::MacOS), QStringLiteral(".bash_profile"));
    EXPECT_EQ(configFileName(SupportedShell::Fish, Platform::Linux),
              QStringLiteral(".config/fish/config.fish"));
}

TEST(ShellBlockTest, AppendedAfterAnEmptyLineOnceAndInTheFilesLineEnds) {
    const QString shims = QStringLiteral("/h/.velmora/shims");
    const QString block =
        QStringLiteral("# Velmora.app Configuration - DO NOT EDIT\nexport PATH=\"/h/.velmora/shims:$PATH\"\n"
                       "# End Velmora.app Configuration");
    EXPECT_EQ(withShimsBlock(QString(), Runtime::Ruby, SupportedShell::Zsh, shims),
              QStringLiteral("\n\n") + block);
    EXPECT_EQ(withShimsBlock(QStringLiteral("alias a=b\n"), Runtime::Ruby, SupportedShell::Zsh, shims),
              QStringLiteral("alias a=b\n\n\n") + block);
    EXPECT_EQ(withShimsBlock(QStringLiteral("a\r\nb\r\n"), Runtime::Ruby, SupportedShell::Bash, shims),
              QStringLiteral("a\r\nb\r\n\r\n\r\n") +
                  QString(block).replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    EXPECT_EQ(withShimsBlock(QStringLiteral("export PATH=\"/h/.velmora/shims:$PATH\""), Runtime::Ruby,
                             SupportedShell::Zsh, shims),
              std::nullopt);
    EXPECT_EQ(withShimsBlock(QStringLiteral("# old Velmora.app Configuration"), Runtime::Ruby,
                             SupportedShell::Zsh, QStringLiteral("/other")),
              std::nullopt);
    // The Ruby marker is not part of the Node.js one, so both blocks stand side by side.
    const QString withNode = *withShimsBlock(QString(), Runtime::Node, SupportedShell::Zsh,
                                             QStringLiteral("/h/.velmora/node/shims"));
    EXPECT_TRUE(withShimsBlock(withNode, Runtime::Ruby, SupportedShell::Zsh, shims).has_value());
    EXPECT_EQ(pathLine(SupportedShell::Tcsh, shims),
              QStringLiteral("setenv PATH \"/h/.velmora/shims:$PATH\""));
    EXPECT_EQ(pathLine(SupportedShell::Fish, shims), QStringLiteral("set -gx PATH '/h/.velmora/shims' $PATH"));
}

TEST(ShellBlockTest, AnOddHomePathStaysAPathWhenTheBlockIsRead) {
    const QString odd = QStringLiteral("/tmp/it's \"$(touch /tmp/velmora-pwned)\" `id`/.velmora/shims");
    const QString line = pathLine(SupportedShell::Bash, odd);
    const QString out =
        bash(QStringLiteral("PATH=/usr/bin:/bin; ") + line + QStringLiteral("; printf %s \"$PATH\""));
    EXPECT_EQ(out, odd + QStringLiteral(":/usr/bin:/bin"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/velmora-pwned")));
    EXPECT_EQ(pathLine(SupportedShell::Tcsh, QStringLiteral("/a'b$c")),
              QStringLiteral("setenv PATH '/a'\\''b$c:'$PATH:q"));
}

RuntimeSnapshot rubySnapshot() {
    return test::rubySnapshot(QStringLiteral("Ruby \"3\" $HOME `x` \\n"));
}

TEST(ActiveEnvironmentTest, RubyFileIsSixEscapedLines) {
    const auto text = rubyActiveEnvironment(rubySnapshot());
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, QByteArray("RUBY_APP_ENVIRONMENT=\"Ruby \\\"3\\\" \\$HOME \\`x\\` \\\\n\"\n"
                                "RUBY_APP_VERSION=\"3.3.0\"\n"
                                "RUBY_ROOT=\"/R/versions/ruby/3.3.0\"\n"
                                "RUBY_BIN_PATH=\"/R/versions/ruby/3.3.0/bin\"\n"
                                "GEM_HOME=\"/R/versions/ruby/3.3.0/gems/default\"\n"
                                "GEM_PATH=\"/R/versions/ruby/3.3.0/gems/default\""));
    const QString sourced =
        bash(QStringLiteral("source /dev/stdin <<< ") + singleQuotedForBash(QString::fromUtf8(*text)) +
             QStringLiteral("; printf %s \"$RUBY_APP_ENVIRONMENT\""));
    EXPECT_EQ(sourced, rubySnapshot().name);
    RuntimeSnapshot node = rubySnapshot();
    node.runtimeType = RuntimeType::NodeJs;
    EXPECT_FALSE(rubyActiveEnvironment(node).has_value());
}

TEST(ActiveEnvironmentTest, NodeFileIsEightLinesWithThePackageManager) {
    RuntimeSnapshot r = test::nodeSnapshot();
    EXPECT_EQ(*nodeActiveEnvironment(r),
              QByteArray("NODE_APP_ENVIRONMENT=\"Node 20\"\nNODE_APP_VERSION=\"20.1.0\"\n"
                         "NODE_ROOT=\"/N\"\nNODE_BIN_PATH=\"/N/bin\"\n"
                         "NPM_GLOBAL_PATH=\"/N/lib/node_modules\"\n"
                         "NPM_GLOBAL_BIN_PATH=\"/N/lib/node_modules/bin\"\n"
                         "PACKAGE_MANAGER=\"npm\"\nPACKAGE_MANAGER_BIN_PATH=\"/N/bin/npm\""));
    r.packageManager = PackageManager::Pnpm;
    EXPECT_TRUE(nodeActiveEnvironment(r)->endsWith(
        "PACKAGE_MANAGER=\"pnpm\"\nPACKAGE_MANAGER_BIN_PATH=\"/N/bin/pnpm\""));
    r.packageManagerPath = QStringLiteral("/opt/pnpm");
    EXPECT_TRUE(nodeActiveEnvironment(r)->endsWith("PACKAGE_MANAGER_BIN_PATH=\"/opt/pnpm\""));
    r.nodeModulesPath.reset();
    EXPECT_FALSE(nodeActiveEnvironment(r).has_value());
}

} // namespace
