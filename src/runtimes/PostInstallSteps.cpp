/*
 * Finishes an installation by adding the environment's default gems or Node packages and
 * refreshing the command shims. Both public entry points fill a Plan with their texts and pass it
 * to installDefaults, which checks the version, installs the packages one after another and then
 * rehashes. The paths and variables for each command come from the EnvironmentSnapshot, so the
 * tools work inside that version's own folder. For an active Node environment the file that the
 * shims source is rewritten as well. The calls block until their programs end.
 */
#include "runtimes/PostInstallSteps.h"

#include "platform/AtomicFile.h"
#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"
#include "process/ShellManager.h"
#include "process/ShellScripts.h"
#include "runtimes/NodeBinaryManager.h"
#include "runtimes/RubyBinaryManager.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QUuid>

namespace velmora::runtimes {

namespace {

// The codes used here are 1 for a version that is not installed, 2 for a package command that
// ended with a non-zero status, and 3 for a program that did not start or a file or folder that
// could not be written. The recovery text stays empty.
InstallError queueError(int code, const QString& description) {
    return {QStringLiteral("InstallationQueue"), code, description, {}};
}

// Keeps an unset PATH apart from an empty one. The environment builders take the result as an
// argument, so they do not read the process environment themselves.
std::optional<QString> inheritedPath() {
    const auto env = QProcessEnvironment::systemEnvironment();
    return env.contains(QStringLiteral("PATH")) ? std::optional<QString>(env.value(QStringLiteral("PATH")))
                                                : std::nullopt;
}

} // namespace

std::optional<QString> EnvironmentSnapshot::binPath() const {
    if (runtimeType != RuntimeType::Ruby)
        return std::nullopt;
    return installRoot + QStringLiteral("/versions/ruby/") + version + QStringLiteral("/bin");
}

// Without a Ruby configuration or a gemset name the folder is "default":
// versions/ruby/3.3.0/gems/default for version 3.3.0. It lies inside the version's folder, so
// removing that folder takes the gems with it.
std::optional<QString> EnvironmentSnapshot::gemHome() const {
    if (runtimeType != RuntimeType::Ruby)
        return std::nullopt;
    const QString gemset = configuration.ruby && configuration.ruby->gemsetName
                               ? *configuration.ruby->gemsetName
                               : QStringLiteral("default");
    return installRoot + QStringLiteral("/versions/ruby/") + version + QStringLiteral("/gems/") + gemset;
}

std::optional<QString> EnvironmentSnapshot::nodeBinPath() const {
    if (runtimeType != RuntimeType::NodeJs)
        return std::nullopt;
    return installRoot + QStringLiteral("/versions/node/") + version + QStringLiteral("/bin");
}

// Also serves as npm's prefix in nodeCommandEnvironment, so a change here moves where global
// packages go.
std::optional<QString> EnvironmentSnapshot::nodeModulesPath() const {
    if (runtimeType != RuntimeType::NodeJs)
        return std::nullopt;
    return installRoot + QStringLiteral("/versions/node/") + version + QStringLiteral("/lib/node_modules");
}

// The texts and command that differ between the runtimes. It is filled by position, and six of the
// fields are strings, so a changed order would compile and silently swap them.
struct PostInstallSteps::Plan {
    QString opening;
    QString closing;
    // Appended to the bin folder, so it starts with a slash.
    QString command;
    QString itemPrefix;
    // The version is added at the end, as the package name is for failure, so both texts end in a
    // space.
    QString missing;
    QString failure;
    RuntimeType runtime;
};

PostInstallSteps::PostInstallSteps(CommandExecutor& executor, ShellManager& shell, HomePaths home,
                                   RubyBinaryManager& ruby, NodeBinaryManager& node)
    : m_executor(executor)
    , m_shell(shell)
    , m_home(std::move(home))
    , m_ruby(ruby)
    , m_node(node) {}

// Gives an empty map for another runtime. RUBYOPT with -W0 turns Ruby's warnings off, which keeps
// them out of the captured output.
QMap<QString, QString> PostInstallSteps::rubyCommandEnvironment(const EnvironmentSnapshot& env,
                                                                const std::optional<QString>& path) {
    if (env.runtimeType != RuntimeType::Ruby)
        return {};
    QMap<QString, QString> vars{{QStringLiteral("RUBY_VERSION"), env.version},
                                {QStringLiteral("RUBYOPT"), QStringLiteral("-W0")},
                                {QStringLiteral("TERM"), QStringLiteral("xterm-256color")},
                                {QStringLiteral("FORCE_COLOR"), QStringLiteral("1")},
                                {QStringLiteral("IRB_USE_AUTOCOMPLETE"), QStringLiteral("false")},
                                {QStringLiteral("DISABLE_SPRING"), QStringLiteral("1")}};
    // Both variables name the same folder, so gems are installed into this gemset and looked up
    // there too.
    if (const auto gems = env.gemHome()) {
        vars.insert(QStringLiteral("GEM_HOME"), *gems);
        vars.insert(QStringLiteral("GEM_PATH"), *gems);
    }
    // The version's own folder comes first, so its ruby and gem are found before others on the
    // inherited PATH.
    if (const auto bin = env.binPath())
        vars.insert(QStringLiteral("PATH"), *bin + u':' + path.value_or(QString()));
    return vars;
}

QMap<QString, QString> PostInstallSteps::nodeCommandEnvironment(const EnvironmentSnapshot& env,
                                                                const std::optional<QString>& path) {
    if (env.runtimeType != RuntimeType::NodeJs)
        return {};
    QMap<QString, QString> vars{{QStringLiteral("NODE_VERSION"), env.version},
                                {QStringLiteral("TERM"), QStringLiteral("xterm-256color")},
                                {QStringLiteral("FORCE_COLOR"), QStringLiteral("1")}};
    if (const auto bin = env.nodeBinPath())
        vars.insert(QStringLiteral("PATH"), *bin + u':' + path.value_or(QString()));
    // npm takes this as the prefix for "install -g" and puts the packages' commands in its bin
    // folder, which is the path nodeActiveEnvironmentText writes as NPM_GLOBAL_BIN_PATH.
    if (const auto modules = env.nodeModulesPath())
        vars.insert(QStringLiteral("NPM_CONFIG_PREFIX"), *modules);
    return vars;
}

Result<void, InstallError> PostInstallSteps::installDefaultGems(const EnvironmentSnapshot& env,
                                                                const ProgressCallback& report) {
    return installDefaults(env,
                           {QStringLiteral("Installing default Ruby gems..."),
                            QStringLiteral("Default Ruby gems installed successfully"),
                            QStringLiteral("/gem"), QStringLiteral("Installing gem: "),
                            QStringLiteral("Ruby binary not found for version "),
                            QStringLiteral("Failed to install gem "), RuntimeType::Ruby},
                           report);
}

Result<void, InstallError> PostInstallSteps::installDefaultNodePackages(const EnvironmentSnapshot& env,
                                                                        const ProgressCallback& report) {
    return installDefaults(env,
                           {QStringLiteral("Installing default Node packages..."),
                            QStringLiteral("Default Node packages installed successfully"),
                            QStringLiteral("/npm"), QStringLiteral("Installing package: "),
                            QStringLiteral("Node binary not found for version "),
                            QStringLiteral("Failed to install package "), RuntimeType::NodeJs},
                           report);
}

// Stops at the first failure: packages installed before it stay, and neither the rehash nor the
// active environment update runs. An empty package list is fine and goes straight to the rehash.
Result<void, InstallError> PostInstallSteps::installDefaults(const EnvironmentSnapshot& env, const Plan& plan,
                                                             const ProgressCallback& report) {
    using R = Result<void, InstallError>;
    const bool ruby = plan.runtime == RuntimeType::Ruby;
    report(plan.opening, 0.85);
    // The flag must be checked before the path is used, because the Node manager returns a binPath
    // for versions that are not installed too.
    const bool installed = ruby ? m_ruby.isVersionInstalled(env.version).isInstalled
                                : m_node.isVersionInstalled(env.version).isInstalled;
    const QString bin = ruby ? m_ruby.isVersionInstalled(env.version).binPath
                             : m_node.isVersionInstalled(env.version).binPath;
    if (!installed)
        return R::failure(queueError(1, plan.missing + env.version));
    const QString command = bin + plan.command;
    const auto path = inheritedPath();
    const qsizetype n = env.defaultPackages.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QString& name = env.defaultPackages.at(i);
        // The packages share the last 15 percent: with three of them the reports are 0.85, 0.90
        // and 0.95, and the closing one is 1.0. With none the loop does not run, so n is never a
        // zero divisor.
        report(plan.itemPrefix + name + QStringLiteral("..."), 0.85 + 0.15 * double(i) / double(n));
        // The name is an argument of its own, not part of a shell line, so it needs no quoting.
        const QStringList arguments =
            ruby ? QStringList{QStringLiteral("install"), name, QStringLiteral("--no-document")}
                 : QStringList{QStringLiteral("install"), QStringLiteral("-g"), name};
        const FollowedOutcome outcome =
            runCombined(QStringList{command} + arguments,
                        ruby ? rubyCommandEnvironment(env, path) : nodeCommandEnvironment(env, path));
        // Has to precede the comparison below, which dereferences the status.
        if (!outcome.exitStatus)
            return R::failure(queueError(3, outcome.launchError));
        if (*outcome.exitStatus != 0)
            return R::failure(
                queueError(2, plan.failure + name + QStringLiteral(": ") +
                                  utf8OrFallback(outcome.output, QStringLiteral("Unknown error"))));
    }
    // Done once, after the last package, so that the shims can take in the commands of all of
    // them.
    if (auto rehash = ruby ? runRubyRehash() : runNodeRehash(); !rehash.ok())
        return rehash;
    // The file describes the one active environment, so installing packages for an inactive one
    // must leave it alone.
    if (!ruby && env.isActive)
        if (auto written = updateNodeActiveEnvironment(env); !written.ok())
            return written;
    report(plan.closing, 1.0);
    return {};
}

