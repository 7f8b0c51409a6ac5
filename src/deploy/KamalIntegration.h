#pragma once

#include "deploy/DeploymentRecords.h"
#include "platform/HomePaths.h"
#include "platform/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::sites {
class GitCommandRunner;
}

namespace velmora::deploy {

struct KamalCommandResult {
    bool success = false;
    QStringList logs;  // the newest lines of both streams, in arrival order (bounded)
    QString error;     // empty on success
    bool cancelled = false;
};

struct KamalService {
    enum class ServiceStatus { Running, Stopped, Error };
    QString name;
    ServiceStatus status = ServiceStatus::Running;
    QString uptime;
};

struct KamalStatus {
    bool isHealthy = true;
    QList<KamalService> services;
    std::optional<QString> error;
};

// Deploys a project with the Kamal tool of its own gem bundle (`bundle exec kamal` in the project
// folder) and asks it for status, rollback and logs. The operations block the calling thread until
// the child has ended: they are for worker threads. Nothing is kept between calls.
class KamalIntegration {
public:
    // Where a run's lines go while it runs (called on the worker thread), and how another thread
    // stops it.
    struct RunControl {
        std::function<void(const QString&)> onLine;
        std::shared_ptr<const std::atomic<bool>> cancelled;
    };
    template <typename T> using Outcome = Result<T, DeploymentError>;

    // `processEnvironment` is the application's environment the child's is built from (the
    // current one when absent).
    KamalIntegration(sites::GitCommandRunner& git, HomePaths home,
                     std::optional<QMap<QString, QString>> processEnvironment = std::nullopt);
    virtual ~KamalIntegration() = default;

    virtual Outcome<DeploymentResult> deploy(const DeploymentRecord& record, const RunControl& control = {}) const;
    Outcome<KamalCommandResult> runSetup(const QString& repositoryPath, const QString& destination,
                                         const RunControl& control = {}) const;
    Outcome<KamalCommandResult> runDeploy(const QString& repositoryPath, const QString& destination,
                                          const RunControl& control = {}) const;
    KamalStatus getStatus(const QString& repositoryPath, const QString& destination,
                          const RunControl& control = {}) const;
    Outcome<KamalCommandResult> rollback(const QString& repositoryPath, const QString& destination,
                                         const RunControl& control = {}) const;
    Outcome<QStringList> getLogs(const QString& repositoryPath, const QString& destination,
                                 const std::optional<QString>& service, const RunControl& control = {}) const;

    // One Kamal run; a non-zero exit is a result. Fails when a name would read as an option, or
    // the child cannot be started.
    Outcome<KamalCommandResult> runKamalCommand(const QStringList& arguments, const QString& destination,
                                                const QString& repositoryPath, const RunControl& control = {}) const;
    // `git checkout <hash> --`, for a full or abbreviated hexadecimal hash only.
    Outcome<void> checkoutCommit(const QString& hash, const QString& repositoryPath) const;

    static std::optional<QString> deploymentURL(const QVariantMap& configuration);
    static KamalStatus parseStatus(const QStringList& lines);
    static bool isCommitHash(const QString& text);
    // The command: bundle, found on the PATH of the command's environment, and its arguments.
    static QStringList commandLine(const QStringList& arguments, const QString& destination);

    static constexpr int kLastOutputLines = 5;

private:
    sites::GitCommandRunner& m_git;
    HomePaths m_home;
    std::optional<QMap<QString, QString>> m_processEnvironment;
};

} // namespace velmora::deploy
