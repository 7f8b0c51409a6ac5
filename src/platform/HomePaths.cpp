/*
 * Joins fixed suffixes onto one stored home folder, most of them through velmoraRoot(), so moving
 * that root moves everything below it. The path getters only build strings: they neither create a
 * folder nor check that it exists.
 */
#include "platform/HomePaths.h"

#include <QDir>

namespace velmora {

// Cleaning drops a trailing slash, which the suffixes rely on as they bring their own: "/tmp/box/"
// is kept as "/tmp/box", and dataDir() gives "/tmp/box/.velmora/data".
HomePaths::HomePaths(QString home)
    : m_home(QDir::cleanPath(std::move(home))) {}

HomePaths HomePaths::current() {
    // An unset HOME and an empty one both read as an empty string, so both take Qt's answer.
    const QString home = qEnvironmentVariable("HOME");
    return HomePaths(home.isEmpty() ? QDir::homePath() : home);
}

QString HomePaths::velmoraRoot() const {
    return m_home + QStringLiteral("/.velmora");
}
QString HomePaths::dataDir() const {
    return velmoraRoot() + QStringLiteral("/data");
}
QString HomePaths::storePath() const {
    return dataDir() + QStringLiteral("/velmora.store");
}
QString HomePaths::binDir() const {
    return velmoraRoot() + QStringLiteral("/bin");
}
QString HomePaths::shimsDir() const {
    return velmoraRoot() + QStringLiteral("/shims");
}
QString HomePaths::configDir() const {
    return velmoraRoot() + QStringLiteral("/config");
}
QString HomePaths::etcDir() const {
    return velmoraRoot() + QStringLiteral("/etc");
}
QString HomePaths::varDir() const {
    return velmoraRoot() + QStringLiteral("/var");
}
QString HomePaths::sslDir() const {
    return velmoraRoot() + QStringLiteral("/ssl");
}
QString HomePaths::nodeRoot() const {
    return velmoraRoot() + QStringLiteral("/node");
}
QString HomePaths::settingsFile() const {
    return m_home + QStringLiteral("/.config/velmora/defaults.conf");
}
QString HomePaths::documentsDir() const {
    return m_home + QStringLiteral("/Documents");
}
QString HomePaths::cachesDir() const {
    return m_home + QStringLiteral("/.cache");
}
QString HomePaths::appDataFallback() const {
    return m_home + QStringLiteral("/.local/share/velmora");
}

QString HomePaths::expandTilde(const QString& path) const {
    if (path == QStringLiteral("~"))
        return m_home;
    // mid(1) drops the tilde but keeps its slash; "~other/x" matches neither test.
    if (path.startsWith(QStringLiteral("~/")))
        return m_home + path.mid(1);
    return path;
}

} // namespace velmora
