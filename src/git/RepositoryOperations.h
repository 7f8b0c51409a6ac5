#pragma once

#include "git/GitFileStatus.h"
#include "sites/git/GitCommandRunner.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <optional>

namespace velmora::git {

// The git work of the repository screens. Every function blocks until git is done and is meant
// for a worker thread; paths always follow "--", so a path that begins with "-" stays a path.

// Argument lists (without the program name).
QStringList stageArguments(const GitFileStatus& file);   // add -A -- <paths>
QStringList unstageArguments(const GitFileStatus& file); // reset -q -- <paths>, also before the first commit
QStringList stageAllArguments();                         // add -A -- .
QStringList unstageAllArguments();                       // reset -q
QStringList diffArguments(const GitFileStatus& file, bool staged);
QStringList commitDetailArguments(const QString& hash);
QStringList createBranchArguments(const QString& name); // checkout -b <name> --

// Stages or unstages the entry with the arguments above; an entry whose name is not UTF-8 goes to
// git by its own bytes, on standard input.
sites::GitCommandResult stage(const sites::GitCommandRunner& git, const QString& repository,
                              const GitFileStatus& file);
sites::GitCommandResult unstage(const sites::GitCommandRunner& git, const QString& repository,
                                const GitFileStatus& file);

// What a fetch or pull runs with: no terminal prompt for a password and ssh in batch mode, so a
// remote that asks for credentials fails at once with git's message. `current` is the
// application's environment and `configuredSsh` git's core.sshCommand: the user's own ssh command
// (from either) is kept, with BatchMode added; a GIT_SSH program is left as it is.
QMap<QString, QString> remoteEnvironment(const QMap<QString, QString>& current,
                                         const std::optional<QString>& configuredSsh = std::nullopt);

sites::GitCommandResult fetchAll(const sites::GitCommandRunner& git, const QString& repository);
sites::GitCommandResult pull(const sites::GitCommandRunner& git, const QString& repository);

// The three lists; git's error when it fails.
Result<WorkingTreeStatus, QString> readWorkingTree(const sites::GitCommandRunner& git, const QString& repository);

// Where the next page of the history starts: the parents of the commits shown that are not shown
// yet, in the order git's walk met them. Every commit still to come is reachable from them, and git
// walks several starting points by date as it walks one, so a page read from them costs what the
// first page costs and continues the same order (commits of merged branches included).
struct HistoryCursor {
    bool started = false;
    QStringList frontier;
    QSet<QString> shown;
};
// log -<count> with the parents of each commit, from HEAD or from the frontier.
QStringList commitPageArguments(const HistoryCursor& from, int count);

// One page of the history, newest first.
struct CommitPage {
    QList<sites::GitCommit> commits;
    bool hasMore = false; // an older commit follows
    QString error;        // git's error when the history could not be read
    HistoryCursor next;   // where the page after this one starts
};
CommitPage readCommitPage(const sites::GitCommandRunner& git, const QString& repository, HistoryCursor from,
                          int count);

} // namespace velmora::git
