// Installing one Ruby version with ruby-install into <root>/versions/ruby/<version>.
#include "runtimes/RubyBinaryManager.h"

#include "platform/CommandExecutor.h"
#include "platform/SystemLog.h"
#include "runtimes/SystemDependencyChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

namespace velmora::runtimes {

namespace {

// Splits a compact list at each bar: "CC|gcc|clang" gives three words. Empty pieces are dropped.
QStringList words(const char* text) {
    return QString::fromLatin1(text).split(u'|', Qt::SkipEmptyParts);
}

// One table serves both statusMessage and the follower in runRubyInstall, so the two give the same
// messages. It is built on the first call and lives until the program ends, which makes the
// returned reference lasting.
const QList<StatusRule>& rubyRules() {
    static const QList<StatusRule> rules = {
        {words(">>> Installing ruby|into"), {}, "Preparing the Ruby build..."},
        {words("Downloading|ruby-"), {}, "Downloading Ruby source code..."},
        {words(">>> Verifying"), {}, "Verifying Ruby source code..."},
        {{}, words("Downloaded|download complete"), "Download complete, extracting..."},
        {{}, words("Extracting|extracting"), "Extracting Ruby source code..."},
        {{}, words("Configuring|configure"), "Configuring Ruby build settings..."},
        {words("checking for"), {}, "Checking system dependencies..."},
        {{}, words("Compiling|compiling"), "Compiling Ruby (this may take 15-30 minutes)..."},
        {words("make"), words("CC|gcc|clang"), "Compiling Ruby source files..."},
        {{}, words("linking|LD"), "Linking Ruby executable..."},
        {{}, words("Installing|installing"), "Installing Ruby files..."},
        {words("install|bin"), {}, "Installing Ruby binaries..."},
        {words("install|lib"), {}, "Installing Ruby libraries..."},
        {words("gem"), words("install|Installing"), "Installing default gems..."},
        {{},
         words("Successfully installed|Installation complete"),
         "Ruby installation completed successfully!"},
        {{}, words("Error|error"), "Installation error encountered..."},
        {{}, words("Failed|failed"), "Installation step failed..."},
    };
    return rules;
}

// Moves a working installation of the version out of the way while the new one builds, and puts it
// back when the build fails, so a failed build never costs the user a Ruby that worked.
struct PreservedInstallation {
    // The folder of the version being built, and the place its earlier copy was moved to. An empty
    // backup means that there was nothing worth keeping.
    QString dir;
    QString backup;
    bool active() const { return !backup.isEmpty(); }
    // The half-built folder must go first, since a rename does not replace an existing folder. It
    // is removed even without a backup, so a failed first build leaves no folder that could pass
    // for an installation.
    void restore() const {
        QDir(dir).removeRecursively();
        if (active())
            QDir().rename(backup, dir);
    }
    // Call only after the new build has been verified: from here on the earlier Ruby cannot be
    // brought back.
    void discard() const {
        if (active())
            QDir(backup).removeRecursively();
    }
};

} // namespace

std::optional<QString> RubyBinaryManager::statusMessage(const QString& output) {
    return firstStatusMessage(output, rubyRules());
}

// Checks the version and dependencies, sets a working copy aside, builds, and then either restores
// or discards that copy. There is no automatic clean-up, so each way out after the copy was moved
// has to call restore or discard.
Result<void, InstallError> RubyBinaryManager::install(const QString& version,
                                                      const ProgressCallback& progress) {
    // Quitting, unlike a cancel, is not reset: once the application is ending, the flag stays set
    // for any installation that starts later.
    m_stopping = m_quitting.load(); // a cancel of the installation before this one is spent
    // The version becomes part of folder names that are deleted recursively and an argument of the
    // build command, so it is checked before anything uses it.
    if (!isValidVersionText(version))
        return Result<void, InstallError>::failure(
            error(16, QStringLiteral("Invalid Ruby version: ") + version,
                  QStringLiteral("Choose a version from the list, such as 3.3.0.")));
    progress(QStringLiteral("Checking system dependencies..."), 0.0);
    // Missing dependencies end the installation before any folder is changed, with a recovery text
    // made from the same check.
    const auto check = m_checker.checkAllDependencies();
    if (!check.isXcodeCommandLineToolsInstalled || !check.isHomebrewInstalled)
        return Result<void, InstallError>::failure(error(1001, QStringLiteral("Missing required system dependencies"),
                                                         SystemDependencyChecker::recoverySuggestion(check)));
    progress(QStringLiteral("System dependencies verified"), 0.05);
    const QString dir = versionsDir() + u'/' + version;
    progress(QStringLiteral("Preparing installation..."), 0.1);

    PreservedInstallation preserved{dir, {}};
    // managedRow runs the existing binary, so only a Ruby that works is set aside. A folder with a
    // broken one is built over in place and removed if the build fails.
    if (managedRow(dir)) {
        // Lies beside the versions/ruby folder, for 3.3.0 as versions/.ruby-3.3.0-previous. Under
        // the same root the move is normally a plain rename, and the listing of managed versions
        // does not see it.
        preserved.backup =
            installRoot() + QStringLiteral("/versions/.ruby-") + version + QStringLiteral("-previous");
        // A copy left by an earlier run would make the rename fail.
        QDir(preserved.backup).removeRecursively();
        // When this fails nothing has moved yet, so the function returns without a restore and the
        // working Ruby stays where it was.
        if (!QDir().rename(dir, preserved.backup))
            return Result<void, InstallError>::failure(
                error(17,
                      QStringLiteral("Could not set the working Ruby ") + version +
                          QStringLiteral(" aside before rebuilding it"),
                      dir));
    }
    // The folders are made before the build, so a root that cannot be written to fails at once and
    // not after a long compilation.
    for (const char* sub : {"/bin", "/lib", "/share"}) {
        if (!QDir().mkpath(dir + QLatin1String(sub))) {
            preserved.restore();
            return Result<void, InstallError>::failure(
                error(17, QStringLiteral("Could not create the folder ") + dir + QLatin1String(sub), {}));
        }
    }
    const auto outcome = installWithRubyInstall(version, dir, progress);
    // A cancelled build also arrives here as a failure, so the earlier Ruby returns in that case
    // too.
    if (!outcome.ok()) {
        preserved.restore();
        return outcome;
    }
    // Success from below means that the new binary has already been run, so the old copy is no
    // longer needed.
    preserved.discard();
    progress(QStringLiteral("Installation complete!"), 1.0);
    SystemLog::log(QStringLiteral("Ruby ") + version +
                   QStringLiteral(" installed successfully using ruby-install"));
    return {};
}

// Makes sure that the tool is there, then builds. Errors of either step are passed on unchanged,
// so their codes and recovery texts reach the caller of install.
Result<void, InstallError> RubyBinaryManager::installWithRubyInstall(const QString& version,
                                                                     const QString& dir,
                                                                     const ProgressCallback& progress) {
    SystemLog::log(QStringLiteral("Installing Ruby ") + version + QStringLiteral(" using ruby-install..."));
    if (!isRubyInstallAvailable()) {
        progress(QStringLiteral("Installing ruby-install tool..."), 0.1);
        SystemLog::log(QStringLiteral("ruby-install not found, installing it first..."));
        if (auto fetched = installRubyInstall(progress); !fetched.ok())
            return fetched;
    } else {
        SystemLog::log(QStringLiteral("ruby-install found, proceeding with Ruby installation"));
    }
    progress(QStringLiteral("Installing Ruby ") + version + QStringLiteral(" with ruby-install..."), 0.3);
    if (auto built = runRubyInstall(version, dir, progress); !built.ok())
        return built;
    progress(QStringLiteral("Ruby ") + version + QStringLiteral(" installation completed successfully"), 1.0);
    return {};
}

// The install root's bin comes first in PATH, then the Homebrew and /usr/local folders, and the
// inherited PATH last. An application started from the desktop often inherits a short PATH that
// lacks those folders, and the build looks for its tools there.
QMap<QString, QString> RubyBinaryManager::rubyInstallEnvironment() const {
    const QString inherited = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
    const QStringList path{installRoot() + QStringLiteral("/bin"), QStringLiteral("/opt/homebrew/bin"),
                           QStringLiteral("/opt/homebrew/sbin"),   QStringLiteral("/usr/local/bin"),
                           QStringLiteral("/usr/local/sbin"),      inherited};
    return {{QStringLiteral("PATH"), path.join(u':')},
            {QStringLiteral("HOME"), m_config.home.home()},
            {QStringLiteral("SHELL"), QStringLiteral("/bin/bash")},
            {QStringLiteral("RUBY_CONFIGURE_OPTS"),
             QStringLiteral("--enable-shared --disable-install-static-library")}};
}

// Runs the tool and blocks until it ends, then trusts the result only after three tests: exit
// status zero, a bin/ruby in place, and a binary that answers. Each failure goes through the
// helper below and carries code 15.
Result<void, InstallError> RubyBinaryManager::runRubyInstall(const QString& version, const QString& dir,
                                                             const ProgressCallback& progress) {
    const QString logPath = installRoot() + QStringLiteral("/logs/ruby-") + version + QStringLiteral("-install.log");
    // Builds the error for every failure in this function. The recovery text holds at most the
    // last 20 lines of output, read as Latin-1 when they are not valid UTF-8, because Latin-1
    // accepts any byte. The log is mentioned only if the file is there.
    const auto failed = [&](const QString& why, const QByteArray& output) {
        QString recovery = output.isEmpty() ? QStringLiteral("No output captured")
                                            : QStringLiteral("The last lines of ruby-install's output:\n") +
                                                  lastLines(utf8OrFallback(output, QString::fromLatin1(output)), 20);
        if (QFileInfo::exists(logPath))
            recovery += QStringLiteral("\n\nThe full log is at ") + logPath;
        return Result<void, InstallError>::failure(
            error(15, QStringLiteral("Ruby ") + version + QStringLiteral(" failed to build: ") + why, recovery));
    };
    // Looked up again, since the tool may have been fetched a moment ago and the path is needed
    // here.
    const auto tool = findRubyInstallPath();
    if (!tool) {
        SystemLog::log(QStringLiteral("ruby-install not found in any expected location"));
        return failed(QStringLiteral("ruby-install was not found"), {});
    }
    SystemLog::log(QStringLiteral("Using ruby-install at: ") + *tool);
    progress(QStringLiteral("Starting Ruby ") + version +
                 QStringLiteral(" installation with ruby-install..."),
             0.7);
    progress(QStringLiteral("Preparing to run ruby-install..."), 0.72);
    progress(QStringLiteral("Installing Ruby ") + version + QStringLiteral(" to ") + dir +
                 QStringLiteral("..."),
             0.74);

    // The source is downloaded and built in a work folder of ours, removed however the build ends.
    const WorkFolder source(temporaryDir(), QStringLiteral("ruby-src-"));
    // The setting ends in a slash because availableBinary appends to it directly, while the tool
    // gets the address without one. The loop removes several slashes as well.
    QString mirror = m_config.rubyBuildsUrl;
    while (mirror.endsWith(u'/'))
        mirror.chop(1);
    FollowedRun run;
    // Going through bash means the script needs no execute permission. The install folder is given
    // in full, which is why bin/ruby is expected directly in it afterwards.
    run.command = {QStringLiteral("/bin/bash"), *tool, QStringLiteral("--install-dir"), dir,
                   QStringLiteral("--src-dir"), source.path(), QStringLiteral("--mirror"), mirror};
    // Must be added before the double dash below, since what follows that is meant for Ruby's
    // configure step and not for ruby-install.
    if (m_config.passNoInstallDeps)
        run.command.append(QStringLiteral("--no-install-deps"));
    run.command += {QStringLiteral("ruby"), version, QStringLiteral("--"), QStringLiteral("--enable-shared"),
                    QStringLiteral("--disable-install-static-library")};
    run.environment = rubyInstallEnvironment();
    // The logs folder may not exist yet, and the run writes its log there.
    QDir().mkpath(QFileInfo(logPath).absolutePath());
    run.logPath = logPath;
    run.keepLog = true; // a failed build points at it; a good one removes it below
    run.pollInterval = m_config.pollInterval;
    // Points at the manager's own flag, so cancelRunningInstallation and stopRunningTools can end
    // this run from another thread.
    run.stop = &m_stopping;
    run.tickInterval = m_config.minuteInterval;
    StatusFollower steps(rubyRules());
    // The callbacks hold references to local variables, which is sound because runFollowed returns
    // only when the run is over. A chunk that is not valid UTF-8 is followed as empty text and so
    // loses its message, not the build.
    run.onOutput = [&](const QByteArray& chunk) {
        steps.follow(utf8OrFallback(chunk, QString()), [&](const QString& message) { progress(message, 0.75); });
    };
    // Shows that a long silent compilation is still alive. The fraction grows by 0.01 a minute:
    // 0.80 after 5 minutes, 0.95 after 20, and it stays there to leave room for the closing steps.
    run.onTick = [&](int minutes) {
        progress(QStringLiteral("ruby-install is compiling Ruby ") + version + QStringLiteral(" (") +
                     QString::number(minutes) + QStringLiteral(" min elapsed, may take 30+ min total)..."),
                 std::min(0.75 + 0.01 * minutes, 0.95));
    };
    progress(QStringLiteral("ruby-install is downloading and compiling Ruby ") + version +
                 QStringLiteral(" (this may take 30+ minutes)..."),
             0.75);
    // The quoted form is for the log alone; the run uses the argument list itself.
    QStringList quoted;
    for (const QString& a : run.command)
        quoted.append(shellQuote(a));
    SystemLog::log(QStringLiteral("Starting ruby-install with shell command: ") + quoted.join(u' '));
    for (const QString& key : {QStringLiteral("RUBY_CONFIGURE_OPTS"), QStringLiteral("PATH"),
                               QStringLiteral("HOME"), QStringLiteral("SHELL")})
        SystemLog::log(QStringLiteral("Environment ") + key + QStringLiteral(": ") +
                       run.environment.value(key, QStringLiteral("not set")));
    SystemLog::log(QStringLiteral("WARNING: Ruby compilation can take 30+ minutes. Please be patient."));

    const FollowedOutcome outcome = runFollowed(m_executor, run);
    // Without an exit status there is no result of the tool to judge, so the launch error becomes
    // the reason, together with any output captured so far.
    if (!outcome.exitStatus) {
        SystemLog::log(QStringLiteral("Failed to run ruby-install: ") + outcome.launchError);
        return failed(outcome.launchError, outcome.output);
    }
    const QString text = utf8OrFallback(outcome.output, QStringLiteral("No output captured"));
    SystemLog::log(QStringLiteral("ruby-install final output: ") + text);
    SystemLog::log(QStringLiteral("ruby-install exit status: ") + QString::number(*outcome.exitStatus));
    if (*outcome.exitStatus != 0) {
        SystemLog::log(QStringLiteral("ruby-install failed with status ") +
                       QString::number(*outcome.exitStatus));
        SystemLog::log(QStringLiteral("ruby-install error output: ") + text);
        return failed(QStringLiteral("ruby-install exited with status ") +
                          QString::number(*outcome.exitStatus),
                      outcome.output);
    }
    const QString ruby = dir + QStringLiteral("/bin/ruby");
    SystemLog::log(QStringLiteral("Checking for Ruby binary at: ") + ruby);
    // An exit status of zero does not prove that a Ruby was put in this folder. The folder's
    // contents are logged to show what was installed in its place.
    if (!QFileInfo::exists(ruby)) {
        SystemLog::log(QStringLiteral("ruby-install completed but Ruby binary not found at: ") + ruby);
        SystemLog::log(
            QStringLiteral("Install directory contents: ") +
            quotedNames(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)));
        return failed(QStringLiteral("no bin/ruby was installed"), outcome.output);
    }
    // The answer is logged below, so the executor need not log it too. The timeout keeps a binary
    // that hangs from blocking the installation for good.
    ExecutionConfig config;
    config.logOutput = false;
    config.timeout = 60;
    const auto test = m_executor.execute({ruby, QStringLiteral("--version")}, config);
    // Both streams are joined, so it does not matter where the version line appears. When the
    // command failed, only its error stream is used.
    const QString answer =
        test.ok() ? test.value().standardOutput + test.value().standardError : test.error().standardError;
    SystemLog::log(QStringLiteral("Ruby version test output: ") + answer);
    // A line such as "ruby 3.3.0" passes. A command that succeeds without naming ruby counts as a
    // failure too, and the log then shows status 0.
    if (!test.ok() || !answer.contains(QStringLiteral("ruby"))) {
        SystemLog::log(QStringLiteral("Ruby binary exists but doesn't work properly. Test exit status: ") +
                       QString::number(test.ok() ? 0 : test.error().exitCode));
        return failed(QStringLiteral("the installed ruby does not run"), outcome.output);
    }
    // Only a verified build gets this far, so after a failure the log stays for the user to read.
    QFile::remove(logPath);
    // Stops short of 1.0 because the callers report completion themselves, install doing so after
    // it has discarded the old copy.
    progress(QStringLiteral("Ruby ") + version + QStringLiteral(" installation completed successfully!"),
             0.98);
    SystemLog::log(QStringLiteral("Successfully installed Ruby ") + version +
                   QStringLiteral(" using ruby-install"));
    SystemLog::log(QStringLiteral("Ruby binary verified at: ") + ruby);
    return {};
}

} // namespace velmora::runtimes
