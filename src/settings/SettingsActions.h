#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

class CommandExecutor;
class SimplifiedAppSettings;

// Opens folders in the user's editor or terminal. The configured program is started through the
// command executor with an argument list and the folder as its working directory; no shell text is
// built from a path. Problems are printed to standard output, never shown.
class SettingsActions : public QObject {
    Q_OBJECT
public:
    SettingsActions(SimplifiedAppSettings& settings, CommandExecutor& executor, QObject* parent = nullptr);

    // The editor gets the file or folder as its argument.
    void openInCodeEditor(const std::optional<QString>& path);
    // The terminal starts in the folder; without a folder it starts alone.
    void openInTerminal(const std::optional<QString>& path);
    // A new terminal window whose shell starts in the folder.
    void openInTerminalWithScript(const QString& path);

    // Starts the program; a program that cannot be started prints "Failed to launch application: ".
    void launchApplication(const QString& program, const QStringList& arguments,
                           const std::optional<QString>& workingDirectory);

private:
    SimplifiedAppSettings& m_settings;
    CommandExecutor& m_executor;
};

// The working directory for opening a path: the folder itself, or the folder holding a file.
QString workingDirectoryFor(const QString& path);

} // namespace velmora
