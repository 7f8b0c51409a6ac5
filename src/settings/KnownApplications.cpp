/*
 * Keeps one table of editors and terminals per platform and works out which of them can be
 * started. The free functions look up rows by name or kind; ApplicationLocator turns a row into a
 * program path, first by its command on the search path, then through its desktop entry. Nothing
 * found is remembered, so each question goes to the disk again and sees programs installed or
 * removed meanwhile.
 */
#include "settings/KnownApplications.h"

#include "platform/PlatformWords.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace velmora {

namespace {

// An entry left out becomes an empty string, which locate() takes as having no desktop file to
// try.
KnownApplication editor(const char* name, const char* bundle, const char* command, const char* entry = "") {
    return {QString::fromUtf8(name), QString::fromUtf8(bundle), QString::fromUtf8(command),
            QString::fromUtf8(entry), KnownApplication::Kind::Editor};
}
KnownApplication terminal(const char* name, const char* bundle, const char* command, const char* entry = "") {
    return {QString::fromUtf8(name), QString::fromUtf8(bundle), QString::fromUtf8(command),
            QString::fromUtf8(entry), KnownApplication::Kind::Terminal};
}

QList<KnownApplication> macOSApplications() {
    return {
        editor("VS Code", "/Applications/Visual Studio Code.app", "code"),
        editor("Sublime Text", "/Applications/Sublime Text.app", "subl"),
        editor("Cursor", "/Applications/Cursor.app", "cursor"),
        editor("Windsurf", "/Applications/Windsurf.app", "windsurf"),
        editor("TextMate", "/Applications/TextMate.app", "mate"),
        editor("Xcode", "/Applications/Xcode.app", "xed"),
        terminal("Terminal", "/System/Applications/Utilities/Terminal.app", "x-terminal-emulator"),
        terminal("iTerm2", "/Applications/iTerm.app", "iterm2"),
        terminal("Warp", "/Applications/Warp.app", "warp-terminal"),
        terminal("Ghostty", "/Applications/Ghostty.app", "ghostty"),
        terminal("Hyper", "/Applications/Hyper.app", "hyper"),
    };
}

// The editors and terminals of a Linux desktop, under the programs and desktop entries their
// packages install.
QList<KnownApplication> linuxApplications() {
    // Bundle paths stay empty here. The order of the rows is the order in which names are
    // returned, and the names are the lookup keys.
    return {
        editor("VS Code", "", "code", "code.desktop"),
        editor("Sublime Text", "", "subl", "sublime_text.desktop"),
        editor("Cursor", "", "cursor", "cursor.desktop"),
        editor("Windsurf", "", "windsurf", "windsurf.desktop"),
        editor("Zed", "", "zed", "dev.zed.Zed.desktop"),
        editor("Kate", "", "kate", "org.kde.kate.desktop"),
        editor("GNOME Text Editor", "", "gnome-text-editor", "org.gnome.TextEditor.desktop"),
        editor("gedit", "", "gedit", "org.gnome.gedit.desktop"),
        editor("Emacs", "", "emacs", "emacs.desktop"),
        editor("Vim", "", "gvim", "gvim.desktop"),
        // The desktop's chosen terminal emulator stands for the system terminal.
        terminal("Terminal", "", "x-terminal-emulator"),
        terminal("GNOME Terminal", "", "gnome-terminal", "org.gnome.Terminal.desktop"),
        terminal("Konsole", "", "konsole", "org.kde.konsole.desktop"),
        terminal("Xfce Terminal", "", "xfce4-terminal", "xfce4-terminal.desktop"),
        terminal("kitty", "", "kitty", "kitty.desktop"),
        terminal("Alacritty", "", "alacritty", "Alacritty.desktop"),
        terminal("WezTerm", "", "wezterm", "org.wezfurlong.wezterm.desktop"),
        terminal("Warp", "", "warp-terminal", "dev.warp.Warp.desktop"),
        terminal("Ghostty", "", "ghostty", "com.mitchellh.ghostty.desktop"),
        terminal("Hyper", "", "hyper", "hyper.desktop"),
    };
}

} // namespace

// The table is built at the first call and lives until the program ends, so the returned reference
// stays valid. Both list functions are compiled on every platform, since the choice is an ordinary
// expression.
const QList<KnownApplication>& knownApplications() {
    static const QList<KnownApplication> table = words::kMacOS ? macOSApplications() : linuxApplications();
    return table;
}

