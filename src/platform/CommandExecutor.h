#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

namespace velmora {

// The options of one run of an outside program.
struct ExecutionConfig {
    std::optional<QString> workingDirectory;           // absent: the application's current folder
    std::optional<QMap<QString, QString>> environment; // laid over the application's environment
    std::optional<double> timeout;                     // seconds; absent: no limit
    bool captureOutput = true;                         // pipe standard output and error back
    bool logOutput = true;                             // log the captured output after the run
    std::optional<QString> logPrefix;                  // tag of the log lines; absent: "CommandExecutor"
    // Written to the program's standard input, which is then closed. Secrets travel this way,
    // never on a command line.
    std::optional<QByteArray> standardInput;
};

// The outcome of a run that exited with status 0. (`stdout` and `stderr` are C macros, hence the
// longer names.)
struct ExecutionResult {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
    bool success = true;
    // The program wrote bytes that are not UTF-8 (on either pipe): each such byte reads as U+FFFD
    // in the texts above, and standard output's own bytes are kept in `rawStandardOutput`.
    bool notUtf8 = false;
    QByteArray rawStandardOutput; // kept only when standard output was not UTF-8

    // The bytes the program wrote to standard output (file names that are not UTF-8 stay as they are).
    QByteArray standardOutputBytes() const;
};

struct ExecutionError {
    enum class Kind { ProcessStartFailed, Timeout, CommandFailed, InvalidCommand };
    Kind kind = Kind::InvalidCommand;
    QString launchError;       // ProcessStartFailed
    double timeoutSeconds = 0; // Timeout
    QString commandLine;       // CommandFailed
    int exitCode = 0;          // CommandFailed
    QString standardError;     // CommandFailed
    QString reason;            // InvalidCommand

    QString message() const;

    static ExecutionError processStartFailed(QString launchError);
    static ExecutionError timedOut(double seconds);
    static ExecutionError commandFailed(QString commandLine, int exitCode, QString standardError);
    static ExecutionError invalidCommand(QString reason);
};

// Runs one outside program to its end: the command's first word is the program (a bare name is
// looked up on the PATH of the run's environment), the rest its arguments; an
// explicit environment and working directory, both pipes drained while the program runs, an
// optional time-out (SIGTERM, then SIGKILL 2 s later). It is the one process runner of the
// application for short-lived commands; the application owns one instance and hands it to whoever
// needs it. Tests hand over a fake that records the calls.
class CommandExecutor {
public:
    using Outcome = Result<ExecutionResult, ExecutionError>;
    using Completion = std::function<void(Outcome)>;

    virtual ~CommandExecutor() = default;

    // Blocks the calling thread until the program has ended. Never call it on the main thread.
    virtual Outcome execute(const QStringList& command, const ExecutionConfig& config) = 0;

    // Runs the command off the calling thread; `done` is called once on `receiver`'s thread, and
    // not at all when `receiver` is gone by then.
    virtual void executeAsync(const QStringList& command, const ExecutionConfig& config, QObject* receiver,
                              Completion done) = 0;
};

} // namespace velmora
