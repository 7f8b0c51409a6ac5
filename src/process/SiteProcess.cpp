#include "process/SiteProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <atomic>
#include <mutex>
#include <utility>

namespace velmora {

struct SiteProcess::State {
    State() {
        if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
            wakeFds[0] = wakeFds[1] = -1;
    }
    ~State() {
        for (int fd : wakeFds)
            if (fd >= 0)
                ::close(fd);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Asks the reading thread to stop reading: it closes its pipes and ends without waiting for
    // their end, which a process that left the group while holding them may never bring.
    void askToStop() {
        stopAsked = true;
        if (wakeFds[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &byte, 1);
        }
    }
    void markReturned() {
        std::lock_guard lock(returnMutex);
        returned = true;
        returnedChanged.notify_all();
    }
    bool waitReturned(std::chrono::milliseconds timeout) {
        std::unique_lock lock(returnMutex);
        return returnedChanged.wait_for(lock, timeout, [this] { return returned; });
    }
    // The leader has been reaped, with its wait status.
    void markExited(int status) {
        std::lock_guard lock(returnMutex);
        waitStatus = status;
        exited = true;
        exitedChanged.notify_all();
    }
    // Waits at most `timeout` for the leader to be reaped; true once it is.
    bool waitExited(std::chrono::milliseconds timeout) {
        std::unique_lock lock(returnMutex);
        return exitedChanged.wait_for(lock, timeout, [this] { return exited.load(); });
    }

    int wakeFds[2] = {-1, -1}; // the stop request's pipe, polled with the output pipes
    std::atomic<bool> stopAsked{false};
    std::mutex returnMutex;
    std::condition_variable returnedChanged;
    std::condition_variable exitedChanged;
    bool returned = false; // the reading thread has left its function
    std::thread reader;

    std::atomic<bool> exited{false};
    std::atomic<bool> finished{false};
    int waitStatus = -1; // written before `finished` is set, read after
    mutable std::mutex tailMutex;
    QByteArray tail; // the last bytes of output, for the lines shown when the process ends

    void remember(const char* data, qsizetype size) {
        constexpr qsizetype kTail = 4096;
        std::lock_guard lock(tailMutex);
        if (size >= kTail) {
            tail.resize(kTail); // reuses the buffer unless lastOutputLines() still shares it
            std::memcpy(tail.data(), data + size - kTail, kTail);
            return;
        }
        tail.append(data, size);
        if (tail.size() > kTail)
            tail.remove(0, tail.size() - kTail);
    }
};

namespace {

// One read takes up to a quarter of a full pipe, and hands it on in pieces of at most kPieceSize,
// the same pieces a chatty process gave in reads of that size. Fewer, larger reads cost fewer
// system calls and wake the blocked writer once per read rather than once per piece.
constexpr size_t kPieceSize = 32 * 1024;
constexpr int kPipeSize = 1024 * 1024;
constexpr size_t kReadSize = kPipeSize / 4;
// Reads of one pipe in a row while each fills the buffer (at most a full pipe), before the pipes
// are polled again: a chatty process keeps its pipe full, and a poll per read only costs a system
// call, while a pipe drained in one go lets the writer refill it in larger steps.
constexpr int kReadsInARow = kPipeSize / int(kReadSize);

struct Reader {
    std::shared_ptr<SiteProcess::State> state;
    SiteProcess::OutputHandler handler;
    std::unique_ptr<char[]> buffer{new char[kReadSize]};

