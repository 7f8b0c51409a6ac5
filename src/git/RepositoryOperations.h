#pragma once

#include "git/GitFileStatus.h"
#include "sites/git/GitCommandRunner.h"

#include <QMap>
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
QStringList commitPageArguments(int skip, int count);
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

// One page of the history, newest first.
struct CommitPage {
    QList<sites::GitCommit> commits;
    bool hasMore = false; // the page was full, so an older commit may follow
    QString error;        // git's error when the history could not be read
};
CommitPage readCommitPage(const sites::GitCommandRunner& git, const QString& repository, int skip, int count);

} // namespace velmora::git
