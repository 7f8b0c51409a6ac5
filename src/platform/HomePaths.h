#pragma once

#include <QString>

namespace velmora {

// Every path under the user's home folder is derived from one HomePaths value, so a process (or a
// test) that sets HOME to another folder is sandboxed.
class HomePaths {
public:
    explicit HomePaths(QString home);
    static HomePaths current(); // from $HOME, read on every call

    const QString& home() const { return m_home; }
    QString velmoraRoot() const;     // ~/.velmora
    QString dataDir() const;         // ~/.velmora/data
    QString storePath() const;       // ~/.velmora/data/velmora.store
    QString binDir() const;          // ~/.velmora/bin
    QString shimsDir() const;        // ~/.velmora/shims
    QString configDir() const;       // ~/.velmora/config
    QString etcDir() const;          // ~/.velmora/etc
    QString varDir() const;          // ~/.velmora/var
    QString sslDir() const;          // ~/.velmora/ssl
    QString nodeRoot() const;        // ~/.velmora/node
    QString settingsFile() const;    // the user-defaults file
    QString documentsDir() const;    // ~/Documents
    QString cachesDir() const;       // ~/.cache
    QString appDataFallback() const; // the platform's default application data folder

    // A leading "~" or "~/" replaced by the home folder; anything else returned unchanged.
    QString expandTilde(const QString& path) const;

private:
    QString m_home;
};

} // namespace velmora