// Blocks until the command ends. The random part of the log name keeps runs that overlap from
// writing to the same file.
FollowedOutcome PostInstallSteps::runCombined(const QStringList& command,
                                              const QMap<QString, QString>& environment) {
    FollowedRun run;
    run.command = command;
    run.environment = environment;
    run.logPath = QDir::tempPath() + QStringLiteral("/velmora-post-install-") +
                  QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".log");
    // That is 4 MiB, or 4194304 bytes.
    run.keepBytes = 4 * 1024 * 1024;
    return runFollowed(m_executor, run);
}

// A script that cannot be started is an error, but one that ends with a non-zero status only
// leaves a warning in the log. The packages are installed by then, so a failed rehash does not
// turn the installation into a failure.
Result<void, InstallError> PostInstallSteps::runScript(const QString& path, const QString& warning) {
    const FollowedOutcome outcome = runCombined({path}, {});
    if (!outcome.exitStatus)
        return Result<void, InstallError>::failure(queueError(3, outcome.launchError));
    if (*outcome.exitStatus != 0)
        SystemLog::log(warning + utf8OrFallback(outcome.output, QStringLiteral("Unknown error")));
    return {};
}

// Prefers the script in the home folder and falls back to ShellManager when it is absent. A
// failure of the fallback keeps the shell's own domain and code instead of one of the queue's
// codes.
Result<void, InstallError> PostInstallSteps::runRubyRehash() {
    const QString script = m_home.home() + QStringLiteral("/.velmora/bin/velmora-rehash");
    if (!QFileInfo::exists(script)) {
        const auto outcome = m_shell.rehashRubyShims();
        if (!outcome.ok())
            return Result<void, InstallError>::failure(
                {ShellError::domain(), int(outcome.error().code), outcome.error().message, {}});
        return {};
    }
    return runScript(script, QStringLiteral("Warning: Ruby rehash failed: "));
}

