#pragma once

#include "platform/CommandExecutor.h"
#include "platform/TaskOwner.h"
#include "platform/MainThread.h"
#include "sites/git/GitOutputParsing.h"
#include "sites/git/GitRecords.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace velmora::sites {

// The outcome of one git run. `output` is git's trimmed standard output (empty on failure);
// `error` is git's trimmed standard error on success, or the failure's message.
struct GitCommandResult {
    bool success = false;
    QString output;
    QString error;
    int exitCode = -1;
};

// The one place that runs git. Every run gets an argument list (no shell), the project folder as
// its working folder and GIT_TERMINAL_PROMPT=0, so git never waits for a password. Paths and
// addresses are always placed after "--", and an address or ref that would read as an option is
// refused before git runs. The blocking operations are meant for worker threads; `async` runs
// one on the runner's queue and hands the value to a receiver on its thread.
class GitCommandRunner {
public:
    explicit GitCommandRunner(CommandExecutor& executor);
    ~GitCommandRunner();

    GitCommandResult runGitCommand(const QStringList& arguments, const QString& path) const;
    // The same with extra environment entries laid over the runner's own (for example the ssh
    // command of a fetch); `logOutput` false keeps a large output (a diff) out of the log.
    GitCommandResult runGitCommand(const QStringList& arguments, const QString& path,
                                   const QMap<QString, QString>& environment, bool logOutput = true) const;
    // The same with `input` on git's standard input (how a path that is not UTF-8 reaches git).
    GitCommandResult runGitCommand(const QStringList& arguments, const QString& path, const QByteArray& input) const;

    // The repository's state; on a detached HEAD the branch reads "HEAD detached at <short commit>".
    std::optional<GitRepository> getRepositoryInfo(const QString& path) const;
    std::optional<GitCommit> getLastCommit(const QString& path) const;
    QList<GitCommit> getRecentCommits(const QString& path, int limit) const;
    QList<GitBranch> getBranches(const QString& path) const;
    // The working tree's changes; the empty list when git fails.
    QList<GitStatusEntry> getStatus(const QString& path) const;
    // The same, telling a failed run (git's error) from a clean tree (the empty list).
    Result<QList<GitStatusEntry>, QString> readStatus(const QString& path) const;
    GitCommandResult getFileDiff(const QString& file, const QString& path, bool staged) const;

    // `git clone -- <url> <destination>` run in `workingFolder`. Credentials in the address never
    // reach the command line or the log: they travel in git's configuration environment.
    // `cancel`, when set, stops git (ExecutionConfig::cancel).
    GitCommandResult clone(const QString& url, const QString& destination, const QString& workingFolder,
                           std::shared_ptr<const std::atomic<bool>> cancel = {}) const;
    // `git checkout <ref> --`.
    GitCommandResult checkout(const QString& ref, const QString& path) const;

    template <typename T>
    void async(QObject* receiver, std::function<T(const GitCommandRunner&)> work,
               std::function<void(T)> done) const {
        QPointer<QObject> guard(receiver);
        m_queue->async([this, guard, work = std::move(work), done = std::move(done)]() mutable {
            auto value = std::make_shared<T>(work(*this));
            postToMain(guard, [done = std::move(done), value] { done(std::move(*value)); });
        });
    }

private:
    struct Run;
    Run run(const QStringList& arguments, const QString& path, bool logOutput = true,
            const std::optional<QMap<QString, QString>>& extraEnvironment = std::nullopt,
            std::shared_ptr<const std::atomic<bool>> cancel = {},
            const std::optional<QByteArray>& input = std::nullopt) const;
    Run runStatus(const QString& path) const;

    CommandExecutor& m_executor;
    std::unique_ptr<TaskOwner> m_queue; // last member: its runs end before the rest goes
};

// The address with its user name and password removed ("https://host/x.git"), for the log and
// the command line; the address unchanged when it carries none.
QString withoutCredentials(const QString& url);
// True when the text would be read by git as an option.
bool looksLikeOption(const QString& argument);

} // namespace velmora::sites
