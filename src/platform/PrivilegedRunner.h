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
    enum class Kind { InstallFile, RemoveFile, RunProgram };
    Kind kind = Kind::InstallFile;
    QString target; // the file, or the allowed program's name
    QByteArray contents;
    QFileDevice::Permissions permissions;
    QStringList arguments;

    static PrivilegedStep install(const QString& target, const QByteArray& contents,
                                  QFileDevice::Permissions permissions);
    static PrivilegedStep install(const QString& target, const QByteArray& contents);
    static PrivilegedStep remove(const QString& target);
    static PrivilegedStep program(const QString& name, const QStringList& arguments);
};

struct ProgramOutput {
    int exitCode = 0;
    QByteArray output; // standard output and standard error, merged
};

// Runs the few operations that need administrator rights: writing or removing one of the
// configured system files, and running one of the configured programs. Nothing else: there is no
// way to hand it a command line, so nothing built from input ever reaches a shell. When the
// process already runs as root the work is done directly; otherwise it goes through the elevation
// program (pkexec), which asks for an administrator's password.
//
// The calls block until the work is done or its time-out has passed (a password prompt can take a
// while): call them from a background queue, not from the main thread.
class PrivilegedRunner {
public:
    struct Options {
        SystemPaths paths;
        // Files that installFile/removeFile may touch: the system paths above, and a plain file
        // name directly inside one of `allowedDirectories`.
        QStringList allowedFiles;
        QStringList allowedDirectories;
        // Program names that runProgram accepts, with the absolute path that is run for each.
        QHash<QString, QString> allowedPrograms;
        // For a program listed here, runProgram accepts only these exact argument lists.
        QHash<QString, QList<QStringList>> allowedArguments;
        // The program that elevates a command line (pkexec), and whether to use it; by default
        // only when not running as root.
        QString elevator = QStringLiteral("pkexec");
        bool elevate = false;
        // How long a run may take, password prompt included, before it is ended: SIGTERM first,
        // then SIGKILL 2 s later when it has not ended.
        std::chrono::milliseconds timeout = std::chrono::minutes(5);

        static Options forPaths(const SystemPaths& paths); // the standard allow-lists for these paths
        // Lets runProgram give this one executable the right to bind ports below 1024 (setcap).
        void allowLowPortsFor(const QString& executable);
    };

    // The work runs through `executor`, which must outlive the runner.
    PrivilegedRunner(Options options, CommandExecutor& executor);

    const Options& options() const { return m_options; }
    const SystemPaths& paths() const { return m_options.paths; }

    // Replaces the file at `target` with `contents` atomically (temporary file and rename),
    // creating missing parent folders. The previous file stays as it was on any failure. A file
    // that cannot be replaced by a rename (a bind-mounted /etc/hosts answers EBUSY) is written in
    // place instead, after a copy of it was kept beside it as "<target>.velmora-backup", and what
    // was written is read back and compared.
    Result<void, PrivilegedError> installFile(const QString& target, const QByteArray& contents,
                                              QFileDevice::Permissions permissions = defaultPermissions());
    // Replaces the hosts file. The managed block is checked again here: every line between the
    // markers must map an address to a .test name, so nothing else can be slipped into it.
    Result<void, PrivilegedError> writeHostsFile(const QByteArray& contents);
    // Removing a file that is not there succeeds.
    Result<void, PrivilegedError> removeFile(const QString& target);
    // Runs an allowed program with these arguments; a non-zero exit is a Failed error with its output.
    Result<ProgramOutput, PrivilegedError> runProgram(const QString& name, const QStringList& arguments);
    // Does several steps, in order, with one elevation (one password prompt); every step is checked
    // as the single operations check it before anything runs. The first failing step ends the run.
    Result<void, PrivilegedError> runSteps(const QList<PrivilegedStep>& steps);
    // True when the work goes through the elevator (and so may ask for a password).
    bool elevates() const { return m_options.elevate; }

    static QFileDevice::Permissions defaultPermissions(); // rw-r--r--

private:
    Result<void, PrivilegedError> checkTarget(const QString& target) const;
    Result<void, PrivilegedError> checkStep(const PrivilegedStep& step) const;
    Result<void, PrivilegedError> checkHostsContents(const QByteArray& contents) const;
    Result<void, PrivilegedError> installDirectly(const QString& target, const QByteArray& contents,
                                                  QFileDevice::Permissions permissions);
    Result<ProgramOutput, PrivilegedError> run(const QString& program, const QStringList& arguments,
                                               const QByteArray& input = {});

    Options m_options;
    CommandExecutor& m_executor;
};

} // namespace velmora
