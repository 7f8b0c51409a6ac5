/*
 * Starts a child process and turns its two output pipes into lines handed to a callback on the
 * calling thread. Each pass of the loop waits briefly in poll, reads what has arrived, asks
 * whether the child has ended, and then looks at the cancel flag. The run ends when the child has
 * been reaped and both pipes are closed, or when the pipes stay quiet too long after its exit.
 */
#include "deploy/StreamingRun.h"

#include "deploy/DeploymentLog.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::deploy {

namespace {

using Clock = std::chrono::steady_clock;
constexpr qsizetype kReadSize = 64 * 1024;

struct Stream {
    int fd = -1;
    LineAssembler lines;
};

class Runner {
public:
    Runner(SpawnedChild child, const std::function<void(QString)>& onLine, const StreamingOptions& options)
        : m_child(child)
        , m_exitFd(openExitNotifier(child.pid))
        , m_onLine(onLine)
        , m_options(options) {
        // A descriptor of -1 marks a stream that is absent or already closed. The others are made
        // non-blocking so that readFrom can empty a pipe and return instead of waiting for more.
        m_streams[0].fd = child.stdoutFd;
        m_streams[1].fd = child.stderrFd;
        for (const Stream& s : m_streams)
            if (s.fd >= 0)
                ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
    }

    StreamedExit run() {
        // The exit and the end of the pipes can come in either order: output may remain after the
        // child is reaped, and a child may close its output and keep running.
        while (!m_exited || openStreams() > 0) {
            if (m_exited && Clock::now() - m_lastData > m_options.drainQuietTime)
                break; // a grandchild holds the pipe open and says nothing more
            pollOnce();
            reap();
            checkCancel();
        }
        // Both assemblers are finished even after the early break, when a descriptor may still be
        // open and has to be closed here.
        for (Stream& s : m_streams) {
            s.lines.finish(m_onLine);
            if (s.fd >= 0)
                ::close(s.fd);
        }
        if (m_exitFd >= 0)
            ::close(m_exitFd);
        // A child ended by SIGTERM gives 15. The result is 0 only for a normal exit with status 0.
        const int code = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : WTERMSIG(m_status);
        return StreamedExit{code == 0 && !WIFEXITED(m_status) ? 1 : code, m_cancelSent};
    }

private:
    int openStreams() const {
        return int(m_streams[0].fd >= 0) + int(m_streams[1].fd >= 0);
    }

    void pollOnce() {
        pollfd fds[3];
        int count = 0;
        for (const Stream& s : m_streams)
            if (s.fd >= 0)
                fds[count++] = pollfd{s.fd, POLLIN, 0};
        if (!m_exited && m_exitFd >= 0)
            fds[count++] = pollfd{m_exitFd, POLLIN, 0};
        // Short waits: the cancel flag and the kill time are looked at between them.
        if (::poll(fds, nfds_t(count), 50) < 0 && errno != EINTR)
            return;
        // The exit descriptor only wakes the poll; reap collects the status. With no such
        // descriptor, the exit is noticed within about 50 ms.
        for (int i = 0; i < count; ++i)
            if (fds[i].revents && fds[i].fd != m_exitFd)
                readFrom(fds[i].fd == m_streams[0].fd ? m_streams[0] : m_streams[1]);
    }

    void readFrom(Stream& stream) {
        QByteArray buffer(kReadSize, Qt::Uninitialized);
        // At most 16 reads of 64 KiB, 1 MiB in all, so a child that prints without pause cannot
        // hold off the other stream or the cancel check.
        for (int rounds = 0; rounds < 16; ++rounds) {
            const ssize_t n = ::read(stream.fd, buffer.data(), size_t(buffer.size()));
            if (n > 0) {
                m_lastData = Clock::now();
                stream.lines.feed(QByteArray::fromRawData(buffer.constData(), n), m_onLine);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            ::close(stream.fd); // end of the stream, or an error that ends it
            stream.fd = -1;
            return;
        }
    }

    void reap() {
        if (!m_exited && ::waitpid(m_child.pid, &m_status, WNOHANG) == m_child.pid) {
            m_exited = true;
            // Restarts the quiet time, so a child that was silent long before its exit still gets
            // the full drain period.
            m_lastData = Clock::now();
        }
    }

    void checkCancel() {
        if (!m_options.cancelled || !m_options.cancelled->load())
            return;
        if (!m_cancelSent) {
            m_cancelSent = true;
            signalChild(m_child.pid, SIGTERM, true);
            m_killAt = Clock::now() + kKillDelay;
        } else if (m_killAt && Clock::now() >= *m_killAt) {
            // Clearing the time makes SIGKILL go out once; later passes find m_cancelSent set and
            // no time left.
            m_killAt.reset();
            signalChild(m_child.pid, SIGKILL, true);
        }
    }

    SpawnedChild m_child;
    int m_exitFd = -1;
    const std::function<void(QString)>& m_onLine;
    const StreamingOptions& m_options;
    Stream m_streams[2];
    bool m_exited = false;
    int m_status = 0;
    bool m_cancelSent = false;
    std::optional<Clock::time_point> m_killAt;
    Clock::time_point m_lastData = Clock::now();
};

} // namespace

Result<StreamedExit, QString> runStreaming(SpawnOptions options, const std::function<void(QString)>& onLine,
                                           const StreamingOptions& streaming) {
    // These two override whatever the caller set: the loop reads from the pipes, and cancelling
    // signals the whole group.
    options.pipeOutput = true;
    options.newProcessGroup = true;
    auto spawned = spawnChild(options);
    if (!spawned)
        return Result<StreamedExit, QString>::failure(spawned.error());
    Runner runner(spawned.value(), onLine, streaming);
    return runner.run();
}

} // namespace velmora::deploy
