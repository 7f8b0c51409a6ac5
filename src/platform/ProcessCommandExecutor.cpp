#include "platform/ProcessCommandExecutor.h"

#include "platform/ChildProcess.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QPointer>
#include <QStringDecoder>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace velmora {

namespace {

using Clock = std::chrono::steady_clock;

const QString kEnvEntryNames[] = {QStringLiteral("PATH"),
                                  QStringLiteral("RUBY_VERSION"),
                                  QStringLiteral("GEM_HOME"),
                                  QStringLiteral("GEM_PATH"),
                                  QStringLiteral("RUBY_ROOT"),
                                  QStringLiteral("RUBY_BIN_PATH"),
                                  QStringLiteral("RUBY_APP_ENVIRONMENT")};

void setNonBlocking(int fd) {
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// One run's child between its start and its end. `reapChild` reaps without waiting and says whether
// the child had ended (filling the status).
struct Run {
    std::function<bool(pid_t, int&)> reapChild;
    SpawnedChild child;
    int exitFd = -1;
    QByteArray input;
    qsizetype inputOffset = 0;
    QByteArray out;
    QByteArray err;
    std::optional<Clock::time_point> terminateAt;
    std::optional<Clock::time_point> killAt;
    bool terminatedByTimeout = false;
    bool exited = false;
    int status = 0;

    Run(std::function<bool(pid_t, int&)> reaper, SpawnedChild spawned, const ExecutionConfig& config)
        : reapChild(std::move(reaper))
        , child(spawned)
        , exitFd(openExitNotifier(spawned.pid))
        , input(config.standardInput.value_or(QByteArray())) {
        for (int fd : {child.stdinFd, child.stdoutFd, child.stderrFd})
            setNonBlocking(fd);
        if (config.timeout)
            terminateAt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, *config.timeout)));
        if (child.stdinFd >= 0 && input.isEmpty())
            closeFd(child.stdinFd);
    }

    void writeInput() {
        while (inputOffset < input.size()) {
            const ssize_t n = ::write(child.stdinFd, input.constData() + inputOffset,
                                      size_t(std::min<qsizetype>(input.size() - inputOffset, 65536)));
            if (n > 0) {
                inputOffset += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            break; // the child closed its end: nothing more to write
        }
        closeFd(child.stdinFd);
    }

    void reap() {
        if (!exited && reapChild(child.pid, status))
            exited = true;
    }

    void checkTimers() {
        if (exited)
            return; // the group id may belong to someone else by now
        const auto now = Clock::now();
        if (terminateAt && now >= *terminateAt) {
            terminateAt.reset();
            terminatedByTimeout = true;
            signalChild(child.pid, SIGTERM, true);
            killAt = now + std::chrono::milliseconds(ProcessCommandExecutor::kKillDelayMs);
        }
        if (killAt && now >= *killAt) {
            killAt.reset();
            signalChild(child.pid, SIGKILL, true);
        }
    }

    int pollTimeoutMs() const {
        int timeout = exitFd < 0 ? 20 : -1; // without an exit notifier, look at the child often
        for (const auto& at : {terminateAt, killAt}) {
            if (!at)
                continue;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at - Clock::now()).count();
            const int ms = int(std::max<long long>(0, left));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        }
        return timeout;
    }

    // Serves the pipes until the child has ended.
    void serve() {
        while (!exited) {
            pollfd fds[4];
            int count = 0;
            auto add = [&](int fd, short events) {
                if (fd >= 0)
                    fds[count++] = pollfd{fd, events, 0};
            };
            add(child.stdinFd, POLLOUT);
            add(child.stdoutFd, POLLIN);
            add(child.stderrFd, POLLIN);
            add(exitFd, POLLIN);
            if (::poll(fds, nfds_t(count), pollTimeoutMs()) < 0 && errno != EINTR)
                break;
            for (int i = 0; i < count; ++i) {
                if (!fds[i].revents)
                    continue;
                if (fds[i].fd == child.stdinFd)
                    writeInput();
                else if (fds[i].fd == child.stdoutFd && drainAvailable(child.stdoutFd, out))
                    closeFd(child.stdoutFd);
                else if (fds[i].fd == child.stderrFd && drainAvailable(child.stderrFd, err))
                    closeFd(child.stderrFd);
            }
            reap();
            checkTimers();
        }
        // What the child wrote before it ended; a grandchild that keeps the pipe open is not
        // waited for.
        if (child.stdoutFd >= 0)
            drainAvailable(child.stdoutFd, out);
        if (child.stderrFd >= 0)
            drainAvailable(child.stderrFd, err);
        child.closeAll();
        closeFd(exitFd);
    }
};

// Decodes the bytes as UTF-8, an invalid byte (or a sequence cut at the end) as U+FFFD; `invalid`
// tells whether there was one.
QString decodeUtf8(const QByteArray& bytes, bool& invalid) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    invalid = decoder.hasError();
    return text;
}

// The result of an ended run, its output logged as configured.
CommandExecutor::Outcome outcomeOf(Run& run, const QStringList& command, const ExecutionConfig& config,
                                   const QString& tag) {
    using Outcome = CommandExecutor::Outcome;
    // A run that had to be ended, or ended through any signal while a limit was set, timed out.
    if (config.timeout && (run.terminatedByTimeout || WIFSIGNALED(run.status)))
        return Outcome::failure(ExecutionError::timedOut(*config.timeout));
    bool outInvalid = false;
    bool errInvalid = false;
    const QString out = decodeUtf8(run.out, outInvalid);
    const QString err = decodeUtf8(std::exchange(run.err, {}), errInvalid);
    const QByteArray rawOut = outInvalid ? std::exchange(run.out, {}) : QByteArray();
    run.out.clear();
    if (config.logOutput) {
        if (!out.isEmpty())
            SystemLog::log(QLatin1Char('[') + tag + QStringLiteral("] ") + out.trimmed());
        if (!err.isEmpty())
            SystemLog::log(QLatin1Char('[') + tag + QStringLiteral(" ERROR] ") + err.trimmed());
    }
    const int status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : WTERMSIG(run.status);
    if (status != 0 || !WIFEXITED(run.status))
        return Outcome::failure(ExecutionError::commandFailed(command.join(QLatin1Char(' ')), status, err));
    return ExecutionResult{0, out, err, true, outInvalid || errInvalid, rawOut};
}

} // namespace

