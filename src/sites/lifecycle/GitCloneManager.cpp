/*
 * Clones a repository into a new folder and suggests a site name and domain for it.
 * cloneRepository turns the user's text into an accepted address, then has the runner carry out
 * cloneAndAnalyze; a refused address and a finished job both end in finish() followed by the
 * caller's callback. The job works on copied values and shares the cancel flag with the manager,
 * while its progress texts are posted back through a QPointer.
 */
#include "sites/lifecycle/GitCloneManager.h"

#include "models/DomainAlias.h"
#include "sites/git/GitCommandRunner.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace velmora::sites {

// Tries the scp form first, because "git@host:org/repo.git" has no scheme for the URL check below
// to recognise. The pattern also refuses a path that starts with "-" after the colon.
bool isAcceptedCloneAddress(const QString& text) {
    // Only the transports a user means when naming a repository: no remote helpers ("ext::",
    // "fd::"), no bare paths, nothing git could read as an option.
    static const QRegularExpression scpStyle(
        QStringLiteral("^[A-Za-z0-9._][A-Za-z0-9._-]*@[A-Za-z0-9][A-Za-z0-9.-]*:[^\\s-][^\\s]*$"));
    if (scpStyle.match(text).hasMatch())
        return true;
    const QUrl parsed(text, QUrl::StrictMode);
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ssh"),
                                     QStringLiteral("git"), QStringLiteral("file")};
    if (!parsed.isValid() || !schemes.contains(parsed.scheme()) || text.contains(QLatin1Char(' ')))
        return false;
    const QString host = parsed.host();
    if (host.startsWith(QLatin1Char('-')))
        return false;
    if (parsed.scheme() == QStringLiteral("file"))
        return !parsed.path().isEmpty();
    return !host.isEmpty();
}

QString GitCloneError::message() const {
    switch (kind) {
    case Kind::InvalidURL:
        return QStringLiteral("Invalid repository URL: ") + detail;
    case Kind::DestinationExists:
        return QStringLiteral("Destination already exists: ") + detail;
    case Kind::CloneFailed:
        return QStringLiteral("Failed to clone repository: ") + detail;
    case Kind::Cancelled:
        return QStringLiteral("The clone was cancelled; its folder was removed: ") + detail;
    }
    // Reached only if kind holds a value outside the enum, as each case above returns.
    return {};
}

GitCloneManager::GitCloneManager(GitCommandRunner& runner, HomePaths home, QString shorthandBase,
                                 QObject* parent)
    : QObject(parent)
    , m_runner(runner)
    , m_home(std::move(home))
    , m_shorthandBase(std::move(shorthandBase)) {}

// Asks a running job to stop. The job holds its own share of the flag, so the flag stays valid
// after the manager is gone.
GitCloneManager::~GitCloneManager() {
    cancelClone();
}

// Just raises the flag; the result still arrives through the job's normal outcome. Before the
// first clone there is no flag and nothing happens. Each clone that gets as far as the runner
// makes a new flag, so an old cancel does not carry over.
void GitCloneManager::cancelClone() {
    if (m_cancel)
        m_cancel->store(true);
}

Result<QString, GitCloneError> GitCloneManager::normalizeRepositoryURL(const QString& url) const {
    using R = Result<QString, GitCloneError>;
    QString text = url.trimmed();
    // owner/repository shorthand; an scp-style address (user@host:path) or a local path is not one.
    const bool pathOrScp = text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('.')) ||
                           text.startsWith(QLatin1Char('~')) || text.contains(QLatin1Char(':')) ||
                           text.contains(QLatin1Char('@'));
    if (!pathOrScp && !text.contains(QStringLiteral("://")) && text.contains(QLatin1Char('/')) &&
        !text.contains(QLatin1Char(' '))) {
        // Exactly two parts make a shorthand: "owner/repo" gets the base in front, while "a/b/c"
        // stays as it is and is then refused for having no scheme.
        if (text.split(QLatin1Char('/'), Qt::SkipEmptyParts).size() == 2)
            text = m_shorthandBase + text;
    }
    if (text.startsWith(QStringLiteral("https://")) && !text.endsWith(QStringLiteral(".git")))
        text += QStringLiteral(".git");
    // Checked last, so the test sees the address git will be given. The error carries the text as
    // the user typed it.
    if (!isAcceptedCloneAddress(text))
        return R::failure({GitCloneError::Kind::InvalidURL, url});
    return text;
}

// Creates the Projects folder but not the repository's own folder, which must not exist yet when
// cloneAndAnalyze checks it.
QString GitCloneManager::defaultDestination(const QString& repositoryName) const {
    const QString projects = m_home.home() + QStringLiteral("/Projects");
    QDir().mkpath(projects);
    return projects + QLatin1Char('/') + repositoryName;
}

