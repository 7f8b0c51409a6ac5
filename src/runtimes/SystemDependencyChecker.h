#pragma once

#include "platform/DispatchQueue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmora {
class CommandExecutor;
}

namespace velmora::runtimes {

// The programs and files the probes look at; tests point them into a temporary folder.
struct DependencyProbes {
    QStringList compilers{QStringLiteral("/usr/bin/cc"), QStringLiteral("/usr/bin/gcc"),
                          QStringLiteral("/usr/bin/clang")};
    QString make = QStringLiteral("/usr/bin/make");
    QString header = QStringLiteral("/usr/include/stdio.h");
    QString dpkgQuery = QStringLiteral("/usr/bin/dpkg-query"); // absent on other systems: not asked
    QStringList packageManagers{QStringLiteral("/usr/bin/apt-get"), QStringLiteral("/usr/bin/dnf"),
                                QStringLiteral("/opt/homebrew/bin/brew"),
                                QStringLiteral("/usr/local/bin/brew"),
                                QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew")};
};

// Finds out whether the machine can compile Ruby: a C tool chain (the command-line tools' place on
// Linux: a compiler, make, the C headers and, on Debian, build-essential) and a package manager
// (Homebrew's place). Every check probes afresh by launching fixed programs by absolute path.
// The checks block while their probes run: call them off the main thread, or use checkAsync().
class SystemDependencyChecker {
public:
    enum class SystemDependency { XcodeCommandLineTools, Homebrew };
    static QString rawValue(SystemDependency d);
    static std::optional<SystemDependency> fromRaw(const QString& raw);
    static QString displayName(SystemDependency d); // as the recovery suggestion names it

    struct ProbeResult {
        bool isInstalled = false;
        std::optional<QString> version;
        std::optional<QString> installPath;
    };

    struct DependencyCheckResult {
        bool isXcodeCommandLineToolsInstalled = false;
        std::optional<QString> xcodeCommandLineToolsVersion;
        bool isHomebrewInstalled = false;
        std::optional<QString> homebrewVersion;
        std::optional<QString> homebrewPath;
        QList<SystemDependency> missingDependencies;
        QStringList warnings;
    };

    using Probes = DependencyProbes;

    SystemDependencyChecker(CommandExecutor& executor, Probes probes = Probes(),
                            std::function<void(const QUrl&)> openUrl = {},
                            QUrl packageManagerPage = QUrl(QStringLiteral("https://brew.sh")));

    DependencyCheckResult checkAllDependencies();
    ProbeResult checkBuildTools();
    ProbeResult checkPackageManager();
    // Runs checkAllDependencies() on a worker; `done` runs on the receiver's thread unless it is gone.
    void checkAsync(QObject* receiver, std::function<void(DependencyCheckResult)> done);

    // The dependencies whose installation could not be started, in input order. Nothing is
    // installed with administrator rights from here: both steps point the user at the way to do it.
    QList<SystemDependency> installMissingDependencies(const QList<SystemDependency>& missing);
    bool attemptXcodeCommandLineToolsInstallation();
    bool attemptHomebrewInstallation();

    static std::optional<QString> parseClangVersion(const QString& output);
    static std::optional<QString> parseCompilerVersion(const QString& output);
    static std::optional<QString> parseHomebrewVersion(const QString& output);
    static std::optional<QString> parsePackageManagerVersion(const QString& program, const QString& output);

private:
    std::optional<QString> run(const QString& program, const QStringList& arguments,
                               const QString& errorText);

    CommandExecutor& m_executor;
    Probes m_probes;
    std::function<void(const QUrl&)> m_openUrl;
    QUrl m_packageManagerPage;
    DispatchQueue m_queue{QStringLiteral("system-dependency-check"), DispatchQueue::Kind::Concurrent};
};

} // namespace velmora::runtimes
