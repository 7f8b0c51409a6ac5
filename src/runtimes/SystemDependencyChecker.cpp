/*
 * Probes the machine for a C tool chain and a package manager, and tries to supply what is absent.
 * The tool chain counts as installed when files exist at fixed paths and dpkg-query reports no
 * build package missing; a package manager needs only its file to exist. Version output is parsed
 * for information and cannot turn a found tool into a missing one. Checks and installs block their
 * caller, so the async variants run them on m_queue and post the result back through the receiver.
 * Package names keep one order from the probe list to the apt-get arguments, because the runner's
 * allow-list is built from lists in that same order.
 */
#include "runtimes/SystemDependencyChecker.h"

#include "platform/CommandExecutor.h"
#include "platform/MainThread.h"
#include "platform/PrivilegedRunner.h"
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>
#include <QPointer>

namespace velmora::runtimes {

namespace {
const QString kTag = QStringLiteral("SystemDependencyChecker: ");

bool exists(const QString& path) {
    return QFileInfo::exists(path);
}
} // namespace

// Must stay the exact inverse of fromRaw(): a string changed here has to change there too, or a
// value written out can no longer be read back.
QString SystemDependencyChecker::rawValue(SystemDependency d) {
    return d == SystemDependency::XcodeCommandLineTools ? QStringLiteral("xcode-command-line-tools")
                                                        : QStringLiteral("homebrew");
}

// The match is exact and case-sensitive, so "Homebrew" gives nullopt while "homebrew" is accepted.
std::optional<SystemDependencyChecker::SystemDependency>
SystemDependencyChecker::fromRaw(const QString& raw) {
    if (raw == QStringLiteral("xcode-command-line-tools"))
        return SystemDependency::XcodeCommandLineTools;
    if (raw == QStringLiteral("homebrew"))
        return SystemDependency::Homebrew;
    return std::nullopt;
}

// What is checked on this platform, by the name a person knows it by.
QString SystemDependencyChecker::displayName(SystemDependency d) {
#ifdef Q_OS_MACOS
    return d == SystemDependency::XcodeCommandLineTools ? QStringLiteral("Xcode Command Line Tools")
                                                        : QStringLiteral("Homebrew");
#else
    return d == SystemDependency::XcodeCommandLineTools ? QStringLiteral("Build tools (gcc, make)")
                                                        : QStringLiteral("apt");
#endif
}

QStringList DependencyProbes::defaultBuildPackages() {
    return {QStringLiteral("build-essential"), QStringLiteral("libssl-dev"),  QStringLiteral("libyaml-dev"),
            QStringLiteral("zlib1g-dev"),      QStringLiteral("libffi-dev"), QStringLiteral("libreadline-dev")};
}

SystemDependencyChecker::SystemDependencyChecker(CommandExecutor& executor, Probes probes,
                                                 std::function<void(const QUrl&)> openUrl,
                                                 QUrl packageManagerPage, PrivilegedRunner* runner)
    : m_executor(executor)
    , m_probes(std::move(probes))
    , m_openUrl(std::move(openUrl))
    , m_packageManagerPage(std::move(packageManagerPage))
    , m_runner(runner) {}

// Meant for a result with something missing: with no missing dependencies the opening sentence
// would end in an empty list. Names appear in the order of missingDependencies.
QString SystemDependencyChecker::recoverySuggestion(const DependencyCheckResult& result) {
    QStringList names;
    for (SystemDependency d : result.missingDependencies)
        names.append(displayName(d));
    QString text = QStringLiteral("Please install the following dependencies before proceeding: ") +
                   names.join(QStringLiteral(", "));
#ifdef Q_OS_MACOS
    return text + QStringLiteral(". Most commonly, you need to run 'xcode-select --install' to install "
                                 "Xcode Command Line Tools.");
#else
    // Exact package names are known only when dpkg-query was there to ask. Otherwise, as when only
    // the compiler file is absent, the general advice below is given.
    if (!result.missingPackages.isEmpty())
        return text + QStringLiteral(". Install the missing packages (") + result.missingPackages.join(QStringLiteral(", ")) +
               QStringLiteral(") with: ") + packageInstallCommand(result.missingPackages);
    return text + QStringLiteral(". Install a C compiler, make and the C headers with the system's package manager.");
#endif
}

// Joins the names with plain spaces and no quoting, which suits Debian package names. This is text
// for display; the actual install passes its arguments to the runner as a list.
QString SystemDependencyChecker::packageInstallCommand(const QStringList& packages) {
    return QStringLiteral("sudo apt-get install -y ") + packages.join(u' ');
}

// Adds to the options the argument lists that attemptXcodeCommandLineToolsInstallation() may later
// pass. The packages must be the same, in the same order, as the checker's buildPackages, or the
// lists will not correspond. An empty package list adds no argument list.
void SystemDependencyChecker::allowPackageInstall(PrivilegedRunner::Options& options,
                                                  const QStringList& packages) {
    options.allowedPrograms.insert(QStringLiteral("apt-get"), QStringLiteral("/usr/bin/apt-get"));
    QList<QStringList>& allowed = options.allowedArguments[QStringLiteral("apt-get")];
    // Every non-empty selection of the packages, in their order: what missingBuildPackages() names.
    for (quint32 mask = 1; mask < (1u << packages.size()); ++mask) {
        QStringList list{QStringLiteral("install"), QStringLiteral("-y")};
        for (qsizetype i = 0; i < packages.size(); ++i)
            if (mask & (1u << i))
                list.append(packages.at(i));
        allowed.append(list);
    }
}

// Empty has two meanings: every package is installed, or there is no dpkg-query to ask. Callers
// therefore judge the tool chain by its files as well. The result keeps the order of
// buildPackages, which the allow-list depends on.
QStringList SystemDependencyChecker::missingBuildPackages() {
    QStringList missing;
    if (!exists(m_probes.dpkgQuery))
        return missing;
    for (const QString& package : m_probes.buildPackages) {
        const auto status = run(m_probes.dpkgQuery, {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), package},
                                QStringLiteral("Error checking ") + package + QStringLiteral(": "));
        // A failed query counts as missing. The text is tested too, because dpkg-query can succeed
        // for a package that was removed but left its configuration behind, with the status
        // "deinstall ok config-files".
        if (!status || !status->contains(QStringLiteral("install ok installed")))
            missing.append(package);
    }
    return missing;
}