void GitCloneManager::cloneRepository(const QString& url, const std::optional<QString>& destination,
                                      std::function<void(Outcome)> done) {
    m_isCloning = true;
    emit isCloningChanged(true);
    setProgress(QStringLiteral("Validating repository URL..."));
    if (m_lastError) {
        m_lastError.reset();
        emit lastErrorChanged();
    }
    auto address = normalizeRepositoryURL(url);
    if (!address) {
        // A refused address is reported at once, before this function returns. As in the job's
        // path, finish() runs before done(), so the callback finds isCloning already off and the
        // last error set.
        const Outcome failed = Outcome::failure(address.error());
        finish(failed);
        done(failed);
        return;
    }
    const QString name = extractRepositoryName(address.value());
    const QString folder = destination ? *destination : defaultDestination(name);
    setProgress(QStringLiteral("Cloning repository..."));
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_runner.async<Outcome>(
        this,
        [self = QPointer<GitCloneManager>(this), home = m_home.home(), a = address.value(), name, folder,
         cancel = m_cancel](const GitCommandRunner& runner) {
            return cloneAndAnalyze(runner, home, self, a, name, folder, cancel);
        },
        [this, done = std::move(done)](Outcome outcome) {
            finish(outcome);
            done(std::move(outcome));
        });
}

GitCloneManager::Outcome GitCloneManager::cloneAndAnalyze(const GitCommandRunner& runner, const QString& home,
                                                          QPointer<GitCloneManager> self,
                                                          const QString& address, const QString& name,
                                                          const QString& folder,
                                                          const std::shared_ptr<std::atomic<bool>>& cancel) {
    // exists() follows links and says no for one whose target is gone, so the link itself is
    // tested too. This check is also what allows the removal below: a folder that was there before
    // is never cloned into.
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink())
        return Outcome::failure({GitCloneError::Kind::DestinationExists, folder});
    const auto cloned = runner.clone(address, folder, home, cancel);
    // A cancelled clone leaves nothing: the folder did not exist before, so it is git's alone.
    if (cancel->load()) {
        QDir(folder).removeRecursively();
        return Outcome::failure({GitCloneError::Kind::Cancelled, folder});
    }
    if (!cloned.success)
        return Outcome::failure({GitCloneError::Kind::CloneFailed, cloned.error});
    // This code runs as the runner's job, so it posts the text to the manager instead of calling
    // setProgress directly.
    auto post = [self](QString text) { postTo(self, [text](GitCloneManager& m) { m.setProgress(text); }); };
    post(QStringLiteral("Analyzing project structure..."));
    ProjectRuntimeInfo info = analyzeProject(folder);
    post(QStringLiteral("Generating site configuration..."));
    const QString siteName = suggestedSiteName(name);
    return CloneResult{folder, name, std::move(info), siteName, suggestedDomain(siteName)};
}

// A cancelled clone takes the error path too: its message becomes the last error and the progress
// reads "Clone failed".
void GitCloneManager::finish(const Outcome& outcome) {
    m_isCloning = false;
    emit isCloningChanged(false);
    if (outcome.ok()) {
        setProgress(QStringLiteral("Clone completed successfully!"));
        return;
    }
    m_lastError = outcome.error().message();
    emit lastErrorChanged();
    setProgress(QStringLiteral("Clone failed"));
}

void GitCloneManager::setProgress(const QString& text) {
    m_cloneProgress = text;
    emit cloneProgressChanged(text);
}

QString extractRepositoryName(const QString& url) {
    // "https://host/org/repo/", ".../repo.git/" and "user@host:org/repo.git" all name "repo".
    QString path = url;
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.endsWith(QStringLiteral(".git")))
        path.chop(4);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The later of the two marks starts the name, so "user@host:repo.git" gives "repo" by its
    // colon. With neither mark the cut is -1 and the whole text is kept.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char(':')));
    return path.mid(cut + 1);
}

// Turns "my-cool_SITE" into "My Cool Site": dashes and underscores become spaces, then each word
// gets a capital and the rest goes to lower case. Other signs do not start a word, so "my.site"
// becomes "My.site".
QString suggestedSiteName(const QString& repositoryName) {
    QString text = repositoryName;
    text.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    bool wordStart = true;
    for (QChar& c : text) {
        const bool separator = c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
        if (!separator)
            c = wordStart ? c.toUpper() : c.toLower();
        wordStart = separator;
    }
    return text;
}

// Gives an empty string when no domain can be made from the name.
QString suggestedDomain(const QString& siteName) {
    return domainFromName(siteName).valueOr(QString());
}

} // namespace velmora::sites