    // Hands each read of the pipe to the handler; closes it and sets it to -1 at its end.
    void serve(int& fd, SiteProcess::Stream stream) {
        for (int reads = 0; reads < kReadsInARow; ++reads) {
            const ssize_t n = ::read(fd, buffer.get(), kReadSize);
            if (n > 0) {
                state->remember(buffer.get(), n);
                for (size_t at = 0; at < size_t(n); at += kPieceSize)
                    handler(stream, buffer.get() + at, qsizetype(std::min(kPieceSize, size_t(n) - at)));
                if (size_t(n) < kReadSize)
                    return;
            } else if (n < 0 && errno == EAGAIN) {
                return; // empty for now (the read ends do not block)
            } else if (n == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
                return;
            }
        }
    }
};

// Serves both pipes of one child until they reach their end and the child has been reaped.
void serveChild(SpawnedChild child, std::shared_ptr<SiteProcess::State> state,
                SiteProcess::OutputHandler handler, std::function<void()> finished) {
    int exitFd = openExitNotifier(child.pid);
    Reader reader{state, std::move(handler)};
    auto reap = [&] {
        int status = 0;
        if (state->exited)
            return;
        const pid_t reaped = ::waitpid(child.pid, &status, WNOHANG);
        if (reaped == child.pid)
            state->markExited(status);
        else if (reaped < 0 && errno == ECHILD)
            state->markExited(-1); // reaped elsewhere: there is nothing left to wait for
    };
    while (!state->stopAsked && (child.stdoutFd >= 0 || child.stderrFd >= 0 || !state->exited)) {
        pollfd fds[4];
        int count = 0;
        if (state->wakeFds[0] >= 0)
            fds[count++] = pollfd{state->wakeFds[0], POLLIN, 0};
        for (int fd : {child.stdoutFd, child.stderrFd})
            if (fd >= 0)
                fds[count++] = pollfd{fd, POLLIN, 0};
        if (exitFd >= 0 && !state->exited)
            fds[count++] = pollfd{exitFd, POLLIN, 0};
        const int timeout = (exitFd < 0 && !state->exited) ? 50 : -1;
        if (count == 0 && timeout < 0)
            break;
        if (::poll(fds, nfds_t(count), timeout) < 0 && errno != EINTR)
            break;
        bool exitSignalled = exitFd < 0;
        for (int i = 0; i < count; ++i) {
            if (!fds[i].revents || fds[i].fd == state->wakeFds[0])
                continue;
            if (fds[i].fd == exitFd)
                exitSignalled = true;
            else if (fds[i].fd == child.stdoutFd)
                reader.serve(child.stdoutFd, SiteProcess::Stream::Output);
            else
                reader.serve(child.stderrFd, SiteProcess::Stream::Error);
        }
        if (exitSignalled || (child.stdoutFd < 0 && child.stderrFd < 0))
            reap();
        if (child.stdoutFd < 0 && child.stderrFd < 0 && !state->exited && exitFd < 0) {
            int status = 0;
            state->markExited(::waitpid(child.pid, &status, 0) == child.pid ? status : state->waitStatus);
        }
    }
    if (exitFd >= 0)
        ::close(exitFd);
    if (state->stopAsked) {
        // Stopped by its owner, which has signalled the group: the leader is reaped when it has
        // gone, and pipes still held by a process outside the group are let go of.
        reap();
        for (int fd : {child.stdoutFd, child.stderrFd})
            if (fd >= 0)
                ::close(fd);
        return;
    }
    state->finished = true;
    if (finished)
        finished();
}

// Runs serveChild and tells the owner when it has returned.
void runReader(SpawnedChild child, std::shared_ptr<SiteProcess::State> state, SiteProcess::OutputHandler handler,
               std::function<void()> finished) {
    serveChild(child, state, std::move(handler), std::move(finished));
    state->markReturned();
}

} // namespace

SiteProcess::SiteProcess(QString name, pid_t pid, int inputFd, std::shared_ptr<State> state)
    : m_name(std::move(name))
    , m_pid(pid)
    , m_inputFd(inputFd)
    , m_state(std::move(state)) {}

SiteProcess::~SiteProcess() {
    if (m_inputFd >= 0)
        ::close(m_inputFd);
    m_state->askToStop();
    std::thread& reader = m_state->reader;
    if (!reader.joinable())
        return;
    if (reader.get_id() == std::this_thread::get_id()) {
        // Let go of from its own finished handler: the thread is on its way out of runReader,
        // and nothing after this touches the process.
        reader.detach();
        return;
    }
    if (m_state->waitReturned(kReaderJoinTimeout)) {
        reader.join();
        return;
    }
    // Stuck in its handler past the bound: it is left to end by itself. Its handler reaches its
    // owner only through a relay that the owner clears, and the state it shares stays alive.
    reader.detach();
}

int SiteProcess::takeInputFd() {
    return std::exchange(m_inputFd, -1);
}

Result<std::shared_ptr<SiteProcess>, QString> SiteProcess::start(const SpawnOptions& options, QString name,
                                                                 OutputHandler handler,
                                                                 std::function<void()> finished) {
    auto spawned = spawnChild(options);
    if (!spawned)
        return Result<std::shared_ptr<SiteProcess>, QString>::failure(spawned.error());
    SpawnedChild child = spawned.value();
    const int inputFd = std::exchange(child.stdinFd, -1); // the reading thread serves the output only
    auto state = std::make_shared<State>();
    // Larger pipes mean fewer wake-ups for a chatty process; failure here is harmless. The read
    // ends do not block, so that a pipe is read again after a full read only while it has more.
    for (int fd : {child.stdoutFd, child.stderrFd}) {
        ::fcntl(fd, F_SETPIPE_SZ, kPipeSize);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    state->reader = std::thread(runReader, child, state, std::move(handler), std::move(finished));
    return std::shared_ptr<SiteProcess>(new SiteProcess(std::move(name), child.pid, inputFd, std::move(state)));
}

bool SiteProcess::hasExited() const {
    return m_state->exited;
}

bool SiteProcess::hasFinished() const {
    return m_state->finished;
}

int SiteProcess::exitCode() const {
    const int status = m_state->finished ? m_state->waitStatus : -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SiteProcess::exitSignal() const {
    const int status = m_state->finished ? m_state->waitStatus : -1;
    return status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

QStringList SiteProcess::lastOutputLines(int count) const {
    QByteArray tail;
    {
        std::lock_guard lock(m_state->tailMutex);
        tail = m_state->tail;
    }
    QStringList lines;
    for (const QString& line : QString::fromUtf8(tail).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    // The first line may be cut at the front when the tail is full; it still reads as its end.
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

bool SiteProcess::groupAlive() const {
    return processGroupAlive(m_pid);
}

void SiteProcess::signalGroup(int signal) const {
    // A group whose processes are all gone is not signalled: its id may be taken by then.
    if (groupAlive())
        ::kill(-m_pid, signal);
}

bool SiteProcess::waitForGroupExit(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Most groups end within a few milliseconds of being asked: look again soon at first, then
    // every 10 ms. While the leader runs, its reaping by the reading thread ends the pause, since
    // a group most often ends with its leader. The leader counts until it has been reaped: a
    // process that has begun its exit can look ended while its last threads are still going, and
    // an owner that let go of it then would leave it unreaped for good.
    auto pause = std::chrono::milliseconds(1);
    while (!m_state->exited || groupAlive()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        const auto step = std::min<std::chrono::milliseconds>(
            pause, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        if (m_state->exited)
            std::this_thread::sleep_for(step);
        else
            m_state->waitExited(step);
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace velmora
