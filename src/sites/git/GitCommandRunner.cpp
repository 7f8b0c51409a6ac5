/*
 * Runs git for the site screens and turns its output into records. Nearly everything passes
 * through run(), which sets up the working folder, environment and logging and returns a Run with
 * the untrimmed output. From there the data goes one of two ways: result() trims it for callers
 * that want plain text, while the list readers give the untrimmed text to the parsers. Operations
 * that take an address or a ref check it first and answer with a refusal instead of starting git.
 * The calls block until git ends.
 */
#include "sites/git/GitCommandRunner.h"

#include "platform/SystemLog.h"

#include <QFileInfo>
#include <QUrl>

namespace velmora::sites {

namespace {

const QString kGitLogPrefix = QStringLiteral("Git");

QString firstLine(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0);
}

// The value becomes part of a message people may see, so an address must be stripped of its
// credentials before it is passed in.
QString refused(const QString& what, const QString& value) {
    return QStringLiteral("Invalid command: ") + what + QStringLiteral(" must not begin with \"-\": ") +
           value;
}

// Has the same shape as a failed run, with no output and exit code -1, so callers handle both
// alike.
GitCommandResult refusal(const QString& message) {
    return GitCommandResult{false, {}, message, -1};
}

} // namespace

// Keeps the output untrimmed because leading blanks carry meaning: status prints " M a.txt" for an
// unstaged change, and trimming would shift its two status columns.
struct GitCommandRunner::Run {
    bool success = false;
    QString standardOutput; // untrimmed
    QByteArray rawOutput;   // git's bytes, kept only when they are not UTF-8
    QString standardError;  // trimmed
    QString failure;        // the executor's message when the run failed

    // The exit code only separates success (0) from failure (-1). On failure the error is the
    // executor's message and the output is empty.
    GitCommandResult result() const {
        if (!success)
            return GitCommandResult{false, {}, failure, -1};
        return GitCommandResult{true, standardOutput.trimmed(), standardError, 0};
    }
};

GitCommandRunner::GitCommandRunner(CommandExecutor& executor)
    : m_executor(executor)
    , m_queue(std::make_unique<TaskOwner>(QStringLiteral("com.velmora.git"), TaskOwner::Kind::Concurrent)) {}

GitCommandRunner::~GitCommandRunner() = default;

