/*
 * Starts the application at login by means of a desktop entry in the user's autostart folder. The
 * file is the only record of the state: registering writes it, unregistering deletes it, and the
 * query looks for it. The free functions at the end run these steps for the launch setting and log
 * the outcome.
 */
#include "settings/LoginItem.h"

#include "platform/AtomicFile.h"
#include "platform/SystemLog.h"

#include <QFile>

namespace velmora {

LoginItem::LoginItem(HomePaths home, QString executablePath)
    : m_home(std::move(home))
    , m_executablePath(std::move(executablePath)) {}

QString LoginItem::entryPath() const {
    return m_home.home() + QStringLiteral("/.config/autostart/velmora.desktop");
}

// Tests for the file alone; an entry that names another program path also counts as registered.
bool LoginItem::isRegistered() const {
    return QFile::exists(entryPath());
}

QByteArray LoginItem::desktopEntry(const QString& executablePath) {
    // Inside a quoted Exec argument ", `, $ and \ take a backslash; the value itself then escapes
    // each backslash once more and writes a line break, tab or carriage return as \n, \t or \r (a
    // raw one would end or change the line), and % doubles as the field-code escape.
    QString quoted;
    // A $ in the path becomes two backslashes and $: reading the value leaves \$, and reading the
    // quoted argument leaves $. One backslash becomes four for the same reason.
    for (const QChar c : executablePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else if (c == QLatin1Char('\n'))
            quoted += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            quoted += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            quoted += QStringLiteral("\\r");
        else
            quoted += c;
    }
    // The path goes in with a single arg() call, so a "%1" within it, by now "%%1", isn't taken
    // for a placeholder.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velmora\n"
                          "Exec=\"%1\"\n"
                          "Icon=velmora\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quoted)
        .toUtf8();
}

Result<void, QString> LoginItem::registerItem() {
    // Without this check the entry would be written with an empty command.
    if (m_executablePath.isEmpty())
        return Result<void, QString>::failure(QStringLiteral("The application's program path is unknown"));
    return writeFileAtomically(entryPath(), desktopEntry(m_executablePath));
}

Result<void, QString> LoginItem::unregisterItem() {
    QFile file(entryPath());
    // A missing file counts as success, so unregistering twice does no harm; remove() alone would
    // report failure for it.
    if (!file.exists() || file.remove())
        return {};
    return Result<void, QString>::failure(file.errorString());
}

// Failure ends in the log: the caller isn't told, and has to ask isRegistered() to learn the real
// state.
void registerLoginItem(LoginItem& item) {
    const auto result = item.registerItem();
    SystemLog::print(result ? QStringLiteral("Successfully registered login item")
                            : QStringLiteral("Failed to register login item: ") + result.error());
}

void unregisterLoginItem(LoginItem& item) {
    const auto result = item.unregisterItem();
    SystemLog::print(result ? QStringLiteral("Successfully unregistered login item")
                            : QStringLiteral("Failed to unregister login item: ") + result.error());
}

// Doesn't check the present state first: true writes the entry again with the current program
// path, and false with no entry still logs success.
void applyLoginItemSetting(LoginItem& item, bool launchAtLogin) {
    if (launchAtLogin)
        registerLoginItem(item);
    else
        unregisterLoginItem(item);
}

} // namespace velmora
