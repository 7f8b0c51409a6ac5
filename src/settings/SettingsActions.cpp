/*
 * Starts the user's chosen editor or terminal on a path. The open methods ask the settings for the
 * program, stop with a printed message when it is empty, derive a working directory from the path
 * and hand over to launchApplication. That method builds the command list for the executor and
 * looks at the outcome in a callback, so the open methods themselves return no result to their
 * caller.
 */
#include "settings/SettingsActions.h"

#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"
#include "settings/SimplifiedAppSettings.h"

#include <QFileInfo>

namespace velmora {

namespace {
// env reports a program it cannot find or run with these statuses.
bool isLaunchFailure(const ExecutionError& error) {
    // Separates a program that never started from one that started and ended badly. Exit status
    // 127 counts as a launch failure, while status 1 is the program's own result and a timeout
    // means it was running, so neither is reported.
    switch (error.kind) {
    case ExecutionError::Kind::ProcessStartFailed:
    case ExecutionError::Kind::InvalidCommand:
        return true;
    case ExecutionError::Kind::CommandFailed:
        return error.exitCode == 126 || error.exitCode == 127;
    case ExecutionError::Kind::Timeout:
        return false;
    }
    return false;
}
} // namespace

// A path that is not an existing folder is treated as a file: "/a/b.txt" gives "/a", and so does a
// missing "/a/b". The result is absolute even for a relative path.
QString workingDirectoryFor(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

SettingsActions::SettingsActions(SimplifiedAppSettings& settings, CommandExecutor& executor, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_executor(executor) {}

void SettingsActions::openInCodeEditor(const std::optional<QString>& path) {
    const QString program = m_settings.codeEditorPath();
    if (program.isEmpty()) {
        SystemLog::print(QStringLiteral("No valid code editor configured"));
        return;
    }
    if (path)
        launchApplication(program, {*path}, workingDirectoryFor(*path));
    else
        launchApplication(program, {}, std::nullopt);
}

void SettingsActions::openInTerminal(const std::optional<QString>& path) {
    const QString program = m_settings.terminalPath();
    if (program.isEmpty()) {
        SystemLog::print(QStringLiteral("No valid terminal configured"));
        return;
    }
    // The folder is passed only as the working directory, not as an argument, because the argument
    // list is empty here. For a file the terminal opens in the folder that holds it.
    launchApplication(program, {}, path ? std::optional(workingDirectoryFor(*path)) : std::nullopt);
}

void SettingsActions::openInTerminalWithScript(const QString& path) {
    // Terminals here open their first shell in their working directory, so no script is needed.
    openInTerminal(path);
}

void SettingsActions::launchApplication(const QString& program, const QStringList& arguments,
                                        const std::optional<QString>& workingDirectory) {
    ExecutionConfig config;
    config.workingDirectory = workingDirectory;
    config.logOutput = false;
    config.logPrefix = QStringLiteral("SettingsActions");
    // The program is the first list element and each argument stays an element of its own, so a
    // path with spaces needs no quoting. The callback tests ok() before it reads error().
    m_executor.executeAsync(QStringList{program} + arguments, config, this,
                            [](const CommandExecutor::Outcome& outcome) {
                                if (!outcome.ok() && isLaunchFailure(outcome.error()))
                                    SystemLog::print(QStringLiteral("Failed to launch application: ") +
                                                     outcome.error().message());
                            });
}

} // namespace velmora
