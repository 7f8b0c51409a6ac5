#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {
class MemorySecureStore;
}

namespace velmora::test {

// Points HOME at a fresh temporary folder for its lifetime, with fresh user defaults, an
// in-memory secure store and a privileged runner whose system paths lie in the folder; restores
// the previous HOME afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }
    MemorySecureStore& secureStore() { return *m_secureStore; }
    // Stands in for "/": PrivilegedRunner::shared().paths() are SystemPaths::inFolder(systemRoot()).
    QString systemRoot() const { return m_dir.filePath(QStringLiteral("system-root")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    QByteArray m_previousXdgConfig;
    bool m_hadXdgConfig = false;
    std::shared_ptr<MemorySecureStore> m_secureStore;
};

// Writes a file (creating folders); fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& contents);
QByteArray readFile(const QString& path);

// Runs the Qt event loop until the condition holds or the time runs out; returns the condition.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The folder of committed test fixtures.
QString fixturePath(const QString& relative);

} // namespace velmora::test
