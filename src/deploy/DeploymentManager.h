#pragma once

#include "deploy/DeploymentLog.h"
#include "deploy/DeploymentRecords.h"
#include "deploy/HatchboxDeploymentIntegration.h"
#include "deploy/KamalIntegration.h"
#include "platform/HomePaths.h"
#include "platform/MainThread.h"
#include "platform/Result.h"
#include "platform/TaskOwner.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace velmora {
class ProjectSite;
class UserDefaults;
} // namespace velmora

namespace velmora::deploy {

// Runs deployments and remembers them. The application makes one; the Deployments tab works
// through it. Its three published properties change on the main thread only, each with a signal.
// Kamal work runs on the manager's own workers; Hatchbox requests run on the network's thread.
// Every finished deployment goes to the front of a bounded history kept as JSON in the data
// folder's "DeploymentHistory.json" (older installations kept it in the user defaults under
// "DeploymentHistory", from where it moves on the first load).
class DeploymentManager : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxHistory = 50;           // records kept
    static constexpr qsizetype kMaxStoredLogLines = 300;   // log lines kept per stored record

    struct Options {
        HatchboxDeploymentIntegration::Options hatchbox;
        std::optional<QMap<QString, QString>> processEnvironment; // for Kamal runs; the current one when absent
    };
    // The finished record, or the error the deployment ended with (after it was recorded).
    using Finished = std::function<void(Result<DeploymentRecord, DeploymentError>)>;
    template <typename T> using Reply = std::function<void(T)>;

    DeploymentManager(QNetworkAccessManager& network, UserDefaults& defaults, sites::GitCommandRunner& git,
                      HomePaths paths, Options options, QObject* parent = nullptr);
    DeploymentManager(QNetworkAccessManager& network, UserDefaults& defaults, sites::GitCommandRunner& git,
                      HomePaths paths, QObject* parent = nullptr);
    ~DeploymentManager() override;

    const QList<DeploymentRecord>& deploymentHistory() const { return m_history; }
    const QList<DeploymentRecord>& activeDeployments() const { return m_active; }
    bool isDeploying() const { return m_isDeploying; }
    KamalIntegration& kamalIntegration() { return *m_kamal; }
    HatchboxDeploymentIntegration& hatchboxIntegration() { return *m_hatchbox; }

    // Starts the deployment and returns its record as made (pending). `done` gets the outcome on
    // the main thread unless `receiver` is gone by then. One deployment per repository runs at a
    // time: while one runs, another of the same repository is not started, `done` gets
    // "A deployment of this repository is already running" and the running record is returned.
    DeploymentRecord deploy(const DeploymentTarget& target, const GitCommit& commit,
                            const std::optional<GitRepository>& repository, QObject* receiver = nullptr,
                            Finished done = {});
    // Stops a running deployment: a Kamal command's process group is signalled, a Hatchbox wait
    // ends. The record finishes as cancelled. False when no active deployment has the id.
    bool cancelDeployment(const QUuid& id);
    // The running deployment of the repository at `repositoryPath`, if one runs.
    std::optional<DeploymentRecord> activeDeployment(const QString& repositoryPath) const;
    // The lines an active deployment has logged so far (the newest, bounded).
    QStringList liveLog(const QUuid& id) const;

    // The three Kamal requests of the Kamal screen; `reply` gets std::nullopt for a target that is
    // not a Kamal one. A target without an "environment" entry uses "production".
    void getKamalStatus(const DeploymentTarget& target, const QString& repositoryPath, QObject* receiver,
                        Reply<std::optional<KamalStatus>> reply);
    void rollbackKamalDeployment(const DeploymentTarget& target, const QString& repositoryPath, QObject* receiver,
                                 Reply<std::optional<Result<KamalCommandResult, DeploymentError>>> reply);
    void getKamalLogs(const DeploymentTarget& target, const QString& repositoryPath,
                      const std::optional<QString>& service, QObject* receiver,
                      Reply<std::optional<Result<QStringList, DeploymentError>>> reply);

    QList<DeploymentRecord> getDeploymentHistory(const DeploymentTarget& target, int limit) const;
    // Writes the history as it stands; the writing itself happens on the manager's own worker, in
    // order, so the main thread never waits for the disk.
    void saveDeploymentHistory();
    // Waits, at most `timeout`, until the history saved so far is on disk (for tests and quitting).
    bool waitForHistorySaved(std::chrono::milliseconds timeout);
    void loadDeploymentHistory();

    static QList<DeploymentTarget> getDeploymentTargets(const ProjectSite& site);

signals:
    void deploymentHistoryChanged();
    void activeDeploymentsChanged();
    void isDeployingChanged(bool deploying);
    void deploymentLogAppended(const QUuid& id, const QStringList& lines);

private:
    struct Live;
    struct LinePipe;
    void performDeployment(const DeploymentRecord& record, Live& live);
    void appendLines(const QUuid& id, const QStringList& lines);
    void finish(const QUuid& id, const Result<DeploymentResult, DeploymentError>& outcome);
    void setDeploying(bool deploying);
    std::optional<QString> kamalDestination(const DeploymentTarget& target) const;
    // A Kamal request on the manager's worker: none without a destination, else the request's
    // result, handed to `reply` on the main thread while `receiver` lives.
    template <typename T, typename Request>
    void runKamalRequest(const DeploymentTarget& target, QObject* receiver, Reply<std::optional<T>> reply,
                         Request request) {
        const QPointer<QObject> guard(receiver);
        const auto destination = kamalDestination(target);
        if (!destination) {
            postToMain(guard, [reply] { reply(std::nullopt); });
            return;
        }
        KamalIntegration& kamal = *m_kamal;
        const KamalIntegration::RunControl control{{}, m_tasks.cancelledFlag()};
        m_tasks.async([&kamal, guard, reply, destination, control, request] {
            std::optional<T> result = request(kamal, *destination, control);
            postToMain(guard, [reply, result] { reply(result); });
        });
    }

    UserDefaults& m_defaults;
    HomePaths m_paths;
    QList<DeploymentRecord> m_history;
    QList<DeploymentRecord> m_active;
    bool m_isDeploying = false;
    bool m_historyKeptAside = true; // false while an unreadable stored history could not be saved elsewhere
    std::map<QUuid, std::unique_ptr<Live>> m_live;
    std::unique_ptr<KamalIntegration> m_kamal;
    std::unique_ptr<HatchboxDeploymentIntegration> m_hatchbox;
    TaskOwner m_saver; // history writes, one after another
    TaskOwner m_tasks; // last: running Kamal work is told to stop and waited for before the rest goes
};

} // namespace velmora::deploy
