#pragma once

#include "platform/PrivilegedRunner.h"
#include "platform/TaskOwner.h"

#include <QHash>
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
    // What Ruby's build needs on Debian and Ubuntu (a compiler and make, the headers of OpenSSL,
    // libyaml, zlib, libffi and readline); asked of dpkg-query one by one.
    QStringList buildPackages = defaultBuildPackages();
    static QStringList defaultBuildPackages();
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
        QStringList missingPackages; // the build packages that dpkg does not have installed
    };

    struct DependencyCheckResult {
        bool isXcodeCommandLineToolsInstalled = false;
        std::optional<QString> xcodeCommandLineToolsVersion;
        bool isHomebrewInstalled = false;
        std::optional<QString> homebrewVersion;
        std::optional<QString> homebrewPath;
        QList<SystemDependency> missingDependencies;
        QStringList warnings;
        // Linux: the Debian packages of Ruby's build that are not installed (the build tools are
        // missing while any is), in the order of DependencyProbes::buildPackages.
        QStringList missingPackages;
    };

    using Probes = DependencyProbes;

    SystemDependencyChecker(CommandExecutor& executor, Probes probes = Probes(),
                            std::function<void(const QUrl&)> openUrl = {},
                            QUrl packageManagerPage = QUrl(QStringLiteral("https://brew.sh")),
                            PrivilegedRunner* runner = nullptr);

    // What the user is told to do about a failed check: the missing dependencies by name and, on
    // Linux, the command that installs the missing packages.
    static QString recoverySuggestion(const DependencyCheckResult& result);
    // The command that installs these packages, for a person to run in a terminal.
    static QString packageInstallCommand(const QStringList& packages);
    // Lets the runner run "apt-get install -y" with the build packages (any of them, in their
    // order) and nothing else.
    static void allowPackageInstall(PrivilegedRunner::Options& options,
                                    const QStringList& packages = DependencyProbes::defaultBuildPackages());

    DependencyCheckResult checkAllDependencies();
    ProbeResult checkBuildTools();
    ProbeResult checkPackageManager();
    // Runs checkAllDependencies() on a worker; `done` runs on the receiver's thread unless it is gone.
    void checkAsync(QObject* receiver, std::function<void(DependencyCheckResult)> done);

    // The dependencies whose installation could not be started, in input order. On Linux the
    // missing build packages are installed with apt-get through the privileged runner (one
    // password prompt); without a runner or apt the user is pointed at the command to run.
    // Blocks while apt-get runs: call it off the main thread, or use installAsync().
    QList<SystemDependency> installMissingDependencies(const QList<SystemDependency>& missing);
    void installAsync(QObject* receiver, const QList<SystemDependency>& missing,
                      std::function<void(QList<SystemDependency>)> done);
    bool attemptXcodeCommandLineToolsInstallation();
    bool attemptHomebrewInstallation();

    static std::optional<QString> parseClangVersion(const QString& output);
    static std::optional<QString> parseCompilerVersion(const QString& output);
    static std::optional<QString> parseHomebrewVersion(const QString& output);
    static std::optional<QString> parsePackageManagerVersion(const QString& program, const QString& output);

private:
    std::optional<QString> run(const QString& program, const QStringList& arguments,
                               const QString& errorText);
    QStringList missingBuildPackages();

    CommandExecutor& m_executor;
    Probes m_probes;
    std::function<void(const QUrl&)> m_openUrl;
    QUrl m_packageManagerPage;
    PrivilegedRunner* m_runner = nullptr;
    TaskOwner m_queue{QStringLiteral("system-dependency-check"), TaskOwner::Kind::Concurrent};
};

} // namespace velmora::runtimes