// Gives standard output followed directly by standard error, or nullopt when the outcome is not
// ok. Only a failure to start is logged with errorText; other failures are left for the caller to
// interpret.
std::optional<QString> SystemDependencyChecker::run(const QString& program, const QStringList& arguments,
                                                    const QString& errorText) {
    ExecutionConfig config;
    config.logOutput = false;
    config.timeout = 30; // a probe that hangs must not hold the check forever
    const auto outcome = m_executor.execute(QStringList{program} + arguments, config);
    if (!outcome.ok()) {
        if (outcome.error().kind == ExecutionError::Kind::ProcessStartFailed)
            SystemLog::log(kTag + errorText + outcome.error().message());
        return std::nullopt;
    }
    return outcome.value().standardOutput + outcome.value().standardError;
}

SystemDependencyChecker::ProbeResult SystemDependencyChecker::checkBuildTools() {
    SystemLog::log(kTag + QStringLiteral("Checking Xcode Command Line Tools installation"));
    QString compiler;
    // The first existing path wins, so the order of the compilers list is the order of preference,
    // and the version reported later belongs to that one.
    for (const QString& c : m_probes.compilers)
        if (exists(c)) {
            compiler = c;
            break;
        }
    const bool present = !compiler.isEmpty() && exists(m_probes.make) && exists(m_probes.header);
    // Asked even when a tool file is absent, so that a failed result still carries the full list
    // of packages to install.
    const QStringList packages = missingBuildPackages();
    // Either condition is enough: with cc, make and stdio.h in place but libyaml-dev not
    // installed, the result is not installed, with missingPackages holding just libyaml-dev.
    if (!present || !packages.isEmpty()) {
        SystemLog::log(kTag + QStringLiteral("Xcode Command Line Tools not found"));
        if (!packages.isEmpty())
            SystemLog::log(kTag + QStringLiteral("Missing build packages: ") + packages.join(u' '));
        ProbeResult missing;
        missing.missingPackages = packages;
        return missing;
    }
    SystemLog::log(kTag + QStringLiteral("Xcode Command Line Tools found via build tools check"));
    const auto output =
        run(compiler, {QStringLiteral("--version")}, QStringLiteral("Error checking clang version: "));
    // A failed or unreadable version leaves isInstalled true, which checkAllDependencies() turns
    // into a warning. The install path is the compiler's folder, so /usr/bin/cc gives /usr/bin.
    return {true, output ? parseCompilerVersion(*output) : std::nullopt, QFileInfo(compiler).absolutePath(), {}};
}