GitCommandRunner::Run
GitCommandRunner::run(const QStringList& arguments, const QString& path, bool logOutput,
                      const std::optional<QMap<QString, QString>>& extraEnvironment,
                      std::shared_ptr<const std::atomic<bool>> cancel,
                      const std::optional<QByteArray>& input) const {
    ExecutionConfig config;
    config.cancel = std::move(cancel);
    config.standardInput = input;
    config.workingDirectory = path;
    QMap<QString, QString> environment{{QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0")}};
    // Entries with the same key replace the runner's own, so a caller that passes
    // GIT_TERMINAL_PROMPT overrides the "0" above.
    if (extraEnvironment)
        environment.insert(*extraEnvironment);
    config.environment = environment;
    config.captureOutput = true;
    config.logOutput = logOutput;
    config.logPrefix = kGitLogPrefix;
    auto outcome = m_executor.execute(QStringList{QStringLiteral("git")} + arguments, config);
    Run run;
    if (outcome.ok()) {
        run.success = true;
        run.standardOutput = outcome.value().standardOutput;
        run.rawOutput = outcome.value().rawStandardOutput;
        run.standardError = outcome.value().standardError.trimmed();
    } else {
        run.failure = outcome.error().message();
    }
    return run;
}

GitCommandRunner::Run GitCommandRunner::runStatus(const QString& path) const {
    // The output lists every changed file (hundreds of kilobytes in a large tree): the log gets
    // its size only.
    Run r = run({QStringLiteral("status"), QStringLiteral("--porcelain"), QStringLiteral("-z")}, path, false);
    // The raw bytes exist only for output that is not UTF-8; otherwise the text is encoded back to
    // UTF-8 to get its size in bytes.
    if (r.success)
        SystemLog::log(QLatin1Char('[') + kGitLogPrefix + QStringLiteral("] status: %1 bytes of output")
                                                              .arg(r.rawOutput.isEmpty() ? r.standardOutput.toUtf8().size()
                                                                                         : r.rawOutput.size()));
    return r;
}

GitCommandResult GitCommandRunner::runGitCommand(const QStringList& arguments, const QString& path) const {
    return run(arguments, path).result();
}

GitCommandResult GitCommandRunner::runGitCommand(const QStringList& arguments, const QString& path,
                                                const QMap<QString, QString>& environment,
                                                bool logOutput) const {
    return run(arguments, path, logOutput, environment).result();
}

// The nullopt and the empty braces stand for no extra environment and no cancel flag; they are
// there to reach the last parameter of run().
GitCommandResult GitCommandRunner::runGitCommand(const QStringList& arguments, const QString& path,
                                                const QByteArray& input) const {
    return run(arguments, path, true, std::nullopt, {}, input).result();
}

std::optional<GitRepository> GitCommandRunner::getRepositoryInfo(const QString& path) const {
    // A plain existence test, because .git is a file rather than a folder in linked worktrees and
    // submodules.
    if (!QFileInfo::exists(path + QStringLiteral("/.git")))
        return std::nullopt;
    // The folder name serves as the repository's name, so the path must not end in a slash:
    // fileName() of "/srv/shop/" is empty.
    const QString name = QFileInfo(path).fileName();
    auto branch = run({QStringLiteral("branch"), QStringLiteral("--show-current")}, path).result();
    if (branch.success && branch.output.isEmpty()) { // a detached HEAD: named by its commit
        const auto commit = run({QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")}, path).result();
        if (commit.success && !commit.output.isEmpty())
            branch.output = QStringLiteral("HEAD detached at ") + commit.output;
    }
    // The remote address may hold a token; it is read without being logged.
    const auto remote =
        run({QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin")}, path, false)
            .result();
    auto lastCommit = getLastCommit(path);
    // -z keeps the output free of quoting; only its emptiness matters here.
    const auto status = runStatus(path);
    // A missing origin leaves the address unset, and a failed branch query falls back to "main".
    // The last argument is true only when status ran and printed nothing, so a failed status does
    // not pass for a clean tree.
    return GitRepository(path, name, remote.success ? std::optional<QString>(remote.output) : std::nullopt,
                         branch.success ? branch.output : QStringLiteral("main"), std::move(lastCommit),
                         status.success && status.standardOutput.isEmpty());
}

// A repository without commits gives no value, since git log fails there.
std::optional<GitCommit> GitCommandRunner::getLastCommit(const QString& path) const {
    const auto result =
        run({QStringLiteral("log"), QStringLiteral("-1"), QLatin1String(kGitLogFormat)}, path).result();
    if (!result.success || result.output.isEmpty())
        return std::nullopt;
    return parseCommitLine(firstLine(result.output));
}

// The limit becomes a git option, 20 turning into "-20", so it must not be negative. A failed run
// and an empty history both give the empty list.
QList<GitCommit> GitCommandRunner::getRecentCommits(const QString& path, int limit) const {
    const auto r =
        run({QStringLiteral("log"), QLatin1Char('-') + QString::number(limit), QLatin1String(kGitLogFormat)},
            path, false);
    if (!r.success)
        return {};
    return parseCommitLog(r.standardOutput);
}

QList<GitBranch> GitCommandRunner::getBranches(const QString& path) const {
    const auto r = run({QStringLiteral("branch"), QStringLiteral("-a")}, path);
    if (!r.success)
        return {};
    // The untrimmed text is passed on, because git marks the current branch in the leading columns
    // ("* main" against "  dev").
    return parseBranchList(r.standardOutput);
}

// Drops the error that readStatus() reports; use that one where a failure must not look like a
// clean tree.
QList<GitStatusEntry> GitCommandRunner::getStatus(const QString& path) const {
    return readStatus(path).valueOr({});
}

Result<QList<GitStatusEntry>, QString> GitCommandRunner::readStatus(const QString& path) const {
    const auto r = runStatus(path);
    if (!r.success)
        return Result<QList<GitStatusEntry>, QString>::failure(r.failure);
    // A file name that is not UTF-8 keeps its bytes, so that git can be told about that file.
    return r.rawOutput.isEmpty() ? parseStatus(r.standardOutput) : parseStatus(r.rawOutput);
}

// With --cached the diff compares the index with the last commit, without it the working tree with
// the index. The "--" makes git read the name as a path even if it starts with a dash or equals a
// branch name.
GitCommandResult GitCommandRunner::getFileDiff(const QString& file, const QString& path, bool staged) const {
    QStringList arguments{QStringLiteral("diff")};
    if (staged)
        arguments << QStringLiteral("--cached");
    arguments << QStringLiteral("--") << file;
    return run(arguments, path).result();
}

GitCommandResult GitCommandRunner::clone(const QString& url, const QString& destination,
                                         const QString& workingFolder,
                                         std::shared_ptr<const std::atomic<bool>> cancel) const {
    // Checked before anything runs, and the message shows the address without its credentials.
    if (looksLikeOption(url))
        return refusal(refused(QStringLiteral("a repository URL"), withoutCredentials(url)));
    const QString publicUrl = withoutCredentials(url);
    std::optional<QMap<QString, QString>> environment;
    if (publicUrl != url) {
        // git rewrites the public address back to the one with credentials while it runs, so the
        // secret is neither on the command line (visible to every user) nor in the log.
        environment = QMap<QString, QString>{
            {QStringLiteral("GIT_CONFIG_COUNT"), QStringLiteral("1")},
            {QStringLiteral("GIT_CONFIG_KEY_0"), QStringLiteral("url.") + url + QStringLiteral(".insteadOf")},
            {QStringLiteral("GIT_CONFIG_VALUE_0"), publicUrl}};
    }
    const bool hasSecret = environment.has_value();
    // The executor's own logging is turned off when there is a secret; the messages are cleaned
    // below and logged from here instead.
    auto r = run({QStringLiteral("clone"), QStringLiteral("--"), publicUrl, destination}, workingFolder,
                 !hasSecret, environment, std::move(cancel));
    if (hasSecret) {
        // git may echo the rewritten address in its messages.
        const QString password = QUrl(url.trimmed()).password(QUrl::FullyDecoded);
        for (QString* text : {&r.failure, &r.standardError}) {
            // The whole address goes first: masking the password beforehand would change the text,
            // and the full address would no longer match. An empty password is skipped, as
            // replacing an empty string would scatter asterisks through the message.
            text->replace(url, publicUrl);
            if (!password.isEmpty())
                text->replace(password, QStringLiteral("*****"));
        }
        const QString shown = r.success ? r.standardError : r.failure;
        if (!shown.isEmpty())
            SystemLog::log(QLatin1Char('[') + kGitLogPrefix + QStringLiteral(" ERROR] ") + shown);
    }
    return r.result();
}

GitCommandResult GitCommandRunner::checkout(const QString& ref, const QString& path) const {
    if (looksLikeOption(ref) || ref.isEmpty())
        return refusal(refused(QStringLiteral("a branch or commit"), ref));
    // The trailing "--" makes git take the ref as a revision. Without it, a name that matches only
    // a file would restore that file and discard its changes.
    return run({QStringLiteral("checkout"), ref, QStringLiteral("--")}, path).result();
}

QString withoutCredentials(const QString& url) {
    QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty() || parsed.userInfo().isEmpty())
        return url;
    parsed.setUserInfo(QString());
    return parsed.toString(QUrl::FullyEncoded);
}

bool looksLikeOption(const QString& argument) {
    // Trimmed first, so a dash behind leading blanks, as in " -x", counts as well.
    return argument.trimmed().startsWith(QLatin1Char('-'));
}

} // namespace velmora::sites
