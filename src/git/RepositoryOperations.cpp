#include "git/RepositoryOperations.h"

#include "platform/ChildProcess.h"

namespace velmora::git {

namespace {
const QString kSeparator = QStringLiteral("--");
} // namespace

QStringList stageArguments(const GitFileStatus& file) {
    return QStringList{QStringLiteral("add"), QStringLiteral("-A"), kSeparator} + file.gitPaths();
}

QStringList unstageArguments(const GitFileStatus& file) {
    // "reset HEAD -- <path>" fails while the branch has no commit; without HEAD git resets the
    // index entry to the commit if there is one and removes it otherwise.
    return QStringList{QStringLiteral("reset"), QStringLiteral("-q"), kSeparator} + file.gitPaths();
}

QStringList stageAllArguments() {
    return {QStringLiteral("add"), QStringLiteral("-A"), kSeparator, QStringLiteral(".")};
}

QStringList unstageAllArguments() {
    return {QStringLiteral("reset"), QStringLiteral("-q")};
}

QStringList diffArguments(const GitFileStatus& file, bool staged) {
    // Names in the diff's headers as they are, not in git's quoted octal form.
    QStringList arguments{QStringLiteral("-c"), QStringLiteral("core.quotePath=false"), QStringLiteral("diff")};
    if (staged)
        arguments << QStringLiteral("--cached");
    if (file.originalPath)
        arguments << QStringLiteral("-M"); // both paths named: shown as one rename
    return arguments + QStringList{kSeparator} + file.gitPaths();
}

QStringList commitPageArguments(const HistoryCursor& from, int count) {
    // The view's fields, then the parents, which the commit parser leaves aside.
    QStringList arguments{QStringLiteral("log"), QLatin1Char('-') + QString::number(count),
                          QLatin1String(sites::kGitLogFormat) + QStringLiteral("%x1f%P")};
    if (from.started)
        arguments << QStringLiteral("--end-of-options") << from.frontier << kSeparator;
    return arguments;
}

QStringList commitDetailArguments(const QString& hash) {
    // "--" after the commit, so that a name that is both a commit and a file is read as the commit.
    return {QStringLiteral("show"), QStringLiteral("--stat"), QStringLiteral("--format=fuller"), hash, kSeparator};
}

QStringList createBranchArguments(const QString& name) {
    return {QStringLiteral("checkout"), QStringLiteral("-b"), name, kSeparator};
}

namespace {
sites::GitCommandResult runOnPaths(const sites::GitCommandRunner& git, const QString& repository,
                                   const GitFileStatus& file, QStringList arguments) {
    if (!file.hasRawPath())
        return git.runGitCommand(arguments, repository);
    arguments.erase(std::find(arguments.begin(), arguments.end(), kSeparator), arguments.end());
    arguments << QStringLiteral("--pathspec-from-file=-") << QStringLiteral("--pathspec-file-nul");
    return git.runGitCommand(arguments, repository, file.pathspecInput());
}
} // namespace

sites::GitCommandResult stage(const sites::GitCommandRunner& git, const QString& repository,
                              const GitFileStatus& file) {
    return runOnPaths(git, repository, file, stageArguments(file));
}

sites::GitCommandResult unstage(const sites::GitCommandRunner& git, const QString& repository,
                                const GitFileStatus& file) {
    return runOnPaths(git, repository, file, unstageArguments(file));
}

QMap<QString, QString> remoteEnvironment(const QMap<QString, QString>& current,
                                         const std::optional<QString>& configuredSsh) {
    QMap<QString, QString> environment{{QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")}};
    // git prefers GIT_SSH_COMMAND to core.sshCommand and both to GIT_SSH: the one the user chose
    // goes on, never replaced by a plain ssh.
    QString ssh = current.value(QStringLiteral("GIT_SSH_COMMAND"));
    if (ssh.isEmpty())
        ssh = configuredSsh.value_or(QString());
    if (ssh.isEmpty() && current.contains(QStringLiteral("GIT_SSH")))
        return environment;
    if (ssh.isEmpty())
        ssh = QStringLiteral("ssh");
    environment.insert(QStringLiteral("GIT_SSH_COMMAND"), ssh + QStringLiteral(" -o BatchMode=yes"));
    return environment;
}

namespace {
// The remote commands' environment for this repository, with its configured ssh command.
QMap<QString, QString> remoteEnvironmentOf(const sites::GitCommandRunner& git, const QString& repository) {
    const auto configured = git.runGitCommand(
        {QStringLiteral("config"), QStringLiteral("--get"), QStringLiteral("core.sshCommand")}, repository);
    return remoteEnvironment(currentEnvironment(),
                             configured.success ? std::optional<QString>(configured.output) : std::nullopt);
}
} // namespace

sites::GitCommandResult fetchAll(const sites::GitCommandRunner& git, const QString& repository) {
    return git.runGitCommand({QStringLiteral("fetch"), QStringLiteral("--all")}, repository,
                             remoteEnvironmentOf(git, repository));
}

sites::GitCommandResult pull(const sites::GitCommandRunner& git, const QString& repository) {
    return git.runGitCommand({QStringLiteral("pull")}, repository, remoteEnvironmentOf(git, repository));
}

Result<WorkingTreeStatus, QString> readWorkingTree(const sites::GitCommandRunner& git, const QString& repository) {
    auto entries = git.readStatus(repository);
    if (!entries)
        return Result<WorkingTreeStatus, QString>::failure(entries.error());
    return sortStatus(entries.value());
}

namespace {
// Whether HEAD names a branch that has no commit yet (a new repository): no history, and no error.
bool onUnbornBranch(const sites::GitCommandRunner& git, const QString& repository) {
    const auto ref = git.runGitCommand({QStringLiteral("symbolic-ref"), QStringLiteral("-q"), QStringLiteral("HEAD")},
                                       repository);
    if (!ref.success || ref.output.isEmpty())
        return false;
    const auto exists = git.runGitCommand(
        {QStringLiteral("show-ref"), QStringLiteral("-q"), QStringLiteral("--verify"), ref.output}, repository);
    return !exists.success && exists.error.contains(QStringLiteral("exit code 1:"));
}
} // namespace

CommitPage readCommitPage(const sites::GitCommandRunner& git, const QString& repository, HistoryCursor from,
                          int count) {
    if (from.started && from.frontier.isEmpty())
        return CommitPage{{}, false, {}, std::move(from)};
    const auto result = git.runGitCommand(commitPageArguments(from, count), repository, {}, false);
    if (!result.success)
        return CommitPage{{}, false, onUnbornBranch(git, repository) ? QString() : result.error, std::move(from)};
    const QStringList starts = std::exchange(from.frontier, {});
    CommitPage page{{}, false, {}, std::move(from)};
    HistoryCursor& next = page.next;
    next.started = true;
    QStringList reached; // parents met on this page, in order
    for (QStringView line : QStringView(result.output).split(QLatin1Char('\n'))) {
        std::optional<sites::GitCommit> commit = sites::parseCommitLine(line.toString());
        // A commit can come again when a parent is dated after its child: it is shown once.
        if (!commit || next.shown.contains(commit->hash()))
            continue;
        next.shown.insert(commit->hash());
        const QStringView parents = line.mid(line.lastIndexOf(sites::kGitFieldSeparator) + 1);
        for (QStringView parent : parents.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            reached.append(parent.toString());
        page.commits.append(std::move(*commit));
    }
    // The walk's queue after the page: the starting points not yet shown, then the parents met.
    QSet<QString> queued;
    for (const QString& hash : starts + reached)
        if (!next.shown.contains(hash) && !queued.contains(hash)) {
            queued.insert(hash);
            next.frontier.append(hash);
        }
    page.hasMore = !next.frontier.isEmpty();
    return page;
}

} // namespace velmora::git