// Takes the first existing path in the list and stops there, even if its version cannot be read.
// Unlike the build tools, installPath here is the program itself, not its folder.
SystemDependencyChecker::ProbeResult SystemDependencyChecker::checkPackageManager() {
    SystemLog::log(kTag + QStringLiteral("Checking Homebrew installation"));
    for (const QString& path : m_probes.packageManagers) {
        if (!exists(path))
            continue;
        const auto output =
            run(path, {QStringLiteral("--version")}, QStringLiteral("Error getting Homebrew version: "));
        SystemLog::log(kTag + QStringLiteral("Homebrew found at ") + path);
        return {true, output ? parsePackageManagerVersion(path, *output) : std::nullopt, path, {}};
    }
    SystemLog::log(kTag + QStringLiteral("Homebrew not found"));
    return {};
}

// Runs both probes one after the other and merges them. A dependency lands in missingDependencies
// or may earn a version warning, never both, since the warnings require isInstalled.
SystemDependencyChecker::DependencyCheckResult SystemDependencyChecker::checkAllDependencies() {
    SystemLog::log(kTag + QStringLiteral("Starting comprehensive system dependency check"));
    const ProbeResult tools = checkBuildTools();
    const ProbeResult manager = checkPackageManager();
    DependencyCheckResult result;
    result.isXcodeCommandLineToolsInstalled = tools.isInstalled;
    result.xcodeCommandLineToolsVersion = tools.version;
    result.isHomebrewInstalled = manager.isInstalled;
    result.homebrewVersion = manager.version;
    result.homebrewPath = manager.installPath;
    result.missingPackages = tools.missingPackages;
    if (!tools.isInstalled)
        result.missingDependencies.append(SystemDependency::XcodeCommandLineTools);
    if (!manager.isInstalled)
        result.missingDependencies.append(SystemDependency::Homebrew);
    if (tools.isInstalled && !tools.version)
        result.warnings.append(
            QStringLiteral("Xcode Command Line Tools are installed but version could not be determined"));
    if (manager.isInstalled && !manager.version)
        result.warnings.append(QStringLiteral("Homebrew is installed but version could not be determined"));
    SystemLog::log(kTag + QStringLiteral("Dependency check complete. Missing: ") +
                   QString::number(result.missingDependencies.size()) + QStringLiteral(", Warnings: ") +
                   QString::number(result.warnings.size()));
    return result;
}

// The job works on this checker from a worker, so the checker must exist while it runs. The
// receiver is held through a QPointer, which becomes null if it is destroyed during the check.
void SystemDependencyChecker::checkAsync(QObject* receiver, std::function<void(DependencyCheckResult)> done) {
    QPointer<QObject> target(receiver);
    m_queue.async([this, target, done = std::move(done)] {
        DependencyCheckResult result = checkAllDependencies();
        postToMain(target, [done, result] { done(result); });
    });
}

// Hands `done` the dependencies that installMissingDependencies() could not deal with; an empty
// list means each attempt reported success.
void SystemDependencyChecker::installAsync(QObject* receiver, const QList<SystemDependency>& missing,
                                           std::function<void(QList<SystemDependency>)> done) {
    QPointer<QObject> target(receiver);
    m_queue.async([this, target, missing, done = std::move(done)] {
        QList<SystemDependency> failed = installMissingDependencies(missing);
        postToMain(target, [done, failed] { done(failed); });
    });
}

// Tries each entry in turn, and one failure does not stop the rest. Homebrew is always returned as
// failed because its attempt only points to a web page: for both dependencies, with apt-get
// succeeding, the result is just Homebrew.
QList<SystemDependencyChecker::SystemDependency>
SystemDependencyChecker::installMissingDependencies(const QList<SystemDependency>& missing) {
    QList<SystemDependency> failed;
    for (SystemDependency d : missing) {
        bool started = false;
        if (d == SystemDependency::Homebrew) {
            SystemLog::log(kTag + QStringLiteral("Attempting to trigger Homebrew installation"));
            started = attemptHomebrewInstallation();
        } else {
            SystemLog::log(kTag +
                           QStringLiteral("Attempting to trigger Xcode Command Line Tools installation"));
            started = attemptXcodeCommandLineToolsInstallation();
        }
        if (!started)
            failed.append(d);
    }
    return failed;
}