// Works like the Ruby version, except that the fallback branch reports success whatever happens in
// it.
Result<void, InstallError> PostInstallSteps::runNodeRehash() {
    const QString script = m_home.home() + QStringLiteral("/.velmora/node/bin/nodeenv-rehash");
    if (!QFileInfo::exists(script)) {
        m_shell.rehashNodeShims();
        return {};
    }
    return runScript(script, QStringLiteral("Warning: Node rehash failed: "));
}

// NODE_ROOT is the parent of the bin folder: versions/node/20.11.0/bin gives
// versions/node/20.11.0. The package manager is npm when the snapshot has no Node configuration.
// Other runtimes would get empty paths, so the caller checks the type first.
QString PostInstallSteps::nodeActiveEnvironmentText(const EnvironmentSnapshot& env) {
    const QString bin = env.nodeBinPath().value_or(QString());
    const QString modules = env.nodeModulesPath().value_or(QString());
    const PackageManager manager =
        env.configuration.nodejs ? env.configuration.nodejs->packageManager : PackageManager::Npm;
    // The node shims source this file: every value is escaped for the shell.
    return QString::fromUtf8(shell::keyValueLines({{QStringLiteral("NODE_APP_ENVIRONMENT"), env.name},
                                                   {QStringLiteral("NODE_APP_VERSION"), env.version},
                                                   {QStringLiteral("NODE_ROOT"), QFileInfo(bin).path()},
                                                   {QStringLiteral("NODE_BIN_PATH"), bin},
                                                   {QStringLiteral("NPM_GLOBAL_PATH"), modules},
                                                   {QStringLiteral("NPM_GLOBAL_BIN_PATH"),
                                                    modules + QStringLiteral("/bin")},
                                                   {QStringLiteral("PACKAGE_MANAGER"), rawValue(manager)}}));
}

Result<void, InstallError> PostInstallSteps::updateNodeActiveEnvironment(const EnvironmentSnapshot& env) {
    const QString path = m_home.home() + QStringLiteral("/.velmora/node/config/active-environment");
    if (!QDir().mkpath(QFileInfo(path).path()))
        return Result<void, InstallError>::failure(
            queueError(3, QStringLiteral("Could not create ") + QFileInfo(path).path()));
    // Another runtime ends here with success; the folder has been made, but the file is not
    // written.
    if (env.runtimeType != RuntimeType::NodeJs)
        return {};
    // The file is replaced as a whole, so a shim that sources it meanwhile does not read half of
    // it. The rehash follows the write so that it works with the new values.
    const auto written = writeFileAtomically(path, nodeActiveEnvironmentText(env).toUtf8());
    if (!written.ok())
        return Result<void, InstallError>::failure(queueError(3, written.error()));
    m_shell.rehashNodeShims();
    SystemLog::log(QStringLiteral("Updated active Node.js environment configuration for rehash"));
    return {};
}

} // namespace velmora::runtimes
