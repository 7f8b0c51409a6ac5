#pragma once

#include "platform/HomePaths.h"
#include "runtimes/InstallSupport.h"
#include "runtimes/RubyVersionParser.h"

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
class SystemDependencyChecker;

enum class RubyImplementation { Ruby = 0, JRuby = 1, TruffleRuby = 2, MRuby = 3 };

// One Ruby version row: installed, the system's own, or offered for installation.
struct RubyBinary {
    QString version;
    QUrl url;
    QString binPath;
    QString displayName;
    bool isInstalled = false;
    bool isSystem = false;
    QString architecture = QStringLiteral("universal");
    RubyImplementation implementation = RubyImplementation::Ruby;
    std::optional<QString> versionManager;
    std::optional<RubyVersionParser::ParsedVersion> parsedVersion;

    static RubyBinary make(const QString& version, const QUrl& url, const QString& binPath,
                           const QString& displayName, bool isInstalled, bool isSystem,
                           std::optional<QString> versionManager);
};

// Where Ruby versions live under the install root, which versions are installed and work, which the
// catalogue offers, and (RubyInstaller.cpp, RubyInstallTool.cpp) installing one with ruby-install.
// Listing and installing block while their programs run: call them off the main thread.
class RubyBinaryManager {
public:
    struct Config {
        std::function<QString()>
            installRoot; // the velmoraInstallPath setting, "~" expanded; read at every use
        HomePaths home = HomePaths(QString());
        QString rubyBuildsUrl = QStringLiteral("https://cache.ruby-lang.org/pub/ruby/");
        QString systemRuby = QStringLiteral("/usr/bin/ruby");
        PinnedArchive rubyInstallArchive;
        QStringList extraRubyInstallLocations; // searched after <root>/bin; defaults in defaultLocations()
        QString temporaryDir;                  // empty: the system's
        bool passNoInstallDeps = true;         // Linux: ruby-install must never call sudo
        std::chrono::milliseconds pollInterval{500};
        std::chrono::milliseconds minuteInterval{60000};
    };
    static QStringList defaultRubyInstallLocations(const HomePaths& home);

    RubyBinaryManager(CommandExecutor& executor, SystemDependencyChecker& checker,
                      RuntimeVersionService* catalogue, Config config);

    QString installRoot() const { return m_config.installRoot(); }
    QString versionsDir() const { return installRoot() + QStringLiteral("/versions/ruby"); }
    void setupDirectories() const;

    std::optional<RubyBinary> systemRuby() const;
    QList<RubyBinary> findManagedVersions() const;
    QList<RubyBinary> findInstalledVersions() const;
    RubyBinary isVersionInstalled(const QString& version) const;
    RubyBinary availableBinary(const QString& version, const QSet<QString>& installedVersions) const;
    QList<RubyBinary> availableBinaries(const QStringList& catalogue) const;
    static QString majorMinor(const QString& version);

    // Refreshes the catalogue (main thread), then lists on a worker; `done` runs on the receiver.
    void fetchAvailableVersions(QObject* receiver, std::function<void(QList<RubyBinary>)> done);

    // --- installing (blocking; progress is reported on the calling thread) ---
    Result<void, InstallError> install(const QString& version, const ProgressCallback& progress);
    static std::optional<QString> statusMessage(const QString& output);

    bool isRubyInstallAvailable() const { return findRubyInstallPath().has_value(); }
    std::optional<QString> findRubyInstallPath() const;
    Result<void, InstallError> installRubyInstall(const ProgressCallback& progress);
    Result<void, InstallError> copyRubyInstallFiles(const QString& extracted);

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
    std::optional<RubyBinary> managedRow(const QString& folder) const;
    Result<void, InstallError> installWithRubyInstall(const QString& version, const QString& dir,
                                                      const ProgressCallback& progress);
    Result<void, InstallError> runRubyInstall(const QString& version, const QString& dir,
                                              const ProgressCallback& progress);
    QMap<QString, QString> rubyInstallEnvironment() const;
    QString temporaryDir() const;

    CommandExecutor& m_executor;
    SystemDependencyChecker& m_checker;
    RuntimeVersionService* m_catalogue;
    Config m_config;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_quitting{false};
    // The version listing's probes; last member, waited for before the rest goes.
    TaskOwner m_work{QStringLiteral("ruby-binaries"), TaskOwner::Kind::Concurrent};
};

} // namespace velmora::runtimes
