#pragma once

#include "platform/CommandExecutor.h"
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/HomePaths.h"
#include "platform/MemorySecureStore.h"
#include "platform/PrivilegedRunner.h"
#include "platform/UserDefaults.h"
#include "process/PortManager.h"

namespace velmora::test {

// Points HOME at a fresh temporary folder for its lifetime and restores the previous HOME
// afterwards. It holds the services a test hands to the objects it builds: user defaults in the
// folder, an in-memory secure store, a port manager and a privileged runner whose system paths lie
// in the folder. Nothing is installed anywhere: a test passes these to constructors.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& relative) const { return m_dir.filePath(relative); }
    HomePaths paths() const { return HomePaths(m_dir.path()); }
    UserDefaults& defaults() { return *m_defaults; }
    MemorySecureStore& secureStore() { return m_secureStore; }
    PortManager& ports() { return m_ports; }
    // Stands in for "/": privilegedRunner().paths() are SystemPaths::inFolder(systemRoot()).
    QString systemRoot() const { return m_dir.filePath(QStringLiteral("system-root")); }
    PrivilegedRunner& privilegedRunner() { return *m_runner; }
    // The real runner of outside programs, for objects under test that need one.
    CommandExecutor& executor() { return *m_executor; }
    // The runner's options, for a test that builds a runner of its own.
    PrivilegedRunner::Options runnerOptions() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    QByteArray m_previousXdgConfig;
    bool m_hadXdgConfig = false;
    std::unique_ptr<UserDefaults> m_defaults;
    MemorySecureStore m_secureStore;
    PortManager m_ports;
    std::unique_ptr<CommandExecutor> m_executor;
    std::unique_ptr<PrivilegedRunner> m_runner;
};

// Writes a file (creating folders); fails the test when it cannot.
void writeFile(const QString& path, const QByteArray& contents);
QByteArray readFile(const QString& path);

// Runs the Qt event loop until the condition holds or the time runs out; returns the condition.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the Qt event loop until everything posted to the calling thread before this call has been
// delivered (a result handed back to the main thread, say), or the time runs out.
bool deliverPostedEvents(std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The folder of committed test fixtures.
QString fixturePath(const QString& relative);

} // namespace velmora::test
