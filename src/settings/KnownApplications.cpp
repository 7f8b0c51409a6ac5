#include "settings/KnownApplications.h"

#include <QStandardPaths>

namespace velmora {

const QList<KnownApplication>& knownApplications() {
    static const QList<KnownApplication> table = {
        {QStringLiteral("VS Code"), QStringLiteral("/Applications/Visual Studio Code.app"),
         QStringLiteral("code")},
        {QStringLiteral("Sublime Text"), QStringLiteral("/Applications/Sublime Text.app"),
         QStringLiteral("subl")},
        {QStringLiteral("Cursor"), QStringLiteral("/Applications/Cursor.app"), QStringLiteral("cursor")},
        {QStringLiteral("Windsurf"), QStringLiteral("/Applications/Windsurf.app"),
         QStringLiteral("windsurf")},
        {QStringLiteral("TextMate"), QStringLiteral("/Applications/TextMate.app"), QStringLiteral("mate")},
        {QStringLiteral("Xcode"), QStringLiteral("/Applications/Xcode.app"), QStringLiteral("xed")},
        // The desktop's chosen terminal emulator stands for the system terminal.
        {QStringLiteral("Terminal"), QStringLiteral("/System/Applications/Utilities/Terminal.app"),
         QStringLiteral("x-terminal-emulator")},
        {QStringLiteral("iTerm2"), QStringLiteral("/Applications/iTerm.app"), QStringLiteral("iterm2")},
        {QStringLiteral("Warp"), QStringLiteral("/Applications/Warp.app"), QStringLiteral("warp-terminal")},
        {QStringLiteral("Ghostty"), QStringLiteral("/Applications/Ghostty.app"), QStringLiteral("ghostty")},
        {QStringLiteral("Hyper"), QStringLiteral("/Applications/Hyper.app"), QStringLiteral("hyper")},
    };
    return table;
}

std::optional<KnownApplication> knownApplication(const QString& name) {
    for (const KnownApplication& app : knownApplications())
        if (app.name == name)
            return app;
    return std::nullopt;
}

ApplicationLocator::ApplicationLocator(QStringList searchPaths)
    : m_searchPaths(std::move(searchPaths)) {}

QString ApplicationLocator::find(const QString& command) const {
    return QStandardPaths::findExecutable(command, m_searchPaths);
}

QString ApplicationLocator::programFor(const QString& name) const {
    const auto app = knownApplication(name);
    if (!app)
        return {};
    const QString found = find(app->command);
    return found.isEmpty() ? app->command : found;
}

bool ApplicationLocator::isInstalled(const QString& name) const {
    const auto app = knownApplication(name);
    return app && !find(app->command).isEmpty();
}

} // namespace velmora
