#pragma once

#include "platform/CommandExecutor.h"
#include "platform/DispatchQueue.h"

#include <mutex>
#include <set>

#include <sys/types.h>

namespace velmora {

// The real command executor: each run is a child of `/usr/bin/env` in a process group of its own,
// with both output pipes (and standard input, when given) served by one poll loop, so a child that
// fills one pipe while the other is being read never stalls. Asynchronous runs go to a concurrent
// queue of the executor's own; destroying the executor ends the children still running (SIGTERM,
// then SIGKILL) and waits for their runs to finish.
class ProcessCommandExecutor : public CommandExecutor {
public:
    ProcessCommandExecutor();
    ~ProcessCommandExecutor() override;

    Outcome execute(const QStringList& command, const ExecutionConfig& config) override;
    void executeAsync(const QStringList& command, const ExecutionConfig& config, QObject* receiver,
                      Completion done) override;

    // Seconds between the terminate and the kill signal of a run that has to be ended.
    static constexpr int kKillDelayMs = 2000;

private:
    void track(pid_t pid);
    void untrack(pid_t pid);

    std::mutex m_mutex;
    std::set<pid_t> m_running;
    bool m_closing = false;
    DispatchQueue m_queue;
};

// The documented header block of a run, line by line (without the "[" + tag prefix handling of
// the caller: every line is complete).
QStringList commandLogBlock(const QString& tag, const QStringList& command, const ExecutionConfig& config,
                            const QMap<QString, QString>& environment);

} // namespace velmora
