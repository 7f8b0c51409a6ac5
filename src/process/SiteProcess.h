#pragma once

#include "platform/ChildProcess.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

// One long-running process of a site, leading a process group of its own. A thread of its own
// reads both pipes while the process runs and hands each chunk, as one read delivered it, to the
// output handler; the same thread reaps the process when it ends. The object owns that thread:
// its destructor asks it to stop reading and joins it, waiting at most kReaderJoinTimeout.
class SiteProcess {
public:
    enum class Stream { Output, Error };
    using OutputHandler = std::function<void(Stream, const char* data, qsizetype size)>;

    // `finished` (optional) runs on the reading thread once the process has been reaped and both
    // pipes have reached their end, after the last output.
    static Result<std::shared_ptr<SiteProcess>, QString> start(const SpawnOptions& options, QString name,
                                                               OutputHandler handler,
                                                               std::function<void()> finished = {});

    ~SiteProcess();
    SiteProcess(const SiteProcess&) = delete;
    SiteProcess& operator=(const SiteProcess&) = delete;

    // How long the destructor waits for the reading thread to end once asked.
    static constexpr std::chrono::milliseconds kReaderJoinTimeout{2000};

    const QString& name() const { return m_name; }
    pid_t pid() const { return m_pid; }
    bool hasExited() const;  // the process itself (the group leader) has ended and been reaped
    bool hasFinished() const; // reaped, and all its output has been read
    // Once finished: the exit code, or the signal that ended it (0 when it exited by itself).
    int exitCode() const;
    int exitSignal() const;
    // The last lines the process wrote, both streams as they came, oldest first.
    QStringList lastOutputLines(int count) const;
    bool groupAlive() const; // any process of its group still exists
    // The write end of the process's standard input when it was started with `pipeInput`, handed
    // over once (-1 after that, or without one). Kept until then, and closed with this object.
    int takeInputFd();

    // Signals the whole group (the shell and what it started).
    void signalGroup(int signal) const;
    // Waits until no process of the group is left and the leader has been reaped; false when the
    // time ran out.
    bool waitForGroupExit(std::chrono::milliseconds timeout) const;

    struct State; // shared with the reading thread

private:
    SiteProcess(QString name, pid_t pid, int inputFd, std::shared_ptr<State> state);

    QString m_name;
    pid_t m_pid;
    int m_inputFd;
    std::shared_ptr<State> m_state;
};

} // namespace velmora
