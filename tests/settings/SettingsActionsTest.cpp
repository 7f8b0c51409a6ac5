/*
 * Checks how SettingsActions opens paths in the chosen editor or terminal, and how LoginItem
 * writes and removes the entry that starts the program at login. The launch tests pass in a
 * recording executor and read the command and working directory back from its calls. Messages are
 * compared as text through printedLines, which captures only what is printed while its function
 * runs. One test uses a real ProcessCommandExecutor, so that the desktop's own reader judges the
 * entry.
 */
#include "settings/SettingsActions.h"
#include "SettingsTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "settings/LoginItem.h"
#include "support/RecordingCommandExecutor.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using velmora::test::SettingsFixture;

using velmora::test::printedLines;

TEST(SettingsActionsTest, EditorGetsThePathAndItsFolderAsWorkingDirectory) {
    SettingsFixture f;
    test::RecordingCommandExecutor executor;
    SettingsActions actions(*f.settings, executor);
    // Installed after the actions object is built, yet found below: the editor is looked up when a
    // path is opened.
    f.install(QStringLiteral("code"));
    // Quotes, a dollar sign and a backslash show that the path travels as one list element, with
    // no shell quoting added.
    const QString folder = f.home.file(QStringLiteral("it's \"my\" $site\\x"));
    QDir().mkpath(folder);
    actions.openInCodeEditor(folder);
    ASSERT_EQ(executor.calls().size(), 1);
    EXPECT_EQ(executor.calls()[0].command, (QStringList{f.binDir + QStringLiteral("/code"), folder}));
    EXPECT_EQ(executor.calls()[0].config.workingDirectory, folder);

    // For a file, the working directory is the folder that holds it.
    velmora::test::writeFile(folder + QStringLiteral("/Gemfile"), "");
    actions.openInCodeEditor(folder + QStringLiteral("/Gemfile"));
    EXPECT_EQ(executor.calls()[1].config.workingDirectory, folder);
}

TEST(SettingsActionsTest, TerminalStartsInTheFolderOrAlone) {
    SettingsFixture f;
    test::RecordingCommandExecutor executor;
    SettingsActions actions(*f.settings, executor);
    const QString folder = f.home.file(QStringLiteral("site 'quoted'"));
    QDir().mkpath(folder);
    // The terminal gets the folder as its working directory and not as an argument. Without a path
    // the directory stays unset, which differs from an empty one.
    actions.openInTerminalWithScript(folder);
    actions.openInTerminal(std::nullopt);
    ASSERT_EQ(executor.calls().size(), 2);
    EXPECT_EQ(executor.calls()[0].command, QStringList{QStringLiteral("x-terminal-emulator")});
    EXPECT_EQ(executor.calls()[0].config.workingDirectory, folder);
    EXPECT_FALSE(executor.calls()[1].config.workingDirectory.has_value());
}

TEST(SettingsActionsTest, ReportsMissingConfigurationAndLaunchFailures) {
    SettingsFixture f;
    test::RecordingCommandExecutor executor;
    SettingsActions actions(*f.settings, executor);
    // "Custom" has no program path stored here, so both actions stop with a message before they
    // reach the executor.
    f.settings->setPreferredCodeEditor(QStringLiteral("Custom"));
    f.settings->setPreferredTerminal(QStringLiteral("Custom"));
    EXPECT_EQ(printedLines([&] { actions.openInCodeEditor(f.home.path()); }),
              QStringLiteral("No valid code editor configured\n"));
    EXPECT_EQ(printedLines([&] { actions.openInTerminal(f.home.path()); }),
              QStringLiteral("No valid terminal configured\n"));
    EXPECT_TRUE(executor.calls().isEmpty());

    // "VS Code" chosen but not installed: env cannot find it, and the launch failure is printed.
    f.settings->setPreferredCodeEditor(QStringLiteral("VS Code"));
    // Events are processed inside the captured function, so that a result delivered through the
    // event loop is printed while the capture is still open.
    const QString out = printedLines([&] {
        actions.openInCodeEditor(f.home.path());
        QCoreApplication::processEvents();
    });
    EXPECT_TRUE(out.startsWith(QStringLiteral("Failed to launch application: "))) << out.toStdString();
    // A program that ran and ended with its own status was launched all the same.
    executor.answerFailure({QStringLiteral("code")}, 1, QStringLiteral("closed"));
    EXPECT_EQ(printedLines([&] {
                  actions.openInCodeEditor(f.home.path());
                  QCoreApplication::processEvents();
              }),
              QString());
}