bool SystemDependencyChecker::attemptXcodeCommandLineToolsInstallation() {
    // Debian and Ubuntu: the missing build packages through apt-get as root, with one prompt. The
    // runner's allow-list holds exactly these package lists, so nothing else can be installed.
    const QStringList packages = missingBuildPackages();
    // Returns false also when no package is reported missing, for example where dpkg-query does
    // not exist: apt-get would have nothing to install, so the dependency stays in the caller's
    // failed list.
    if (!m_runner || packages.isEmpty()) {
        SystemLog::log(kTag + QStringLiteral("xcode-select --install result: false"));
        return false;
    }
    SystemLog::log(kTag + QStringLiteral("Installing build packages: ") + packages.join(u' '));
    // Blocks until the runner returns. The words "install", "-y" and then the packages in probe
    // order must mirror what allowPackageInstall() registered.
    const auto outcome =
        m_runner->runProgram(QStringLiteral("apt-get"), QStringList{QStringLiteral("install"), QStringLiteral("-y")} + packages);
    if (!outcome.ok())
        SystemLog::log(kTag + QStringLiteral("apt-get install failed: ") + outcome.error().message);
    SystemLog::log(kTag + QStringLiteral("xcode-select --install result: ") +
                   (outcome.ok() ? QStringLiteral("true") : QStringLiteral("false")));
    return outcome.ok();
}

// Always returns false, since opening a page installs nothing. When an opener is set, a
// QCoreApplication must exist for the thread comparison. The posted call carries copies of the
// opener and the address, so it does not touch this checker when it runs later.
bool SystemDependencyChecker::attemptHomebrewInstallation() {
    // The page opens on the main thread; an install started from a worker posts it there.
    if (m_openUrl && QThread::currentThread() == QCoreApplication::instance()->thread())
        m_openUrl(m_packageManagerPage);
    else if (m_openUrl)
        detail::postThroughApplication([open = m_openUrl, page = m_packageManagerPage] { open(page); });
    SystemLog::log(kTag + QStringLiteral("Opened Homebrew website for manual installation"));
    return false;
}

// Takes the word after "version" on the first line that has both: "Debian clang version 14.0.6"
// gives "14.0.6". A line that ends at "version" is passed over.
std::optional<QString> SystemDependencyChecker::parseClangVersion(const QString& output) {
    for (const QString& line : output.split(u'\n')) {
        if (!line.contains(QStringLiteral("clang version")))
            continue;
        const QStringList pieces = line.split(u' ');
        const qsizetype at = pieces.indexOf(QStringLiteral("version"));
        if (at >= 0 && at + 1 < pieces.size())
            return pieces.at(at + 1);
    }
    return std::nullopt;
}

std::optional<QString> SystemDependencyChecker::parseCompilerVersion(const QString& output) {
    if (const auto clang = parseClangVersion(output))
        return clang;
    // gcc prints "cc (Debian 12.2.0-14) 12.2.0": the version is the last word of the first line.
    const QString first = output.section(u'\n', 0, 0).trimmed();
    // Only text that looks like gcc's is accepted, so the last word of some unrelated message is
    // not taken for a version.
    if (!first.contains(QStringLiteral("gcc")) && !first.startsWith(QStringLiteral("cc ")))
        return std::nullopt;
    const QString last = first.section(u' ', -1);
    // The empty test comes first because front() needs at least one character. A last word such as
    // "(GCC)" gives nullopt.
    return last.isEmpty() || !last.front().isDigit() ? std::nullopt : std::optional<QString>(last);
}

// Needs a word equal to "homebrew" in any case, with another word after it, so a line that only
// mentions "Homebrew/homebrew-core" is skipped. The part from the first hyphen on is cut:
// "Homebrew 4.2.0-15-gabc" gives "4.2.0".
std::optional<QString> SystemDependencyChecker::parseHomebrewVersion(const QString& output) {
    for (const QString& line : output.split(u'\n')) {
        if (!line.toLower().contains(QStringLiteral("homebrew")))
            continue;
        const QStringList pieces = line.split(u' ');
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
            if (pieces.at(i).toLower() == QStringLiteral("homebrew"))
                return pieces.at(i + 1).section(u'-', 0, 0);
    }
    return std::nullopt;
}

std::optional<QString> SystemDependencyChecker::parsePackageManagerVersion(const QString& program,
                                                                           const QString& output) {
    // The path decides the format, so a brew at any location in the probe list is recognised by
    // its file name.
    if (program.endsWith(QStringLiteral("/brew")))
        return parseHomebrewVersion(output);
    // "apt 2.6.1 (amd64)" and dnf's bare "4.14.0": the first word that begins with a digit.
    const QStringList words = output.section(u'\n', 0, 0).split(u' ', Qt::SkipEmptyParts);
    for (const QString& w : words)
        if (w.front().isDigit())
            return w;
    return std::nullopt;
}

} // namespace velmora::runtimes
