#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace velmora {

// What a child is started with. No argument is ever read as shell text, and the program is always
// the program: a path (with a slash) as it is, or a bare name found on the PATH of `environment`.
struct SpawnOptions {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment; // the child's whole environment
    QString workingDirectory;           // empty: the application's current folder
    bool pipeOutput = true;             // false: the child shares the application's stdout/stderr
    bool pipeInput = false;             // false: standard input is /dev/null
    // The child leads a process group of its own, so that a signal to the group reaches its
    // children too (a shell and what it started).
    bool newProcessGroup = true;
};

// A started child with the parent's ends of its pipes (-1 where there is none). The descriptors
// are close-on-exec and belong to whoever holds this value; closeAll() releases them.
struct SpawnedChild {
    pid_t pid = -1;
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;

    void closeAll();
};

// The file a child with `environment`, started in `workingDirectory`, runs for `program`: a name
// holding a slash as it is; a bare name looked up in the PATH entries of that environment in order
// (PATH unset: /bin:/usr/bin; an empty or relative entry counts from the working folder). The
// first executable regular file wins. Empty when there is none.
QString findProgram(const QString& program, const QMap<QString, QString>& environment,
                    const QString& workingDirectory = {});

// Starts the child. The error is the platform's own description of why it could not start.
Result<SpawnedChild, QString> spawnChild(const SpawnOptions& options);

// The application's environment as it stands now.
QMap<QString, QString> currentEnvironment();

// A descriptor that becomes readable when the child has ended (Linux pidfd), or -1 where the
// platform has none; the caller then polls waitpid.
int openExitNotifier(pid_t pid);

// Signals the child's process group when it leads one, else the child alone. False when there
// was nothing left to signal.
bool signalChild(pid_t pid, int signal, bool group);

// Whether a process of the group still runs. Zombies do not count: they hold no port or file, and
// their reaping by init can lag. A process whose first thread has ended while another still runs
// is no zombie yet, and counts. Linux reads /proc; elsewhere any member counts.
bool processGroupAlive(pid_t group);

// Reads what the descriptor holds right now without blocking; appends to `into`. True at end of
// file (or on an error that ends the stream).
bool drainAvailable(int fd, QByteArray& into);

} // namespace velmora