TEST(LoginItemTest, RegistersAnAutostartEntryAndUnregistersIt) {
    SettingsFixture f;
    // The blank in the program path is why the Exec value below has to be quoted.
    LoginItem item(HomePaths(f.home.path()), QStringLiteral("/opt/Velmora App/bin/velmora"));
    EXPECT_EQ(printedLines([&] { applyLoginItemSetting(item, true); }),
              QStringLiteral("Successfully registered login item\n"));
    EXPECT_EQ(item.entryPath(), f.home.file(QStringLiteral(".config/autostart/velmora.desktop")));
    EXPECT_TRUE(
        velmora::test::readFile(item.entryPath()).contains("Exec=\"/opt/Velmora App/bin/velmora\"\n"));
    EXPECT_EQ(printedLines([&] { applyLoginItemSetting(item, false); }),
              QStringLiteral("Successfully unregistered login item\n"));
    EXPECT_FALSE(item.isRegistered());
    // Unregistering with no entry left still reports success, so the setting can be applied
    // repeatedly.
    EXPECT_EQ(printedLines([&] { applyLoginItemSetting(item, false); }),
              QStringLiteral("Successfully unregistered login item\n"));
}

// The desktop's own reader (GLib, through gio) starts the entry: the program runs from a folder whose
// name holds a line break, a tab, quotes, "$", backquotes, a backslash and blanks.
TEST(LoginItemTest, TheDesktopStartsTheProgramAtAnOddPath) {
    SettingsFixture f;
    const QString marker = f.home.file(QStringLiteral("started"));
    const QString program =
        f.home.file(QStringLiteral("it's \"odd\" $HOME `id` \\ x\nline\ttab\rcr/velmora"));
    // The script leaves a marker file outside the odd folder, so its own text needs no more than
    // single quotes.
    velmora::test::writeFile(program, "#!/bin/sh\necho started > '" + marker.toUtf8() + "'\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
    LoginItem item(HomePaths(f.home.path()), program);
    ASSERT_TRUE(item.registerItem().ok());
    const QByteArray entry = velmora::test::readFile(item.entryPath());
    EXPECT_EQ(entry.count('\n'), 7); // one line per key: nothing in the path ends a line

    ProcessCommandExecutor executor;
    // A successful launch does not prove that the script has run yet, hence the wait for the
    // marker.
    const auto launched = executor.execute({QStringLiteral("gio"), QStringLiteral("launch"), item.entryPath()}, {});
    ASSERT_TRUE(launched.ok()) << launched.error().message().toStdString();
    EXPECT_TRUE(velmora::test::waitUntil([&] { return QFile::exists(marker); }, std::chrono::seconds(20)));
}

TEST(LoginItemTest, ExecValueEscapesQuotesDollarsBackslashesAndPercents) {
    // Two layers of escaping apply. Quoting puts a backslash before a quote, dollar sign,
    // backquote or backslash, and the entry's string format then doubles every backslash. A quote
    // therefore ends up behind two backslashes, and one backslash becomes four. A percent sign is
    // doubled because a single one would start a field code.
    EXPECT_TRUE(LoginItem::desktopEntry(QStringLiteral("/a\"b$c`d\\e%f"))
                    .contains("Exec=\"/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e%%f\"\n"));
}
