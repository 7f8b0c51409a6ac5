/*
 * Writes whole commands to a descriptor that another thread may close at any moment. write counts
 * the attempt and passes it to writeAll, which alternates short locked write steps with unlocked
 * waits for room. close takes the same lock, so it waits for one step at most and not for the
 * whole write. After it m_fd is -1, which the next step reports as EBADF.
 */
#include "debug/DebugPipe.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace velmora::debug {

namespace {

PipeWriteError errorOf(int code) {
    return PipeWriteError{code, QString::fromLocal8Bit(std::strerror(code))};
}

// The longest single wait for room, and so roughly how long a waiting write takes to notice a
// close or a cancel.
constexpr int kPollStepMs = 50;

} // namespace

bool PipeWriteError::isBrokenPipe() const {
    return code == EPIPE;
}

void ignoreBrokenPipeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

DebugPipe::DebugPipe(int writeFd)
    : m_fd(writeFd) {
    ignoreBrokenPipeSignal();
    // Non-blocking, so that a full pipe never holds the lock a close needs.
    if (m_fd >= 0)
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

DebugPipe::~DebugPipe() {
    close();
}

std::optional<PipeWriteError> DebugPipe::close() {
    std::lock_guard lock(m_mutex);
    if (m_closed.exchange(true) || m_fd < 0)
        return std::nullopt;
    const int fd = m_fd;
    // Cleared before the system call, since the system may hand the same number to another file at
    // once. For that reason an interrupted close is not retried either.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return errorOf(errno);
    return std::nullopt;
}

// Makes one attempt and moves `data` and `left` past what was taken: if 4 of 10 bytes fit, 6 are
// left. A full pipe or an interrupted call counts as success with nothing moved, and writeAll
// tries again.
Result<void, PipeWriteError> DebugPipe::writeSome(const char*& data, qsizetype& left) {
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return Result<void, PipeWriteError>::failure(errorOf(EBADF));
    const ssize_t written = ::write(m_fd, data, size_t(left));
    if (written > 0) {
        data += written;
        left -= written;
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        return Result<void, PipeWriteError>::failure(errorOf(errno));
    }
    return {};
}

Result<void, PipeWriteError> DebugPipe::write(const QByteArray& bytes, const std::atomic<bool>* cancelled) {
    ++m_begun;
    auto written = writeAll(bytes, cancelled);
    // Taking a failed write back keeps the count in line with the session, which drops that
    // command: after 3 good writes a failing fourth goes from 4 back to 3.
    if (!written)
        --m_begun;
    return written;
}

Result<void, PipeWriteError> DebugPipe::writeAll(const QByteArray& bytes, const std::atomic<bool>* cancelled) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (auto step = writeSome(data, left); !step)
            return step;
        if (left == 0)
            break;
        int fd;
        {
            // The descriptor is copied under the lock and the wait happens outside it; polling
            // with the lock held would make close wait too.
            std::lock_guard lock(m_mutex);
            fd = m_fd;
        }
        if (fd < 0)
            return Result<void, PipeWriteError>::failure(errorOf(EBADF));
        // Looked at after a step that left bytes over, so a command that fits at once is sent
        // whole even if the flag is already set.
        if (cancelled && *cancelled)
            return Result<void, PipeWriteError>::failure(errorOf(ECANCELED));
        // The pipe is full: wait a short step for room, then look again (a close may come between).
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, kPollStepMs);
    }
    return {};
}

} // namespace velmora::debug
