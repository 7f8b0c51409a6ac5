/*
 * Runs a package script as a child process, collects both of its output streams and turns the
 * result into a status and a text. runScript prepares command and environment, then runChildToEnd
 * spawns the child, drains its pipes and reaps it. Draining comes before waiting, since a child
 * blocked on a full pipe would never exit. The shared cancel flag is looked at between polls; once
 * it is set, the child's whole process group is stopped and the collected output is discarded.
 */
#include "node/ScriptRun.h"

#include "node/PackageScripts.h"
#include "node/OutputTail.h"
#include "platform/ChildProcess.h"

#include <QStringDecoder>

#include <chrono>
#include <limits>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <sys/wait.h>

namespace velmora::node {

// The name stays one list element, so one with spaces is not split here. For npm and "build" the
// list is npm, run, build.
QStringList runCommand(const ScriptRunRequest& request) {
    return runWords(request.packageManager) + QStringList{request.scriptName};
}

QMap<QString, QString> runEnvironment(const ScriptRunRequest& request, const QMap<QString, QString>& current) {
    QMap<QString, QString> environment = current;
    if (request.nodeBinPath) {
        const auto path = environment.constFind(QStringLiteral("PATH"));
        // The node directory goes first because a PATH search takes the first match:
        // "/opt/node/bin" before "/usr/bin" gives "/opt/node/bin:/usr/bin". With no PATH it stands
        // alone, as a trailing colon would add an empty entry, which means the working directory.
        environment.insert(QStringLiteral("PATH"), path == environment.constEnd()
                                                       ? *request.nodeBinPath
                                                       : *request.nodeBinPath + QLatin1Char(':') + *path);
    }
    return environment;
}

// The separator appears only between two non-empty parts. Two empty parts give an empty string,
// which runScript replaces with a message of its own.
QString combinedOutput(const QString& standardOutput, const QString& standardError) {
    QStringList parts;
    for (const QString& part : {standardOutput, standardError})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral("\n---\n"));
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // Stateless makes a character cut off at the end an error instead of something kept for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type has to be QString, not auto: decode() returns a proxy that converts only when
    // assigned, and hasError() means nothing before that.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {

// Reads what one descriptor holds now into the tail, a bounded step at a time; true at its end.
bool readInto(int fd, OutputTail& tail) {
    char buffer[64 * 1024];
    // At most 16 reads of 64 KiB, so 1 MiB a call; a child that prints without pause cannot keep
    // the caller from the other pipe or the cancel flag.
    for (int step = 0; step < 16; ++step) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            tail.append(QByteArrayView(buffer, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Would-block means drained for now. Any other error counts as the end, so that the caller
        // closes the descriptor instead of polling it forever.
        return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
    return false; // more to come: the next poll serves the other pipe first
}

// Reads both pipes to their end; false when the run was cancelled first.
bool drainBoth(SpawnedChild& child, OutputTail& out, OutputTail& err,
               const std::shared_ptr<const std::atomic<bool>>& cancelled) {
    // readInto reads until nothing is left, and on a blocking pipe that last read would hang,
    // leaving the other pipe and the cancel flag unattended.
    for (int fd : {child.stdoutFd, child.stderrFd})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // A pipe ends only when every process holding its write end has closed it, so a background
    // process that inherited it keeps this loop going after the child itself has exited.
    while (child.stdoutFd >= 0 || child.stderrFd >= 0) {
        if (cancelled && cancelled->load())
            return false;
        pollfd fds[2];
        int count = 0;
        for (int fd : {child.stdoutFd, child.stderrFd})
            if (fd >= 0)
                fds[count++] = pollfd{fd, POLLIN, 0};
        // The 100 ms limit is there for the cancel flag, which a silent child would otherwise
        // leave unread.
        if (::poll(fds, nfds_t(count), 100) < 0 && errno != EINTR)
            return true;
        for (int i = 0; i < count; ++i) {
            // Compared with 0 and not with POLLIN, since a closed pipe may report only POLLHUP;
            // the read then returns 0 and ends it.
            if (fds[i].revents == 0)
                continue;
            const bool isOut = fds[i].fd == child.stdoutFd;
            // A reference, so that the -1 below lands in `child` and ends the outer loop.
            int& fd = isOut ? child.stdoutFd : child.stderrFd;
            if (readInto(fd, isOut ? out : err)) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    return true;
}

// Death by a signal is reported the way shells do it, as 128 plus its number: SIGKILL (9) gives
// 137. This reaps the child, so its pid must not be signalled afterwards.
int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Whether the child has ended, leaving it unreaped so that its group id stays its own.
bool hasEnded(pid_t pid) {
    // Zeroed because waitid with WNOHANG also returns 0 while the child still runs; only si_pid
    // tells the two apart.
    siginfo_t info{};
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// SIGTERM to the child's group; SIGKILL to what is left of it once the leader ended or the grace
// passed. The child is reaped last.
void stopGroup(pid_t pid) {
    signalChild(pid, SIGTERM, true);
    const int notifier = openExitNotifier(pid);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
    while (!hasEnded(pid)) {
        // Rounded up: 0.4 ms left becomes 1 ms, where truncation would give 0 and end the grace
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd fd{notifier, POLLIN, 0};
        // The poll only shortens the wait; hasEnded decides. Without a notifier the state is
        // checked at least every 20 ms.
        if (notifier >= 0)
            ::poll(&fd, 1, int(left.count()));
        else
            ::poll(nullptr, 0, int(std::min<qint64>(left.count(), 20)));
    }
    if (notifier >= 0)
        ::close(notifier);
    signalChild(pid, SIGKILL, true);
    waitForExit(pid);
}

} // namespace

Result<ChildOutput, QString> runChildToEnd(const SpawnOptions& options,
                                           const std::shared_ptr<const std::atomic<bool>>& cancelled,
                                           std::optional<qsizetype> tailLines) {
    auto spawned = spawnChild(options);
    if (!spawned)
        return Result<ChildOutput, QString>::failure(spawned.error());
    SpawnedChild child = spawned.value();
    ChildOutput output;
    // Half the maximum, because OutputTail adds a quarter to its limits and the full maximum would
    // overflow.
    const qsizetype unbounded = std::numeric_limits<qsizetype>::max() / 2;
    // A line limit brings the default byte limit with it; without one, everything is kept.
    OutputTail out(tailLines.value_or(unbounded), tailLines ? OutputTail::kDefaultBytes : unbounded);
    OutputTail err(tailLines.value_or(unbounded), tailLines ? OutputTail::kDefaultBytes : unbounded);
    if (!drainBoth(child, out, err, cancelled)) {
        // Nobody reads the pipes from here on. Closing them first makes a write fail instead of
        // blocking the child through its grace period.
        child.closeAll();
        stopGroup(child.pid);
        output.stopped = true;
        return output;
    }
    output.exitStatus = waitForExit(child.pid);
    child.closeAll();
    // bytes() must come before droppedNote(), as its final trim still adds to the counts. With a
    // limit of 10,000 lines append() first cuts above 12,500, so after 11,000 short lines an
    // earlier note would be empty.
    output.standardOutput = out.bytes();
    output.standardError = err.bytes();
    output.droppedOutputNote = out.droppedNote();
    output.droppedErrorNote = err.droppedNote();
    return output;
}

// Blocks the calling thread until the script ends or is cancelled. A status of -1 goes with a
// refused name, a failed start and a stopped run.
ScriptRunOutcome runScript(const ScriptRunRequest& request, std::shared_ptr<const std::atomic<bool>> cancelled) {
    if (request.scriptName.startsWith(QLatin1Char('-')))
        return {false, -1,
                QStringLiteral("The script name \"%1\" begins with \"-\", which the package manager would "
                               "read as an option; it is not run.")
                    .arg(request.scriptName)};
    SpawnOptions options;
    const QStringList command = runCommand(request);
    options.program = command.first();
    options.arguments = command.mid(1);
    options.environment = runEnvironment(request, currentEnvironment());
    options.workingDirectory = request.projectPath;
    auto ran = runChildToEnd(options, cancelled, OutputTail::kDefaultLines);
    if (!ran)
        return {false, -1, ran.error()};
    const ChildOutput& output = ran.value();
    if (output.stopped)
        return {false, -1, QStringLiteral("Script stopped")};
    const int status = output.exitStatus;
    auto withNote = [](const QString& note, const QByteArray& bytes) {
        const QString text = QString::fromUtf8(bytes); // a byte that is not UTF-8 shows as U+FFFD
        return note.isEmpty() ? text : note + QLatin1Char('\n') + text;
    };
    // Each note is put before its own stream, so a cut in the error output is not mistaken for one
    // in the standard output.
    const QString text = combinedOutput(withNote(output.droppedOutputNote, output.standardOutput),
                                        withNote(output.droppedErrorNote, output.standardError));
    if (status != 0)
        return {false, status, text.isEmpty() ? QStringLiteral("Script failed") : text};
    return {true, 0, text.isEmpty() ? QStringLiteral("Script completed successfully (no output)") : text};
}

} // namespace velmora::node