QStringList commandLogBlock(const QString& tag, const QStringList& command, const ExecutionConfig& config,
                            const QMap<QString, QString>& environment, const QString& executable) {
    const QString p = QLatin1Char('[') + tag;
    const QString start = p + QStringLiteral("] === COMMAND EXECUTION START ===");
    QStringList lines{start,
                      p + QStringLiteral("] Command: ") + command.join(QLatin1Char(' ')),
                      p + QStringLiteral("] Working Directory: ") +
                          config.workingDirectory.value_or(QStringLiteral("current")),
                      p + QStringLiteral("] Executable: ") +
                          (executable.isEmpty() ? QStringLiteral("unknown") : executable),
                      p + QStringLiteral("] Arguments: ") +
                          (command.size() < 2 ? QStringLiteral("none") : command.mid(1).join(QLatin1Char(' '))),
                      p + QStringLiteral("] Environment Variables:")};
    for (const QString& name : kEnvEntryNames)
        if (environment.contains(name))
            lines << p + QStringLiteral("]   ") + name + QLatin1Char('=') + environment.value(name);
    lines << start;
    return lines;
}

ProcessCommandExecutor::ProcessCommandExecutor()
    : m_work(QStringLiteral("com.velmora.commandexecutor"), TaskOwner::Kind::Concurrent) {
    // A child that closes its standard input early must not end the application with SIGPIPE;
    // the write then fails with EPIPE instead. Children get the default back when they start.
    std::signal(SIGPIPE, SIG_IGN);
}

ProcessCommandExecutor::~ProcessCommandExecutor() {
    m_work.cancel(); // runs not started yet are dropped
    std::unique_lock lock(m_mutex);
    m_closing = true;
    for (pid_t pid : m_running)
        signalChild(pid, SIGTERM, true);
    // Stubborn children get the kill signal; only those still unreaped, whose group ids are ours.
    if (!m_reaped.wait_for(lock, std::chrono::milliseconds(kKillDelayMs), [this] { return m_running.empty(); }))
        for (pid_t pid : m_running)
            signalChild(pid, SIGKILL, true);
    // m_work's destructor then waits for the asynchronous runs to hand in their outcomes.
}

void ProcessCommandExecutor::track(pid_t pid) {
    std::lock_guard lock(m_mutex);
    m_running.insert(pid);
    // A run spawned while the executor closes may have missed the destructor's signals and its
    // kill delay: it ends at once, group and all.
    if (m_closing) {
        signalChild(pid, SIGTERM, true);
        signalChild(pid, SIGKILL, true);
    }
}

bool ProcessCommandExecutor::reapTracked(pid_t pid, int& status) {
    std::lock_guard lock(m_mutex);
    if (::waitpid(pid, &status, WNOHANG) != pid)
        return false;
    m_running.erase(pid);
    m_reaped.notify_all();
    return true;
}

CommandExecutor::Outcome ProcessCommandExecutor::execute(const QStringList& command,
                                                         const ExecutionConfig& config) {
    if (command.isEmpty())
        return Outcome::failure(ExecutionError::invalidCommand(QStringLiteral("Empty command")));
    const QString tag = config.logPrefix.value_or(QStringLiteral("CommandExecutor"));
    QMap<QString, QString> environment = currentEnvironment();
    if (config.environment)
        for (auto it = config.environment->cbegin(); it != config.environment->cend(); ++it)
            environment.insert(it.key(), it.value());
    // The program is looked up on the PATH the child gets; its path is never read as anything else.
    const QString executable =
        findProgram(command.first(), environment, config.workingDirectory.value_or(QString()));
    for (const QString& line : commandLogBlock(tag, command, config, environment, executable))
        SystemLog::log(line);
    if (executable.isEmpty())
        return Outcome::failure(ExecutionError::commandFailed(
            command.join(QLatin1Char(' ')), kProgramNotFoundStatus,
            command.first() + QStringLiteral(": No such file or directory\n")));

    SpawnOptions options{executable,
                         command.mid(1),
                         environment,
                         config.workingDirectory.value_or(QString()),
                         config.captureOutput,
                         config.standardInput.has_value(),
                         true};
    auto spawned = spawnChild(options);
    if (!spawned) {
        SystemLog::log(QLatin1Char('[') + tag + QStringLiteral("] ERROR: Failed to start process: ") +
                       spawned.error());
        return Outcome::failure(ExecutionError::processStartFailed(spawned.error()));
    }
    track(spawned.value().pid);
    Run run([this](pid_t pid, int& status) { return reapTracked(pid, status); }, spawned.value(), config);
    run.serve();
    return outcomeOf(run, command, config, tag);
}

void ProcessCommandExecutor::executeAsync(const QStringList& command, const ExecutionConfig& config,
                                          QObject* receiver, Completion done) {
    QPointer<QObject> guard(receiver);
    m_work.async([this, command, config, guard, done = std::move(done)]() mutable {
        Outcome outcome = execute(command, config);
        postToMain(guard, [done = std::move(done), outcome = std::move(outcome)]() mutable {
            done(std::move(outcome));
        });
    });
}

} // namespace velmora
