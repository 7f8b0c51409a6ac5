#pragma once

#include "platform/HomePaths.h"
#include "platform/Result.h"
#include "sites/lifecycle/ProjectAnalysis.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::sites {

class GitCommandRunner;

struct GitCloneError {
    enum class Kind { InvalidURL, DestinationExists, CloneFailed, Cancelled };
    Kind kind;
    QString detail; // the address as typed, the destination, or git's failure text

    QString message() const;
};

struct CloneResult {
    QString projectPath;
    QString projectName;
    ProjectRuntimeInfo detectedRuntime;
    QString suggestedSiteName;
    QString suggestedDomain;
};

// Clones a repository the user names, reads what the clone holds and proposes the site for it.
// The published fields change on the main thread; URL handling, git and the file checks run on
// the git runner's queue.
class GitCloneManager : public QObject {
    Q_OBJECT
public:
    using Outcome = Result<CloneResult, GitCloneError>;

    // `shorthandBase` is the address that owner/repository shorthands are completed with (ends
    // with "/"); it comes from the settings.
    GitCloneManager(GitCommandRunner& runner, HomePaths home, QString shorthandBase,
                    QObject* parent = nullptr);
    // A clone still running (the application quits) is stopped and its folder removed.
    ~GitCloneManager() override;

    bool isCloning() const { return m_isCloning; }
    const QString& cloneProgress() const { return m_cloneProgress; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    // `done` is called on the main thread, unless the manager is gone by then.
    void cloneRepository(const QString& url, const std::optional<QString>& destination,
                         std::function<void(Outcome)> done);

    // Stops the running clone: git ends, the folder it was making is removed, and the clone fails
    // as cancelled.
    void cancelClone();

    Result<QString, GitCloneError> normalizeRepositoryURL(const QString& url) const;
    // ~/Projects/<name>; the Projects folder is made when missing.
    QString defaultDestination(const QString& repositoryName) const;

signals:
    void isCloningChanged(bool cloning);
    void cloneProgressChanged(const QString& progress);
    void lastErrorChanged();

private:
    void setProgress(const QString& text);
    void finish(const Outcome& outcome);
    // Runs the clone and the analysis; progress texts are posted back to the main thread.
    static Outcome cloneAndAnalyze(const GitCommandRunner& runner, const QString& home,
                                   QPointer<GitCloneManager> self, const QString& address,
                                   const QString& name, const QString& folder,
                                   const std::shared_ptr<std::atomic<bool>>& cancel);

    GitCommandRunner& m_runner;
    HomePaths m_home;
    QString m_shorthandBase;
    bool m_isCloning = false;
    QString m_cloneProgress;
    std::optional<QString> m_lastError;
    std::shared_ptr<std::atomic<bool>> m_cancel; // of the running clone
};

// http, https, ssh, git and file addresses, and git's user@host:path form; anything else
// (a bare path, another transport, a text starting with "-") is refused.
bool isAcceptedCloneAddress(const QString& text);
QString extractRepositoryName(const QString& url);
QString suggestedSiteName(const QString& repositoryName); // my-cool_app -> "My Cool App"
// "My Cool App" -> "my-cool-app.test"; empty when the name has no letters or digits.
QString suggestedDomain(const QString& siteName);

} // namespace velmora::sites
