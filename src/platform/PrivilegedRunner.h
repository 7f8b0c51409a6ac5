#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QFileDevice>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>

namespace velmora {

class CommandExecutor;

// The system paths that administrator-privileged work touches. They are settings so that a test
// points them into a temporary folder and never reaches the real /etc.
struct SystemPaths {
    QString hostsFile = QStringLiteral("/etc/hosts");
    // systemd-resolved drop-in that sends ~test lookups to the local resolver.
    QString resolverFile = QStringLiteral("/etc/systemd/resolved.conf.d/velmora-test.conf");
    // Folder of extra trusted CA certificates picked up by update-ca-certificates.
    QString caCertificatesDir = QStringLiteral("/usr/local/share/ca-certificates/velmora");
    // The root-owned copy of the system's Caddy that may bind ports below 1024, made by the
    // privileged step from `systemCaddy` (which stays where it is, also for tests).
    QString lowPortCaddy = QStringLiteral("/usr/local/lib/velmora/caddy");
    QString systemCaddy = QStringLiteral("/usr/bin/caddy");

    static SystemPaths inFolder(const QString& root); // the same layout under another folder
};

struct PrivilegedError {
    enum class Code {
        NotAllowed, // the target or program is not on the allow-list
        Cancelled,  // the administrator password prompt was dismissed or refused
        Failed,     // the operation ran and failed
    };
    Code code = Code::Failed;
    QString message;
};

// One piece of administrator work, for PrivilegedRunner::runSteps().
struct PrivilegedStep {
    enum class Kind { InstallFile, RemoveFile, RunProgram, GrantLowPorts };
    Kind kind = Kind::InstallFile;
    QString target; // the file, or the allowed program's name
    QByteArray contents;
    QStringList arguments;

    static PrivilegedStep install(const QString& target, const QByteArray& contents); // mode 0644
    static PrivilegedStep remove(const QString& target);
    static PrivilegedStep program(const QString& name, const QStringList& arguments);
    // Copies the system's Caddy to SystemPaths::lowPortCaddy (root's folder and file, 0755) and
    // gives that copy the right to bind ports below 1024. It takes no path from the caller.
    static PrivilegedStep grantLowPorts();
};

struct ProgramOutput {
    int exitCode = 0;
    QByteArray output; // standard output and standard error, merged
};

// Runs the few operations that need administrator rights: writing or removing one of the
// configured system files, running one of the configured programs with one of its allowed
// argument lists, and placing the low-port copy of Caddy. Nothing else: there is no way to hand it
// a command line. Every call runs one fixed script (privilegedScript()), through the elevation
// program (pkexec, one password prompt per call) unless the process already runs as root; the
// script checks each step's inputs itself, as root, before it writes anything. The checks here
// only answer early with the same refusal.
//
// The calls block until the work is done or its time-out has passed (a password prompt can take a
// while): call them from a background queue, not from the main thread.
class PrivilegedRunner {
public:
    struct Options {
        SystemPaths paths;
        // Program names that runProgram accepts, with the absolute path that is run for each.
        QHash<QString, QString> allowedPrograms;
        // For a program listed here, runProgram accepts only these exact argument lists.
        QHash<QString, QList<QStringList>> allowedArguments;
        QString setcap = QStringLiteral("/usr/sbin/setcap"); // for grantLowPorts()
        QString shell = QStringLiteral("/bin/sh");
        // The program that elevates a command line (pkexec), and whether to use it; by default
        // only when not running as root.
        QString elevator = QStringLiteral("pkexec");
        bool elevate = false;
        // How long a run may take, password prompt included, before it is ended: SIGTERM first,
        // then SIGKILL 2 s later when it has not ended.
        std::chrono::milliseconds timeout = std::chrono::minutes(5);

        static Options forPaths(const SystemPaths& paths); // the standard allow-lists for these paths
    };

    // The work runs through `executor`, which must outlive the runner.
    PrivilegedRunner(Options options, CommandExecutor& executor);

    const Options& options() const { return m_options; }
    const SystemPaths& paths() const { return m_options.paths; }
    // The script every call runs, for a test that hands it arguments of its own.
    const QString& script() const { return m_script; }

    // Replaces the file at `target` with `contents` atomically (temporary file and rename, mode
    // 0644), creating missing parent folders. The previous file stays as it was on any failure. A
    // file that cannot be replaced by a rename (a bind-mounted /etc/hosts answers EBUSY) is written
    // in place instead, with a copy kept beside it as "<target>.velmora-backup" until what was
    // written has been read back as intended.
    Result<void, PrivilegedError> installFile(const QString& target, const QByteArray& contents);
    // Replaces the hosts file. The managed block is checked again: every line between the markers
    // must map an address to a .test name, so nothing else can be slipped into it.
    Result<void, PrivilegedError> writeHostsFile(const QByteArray& contents);
    // Removing a file that is not there succeeds.
    Result<void, PrivilegedError> removeFile(const QString& target);
    // Runs an allowed program with these arguments; a non-zero exit is a Failed error with its output.
    Result<ProgramOutput, PrivilegedError> runProgram(const QString& name, const QStringList& arguments);
    // Does several steps, in order, with one elevation (one password prompt). The first failing
    // step ends the run; a step that is not allowed stops it before anything is written.
    // `purpose` says why, in a person's words: it is the name the elevated command runs under (the
    // password prompt shows it) and goes into the log.
    Result<void, PrivilegedError> runSteps(const QList<PrivilegedStep>& steps, const QString& purpose = {});
    // True when the work goes through the elevator (and so may ask for a password).
    bool elevates() const { return m_options.elevate; }

    static QFileDevice::Permissions defaultPermissions(); // rw-r--r--

private:
    Result<void, PrivilegedError> checkTarget(const QString& target) const;
    Result<void, PrivilegedError> checkStep(const PrivilegedStep& step) const;
    Result<void, PrivilegedError> checkHostsContents(const QByteArray& contents) const;
    // `what` names the steps in the log and in failures.
    Result<ProgramOutput, PrivilegedError> run(const QStringList& steps, const QByteArray& input, const QString& what,
                                               const QString& purpose = {});

    Options m_options;
    QString m_script;
    CommandExecutor& m_executor;
};

} // namespace velmora
