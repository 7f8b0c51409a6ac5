#pragma once

#include "platform/HomePaths.h"
#include "runtimes/InstallSupport.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmora {
class CommandExecutor;
}

namespace velmora::runtimes {

class RuntimeVersionService;

// One Node.js version row: installed, the system's own, or offered for installation.
struct NodeBinary {
    QString version; // without a leading "v"
    QUrl url;
    QString binPath;
    QString displayName;
    bool isInstalled = false;
    bool isSystem = false;
    QString architecture = QStringLiteral("universal");
    std::optional<QString> versionManager;
};

// Where Node.js versions live under the install root, which are installed and work, which the
// catalogue offers, and (NodeInstaller.cpp) installing one through the application's own NVM.
// Listing and installing block while their programs run: call them off the main thread.
class NodeBinaryManager {
public:
    struct Config {
        std::function<QString()> installRoot;
        QString systemNode = QStringLiteral("/usr/bin/node");
        QString nodeMirror = QStringLiteral("https://nodejs.org/dist");
        QString iojsMirror = QStringLiteral("https://iojs.org/dist");
        PinnedArchive nvmArchive;
        QString temporaryDir; // empty: the system's
        std::chrono::milliseconds pollInterval{500};
    };

    NodeBinaryManager(CommandExecutor& executor, RuntimeVersionService* catalogue, Config config);

    QString installRoot() const { return m_config.installRoot(); }
    QString versionsDir() const { return installRoot() + QStringLiteral("/versions/node"); }
    void setupDirectories() const;

    std::optional<QString> nodeVersion(const QString& path) const;
    std::optional<NodeBinary> systemNode() const;
    QList<NodeBinary> findManagedVersions() const;
    QList<NodeBinary> findInstalledVersions() const;
    NodeBinary isVersionInstalled(const QString& version) const;
    NodeBinary availableBinary(const QString& version, const QSet<QString>& installedVersions) const;
    QList<NodeBinary> availableBinaries(const QStringList& catalogue) const;
    static int compareVersions(const QString& a, const QString& b);

    void fetchAvailableVersions(QObject* receiver, std::function<void(QList<NodeBinary>)> done);

    // --- installing (blocking; progress is reported on the calling thread) ---
    Result<void, InstallError> install(const QString& version, const ProgressCallback& progress);
    Result<void, InstallError> installNVM(const ProgressCallback& progress);
    Result<void, InstallError> installWithNVM(const QString& version, const ProgressCallback& progress);
    static std::optional<QString> statusMessage(const QString& output);

    // The script that installs one version: fixed text, the values arrive as its arguments
    // (root, version, Node.js mirror, io.js mirror).
    static QString installScriptText();
    // The persistent bin/nvm wrapper, with the values quoted for the shell.
    static QString wrapperScriptText(const QString& root, const QString& nodeMirror,
                                     const QString& iojsMirror);

    // Ends the tool that an installation runs (the application is quitting); the installation
    // then fails and a later start marks its task interrupted.
    void stopRunningTools() {
        m_quitting = true;
        m_stopping = true;
    }
    // Ends the download or tool of the installation that runs now (the user cancelled it); the
    // next installation starts afresh.
    void cancelRunningInstallation() { m_stopping = true; }

    static InstallError error(int code, const QString& description, const QString& recovery);

private:
    std::optional<NodeBinary> managedRow(const QString& folder) const;
    bool works(const QString& nodePath) const { return nodeVersion(nodePath).has_value(); }
    QString temporaryDir() const;

    CommandExecutor& m_executor;
    RuntimeVersionService* m_catalogue;
    Config m_config;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_quitting{false};
    // The version listing's probes; last member, waited for before the rest goes.
    TaskOwner m_work{QStringLiteral("node-binaries"), TaskOwner::Kind::Concurrent};
};

} // namespace velmora::runtimes
