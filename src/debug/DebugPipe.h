#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace velmora::debug {

// Why a write to a debug pipe failed: the POSIX error code and its description.
struct PipeWriteError {
    int code = 0;
    QString description;
    bool isBrokenPipe() const;
};

// The write end of a debugged process's standard input. One object is shared by the session and
// the pipe table; closing it is idempotent and safe from any thread, also while a write waits.
// A write to a pipe whose reader is gone fails with EPIPE instead of ending the application.
class DebugPipe {
public:
    explicit DebugPipe(int writeFd); // takes ownership of the descriptor
    ~DebugPipe();
    DebugPipe(const DebugPipe&) = delete;
    DebugPipe& operator=(const DebugPipe&) = delete;

    // Writes all of `bytes`, waiting while the pipe is full; runs off the main thread. Fails with
    // EBADF once the pipe is closed, and with ECANCELED once `cancelled` (if given) turns true.
    Result<void, PipeWriteError> write(const QByteArray& bytes, const std::atomic<bool>* cancelled = nullptr);
    // Closes the write end; the first call closes, later ones do nothing. The error of a failed
    // close, if any.
    std::optional<PipeWriteError> close();
    bool isClosed() const { return m_closed; }
    // How many writes have begun, less those that failed: output read after the n-th write began
    // answers that command. Counted before the bytes go out, since the reader may answer before
    // the write call returns.
    quint64 writesBegun() const { return m_begun; }

private:
    Result<void, PipeWriteError> writeAll(const QByteArray& bytes, const std::atomic<bool>* cancelled);
    Result<void, PipeWriteError> writeSome(const char*& data, qsizetype& left);

    std::mutex m_mutex; // guards m_fd against a close during a write step
    int m_fd;
    std::atomic<bool> m_closed{false};
    std::atomic<quint64> m_begun{0};
};

// The application survives a write to a pipe whose reader is gone: SIGPIPE is ignored once for the
// whole process.
void ignoreBrokenPipeSignal();

} // namespace velmora::debug