// The match is exact, including case: "vs code" finds nothing. The caller gets its own copy of the
// row.
std::optional<KnownApplication> knownApplication(const QString& name) {
    for (const KnownApplication& app : knownApplications())
        if (app.name == name)
            return app;
    return std::nullopt;
}

QStringList knownApplicationNames(KnownApplication::Kind kind) {
    QStringList names;
    for (const KnownApplication& app : knownApplications())
        if (app.kind == kind)
            names.append(app.name);
    return names;
}

// The folder choice reads the member m_searchPaths, because the parameter has already been moved
// from. This relies on m_searchPaths being declared before m_desktopDirs. Folders given explicitly
// win, even an empty list, which switches the desktop entry lookup off.
ApplicationLocator::ApplicationLocator(QStringList searchPaths, std::optional<QStringList> desktopDirs)
    : m_searchPaths(std::move(searchPaths))
    , m_desktopDirs(desktopDirs ? *desktopDirs
                    : m_searchPaths.isEmpty()
                        ? QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)
                        : QStringList()) {}

QString ApplicationLocator::find(const QString& command) const {
    return QStandardPaths::findExecutable(command, m_searchPaths);
}

// The program an entry's Exec line runs, when that line is the program and field codes alone.
QString ApplicationLocator::desktopEntryProgram(const QString& file) const {
    QFile entry(file);
    // The isFile() test keeps out a folder that happens to bear the entry's name.
    if (!QFileInfo(file).isFile() || !entry.open(QIODevice::ReadOnly))
        return {};
    bool inMainGroup = false;
    // The read is capped at 64 KiB, so an oversized file can't fill memory.
    for (const QByteArray& raw : entry.read(64 * 1024).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Other groups, such as "[Desktop Action new-window]", can have Exec lines of their own,
        // which start the program in a special way and must not be picked up.
        if (line.startsWith(u'['))
            inMainGroup = line == QStringLiteral("[Desktop Entry]");
        if (!inMainGroup || !line.startsWith(QStringLiteral("Exec=")))
            continue;
        // Drops the five characters of "Exec=" and splits the rest with quotes respected. The
        // first Exec line in the main group settles the result, whether or not it is usable.
        const QStringList words = QProcess::splitCommand(line.mid(5));
        if (words.isEmpty())
            return {};
        // "kitty %U" passes, as %U is a field code; "flatpak run dev.zed.Zed" is refused at "run",
        // because the first word alone would start the wrapper and not the application.
        for (qsizetype i = 1; i < words.size(); ++i)
            if (!words[i].startsWith(u'%'))
                return {};
        const QFileInfo program(words.first());
        // An absolute path must itself be an executable file, so an entry left behind by a removed
        // program gives nothing. A bare name goes through the same search folders as the command.
        if (program.isAbsolute())
            return program.isFile() && program.isExecutable() ? program.absoluteFilePath() : QString();
        return find(words.first());
    }
    return {};
}

// The command has priority; the desktop entry helps when the program is installed outside the
// search path.
QString ApplicationLocator::locate(const KnownApplication& app) const {
    if (QString found = find(app.command); !found.isEmpty())
        return found;
    if (app.desktopEntry.isEmpty())
        return {};
    // An entry that yields no program doesn't end the search: a later folder may hold a usable one
    // of the same name.
    for (const QString& dir : m_desktopDirs)
        if (QString program = desktopEntryProgram(dir + QLatin1Char('/') + app.desktopEntry);
            !program.isEmpty())
            return program;
    return {};
}

// A non-empty answer is no proof of installation, because of the fallback to the bare command;
// isInstalled() is the test for that.
QString ApplicationLocator::programFor(const QString& name) const {
    const auto app = knownApplication(name);
    if (!app)
        return {};
    const QString found = locate(*app);
    return found.isEmpty() ? app->command : found;
}

bool ApplicationLocator::isInstalled(const QString& name) const {
    const auto app = knownApplication(name);
    return app && !locate(*app).isEmpty();
}

// Probes the disk for each row of the kind, possibly reading several desktop files, so it costs
// far more than knownApplicationNames().
QStringList ApplicationLocator::installed(KnownApplication::Kind kind) const {
    QStringList names;
    for (const KnownApplication& app : knownApplications())
        if (app.kind == kind && !locate(app).isEmpty())
            names.append(app.name);
    return names;
}

} // namespace velmora
