#pragma once

#include "platform/CommandExecutor.h"
#include "platform/TaskOwner.h"

#include <condition_variable>
#include <mutex>
#include <set>

#include <sys/types.h>

namespace velmora {

// The real command executor: each run starts the named program itself (a bare name found on the
// PATH of the run's environment, a path as it is) in a process group of its own,
// with both output pipes (and standard input, when given) served by one poll loop, so a child that
// fills one pipe while the other is being read never stalls. Asynchronous runs go to a concurrent
// worker pool of the executor's own; destroying the executor ends the children still running
// (SIGTERM to their groups, then, after kKillDelayMs, SIGKILL to the groups whose leader has still
// not been reaped) and waits for their runs to finish. A child is reaped under the same lock the
// signals are sent under, so a signal never reaches a group id that has been given back.
class ProcessCommandExecutor : public CommandExecutor {
public:
    // `closingKillDelay`: how long the destructor waits after the terminate signal before it kills
    // the groups still running (tests lengthen it to be sure a leader is reaped within it).
    explicit ProcessCommandExecutor(std::chrono::milliseconds closingKillDelay = std::chrono::milliseconds(kKillDelayMs));
    ~ProcessCommandExecutor() override;

    Outcome execute(const QStringList& command, const ExecutionConfig& config) override;
    void executeAsync(const QStringList& command, const ExecutionConfig& config, QObject* receiver,
                      Completion done) override;
    // Waits until no asynchronous run goes on (each has handed its result to the main thread), at
    // most `timeout`; true then. For tests.
    bool waitIdle(std::chrono::milliseconds timeout) { return m_work.waitIdle(timeout); }

    // Seconds between the terminate and the kill signal of a run that has to be ended.
    static constexpr int kKillDelayMs = 2000;
    // The exit status of a run whose program is found nowhere, as a shell or env reports it.
    static constexpr int kProgramNotFoundStatus = 127;

private:
    void track(pid_t pid);
    // Reaps the child if it has ended (no waiting) and then forgets it; true with its status then.
    bool reapTracked(pid_t pid, int& status);

    std::mutex m_mutex;
    std::condition_variable m_reaped;
    std::set<pid_t> m_running; // started and not reaped: their process-group ids are still ours
    bool m_closing = false;
    const std::chrono::milliseconds m_closingKillDelay;
    TaskOwner m_work; // last member: waited for before the rest goes
};

// The documented header block of a run, line by line (without the "[" + tag prefix handling of
// the caller: every line is complete). `executable` is the program's path, empty when none was found.
QStringList commandLogBlock(const QString& tag, const QStringList& command, const ExecutionConfig& config,
                            const QMap<QString, QString>& environment, const QString& executable);

} // namespace velmora
