#include "node/ScriptRun.h"

#include "node/PackageScripts.h"
#include "platform/ChildProcess.h"

#include <QStringDecoder>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <sys/wait.h>

namespace velmora::node {

QStringList runCommand(const ScriptRunRequest& request) {
    return runWords(request.packageManager) + QStringList{request.scriptName};
}

QMap<QString, QString> runEnvironment(const ScriptRunRequest& request, const QMap<QString, QString>& current) {
    QMap<QString, QString> environment = current;
    if (request.nodeBinPath) {
        const auto path = environment.constFind(QStringLiteral("PATH"));
        environment.insert(QStringLiteral("PATH"), path == environment.constEnd()
                                                       ? *request.nodeBinPath
                                                       : *request.nodeBinPath + QLatin1Char(':') + *path);
    }
    return environment;
}

QString combinedOutput(const QString& standardOutput, const QString& standardError) {
    QStringList parts;
    for (const QString& part : {standardOutput, standardError})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral("\n---\n"));
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

namespace {

// Reads both pipes to their end; false when the run was cancelled first.
bool drainBoth(SpawnedChild& child, QByteArray& out, QByteArray& err,
               const std::shared_ptr<const std::atomic<bool>>& cancelled) {
    for (int fd : {child.stdoutFd, child.stderrFd})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    while (child.stdoutFd >= 0 || child.stderrFd >= 0) {
        if (cancelled && cancelled->load())
            return false;
        pollfd fds[2];
        int count = 0;
        for (int fd : {child.stdoutFd, child.stderrFd})
            if (fd >= 0)
                fds[count++] = pollfd{fd, POLLIN, 0};
        if (::poll(fds, nfds_t(count), 200) < 0 && errno != EINTR)
            return true;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            const bool isOut = fds[i].fd == child.stdoutFd;
            int& fd = isOut ? child.stdoutFd : child.stderrFd;
            if (drainAvailable(fd, isOut ? out : err)) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    return true;
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

} // namespace

Result<ChildOutput, QString> runChildToEnd(const SpawnOptions& options,
                                           const std::shared_ptr<const std::atomic<bool>>& cancelled) {
    auto spawned = spawnChild(options);
    if (!spawned)
        return Result<ChildOutput, QString>::failure(spawned.error());
    SpawnedChild child = spawned.value();
    ChildOutput output;
    if (!drainBoth(child, output.standardOutput, output.standardError, cancelled)) {
        signalChild(child.pid, SIGTERM, true);
        child.closeAll();
        waitForExit(child.pid);
        output.stopped = true;
        return output;
    }
    output.exitStatus = waitForExit(child.pid);
    child.closeAll();
    return output;
}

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
    auto ran = runChildToEnd(options, cancelled);
    if (!ran)
        return {false, -1, ran.error()};
    const ChildOutput& output = ran.value();
    if (output.stopped)
        return {false, -1, QStringLiteral("Script stopped")};
    const int status = output.exitStatus;
    const QString text = combinedOutput(decodeUtf8(output.standardOutput).value_or(QString()),
                                        decodeUtf8(output.standardError).value_or(QString()));
    if (status != 0)
        return {false, status, text.isEmpty() ? QStringLiteral("Script failed") : text};
    return {true, 0, text.isEmpty() ? QStringLiteral("Script completed successfully (no output)") : text};
}

} // namespace velmora::node
