#include "deploy/DeploymentManager.h"

#include "models/ProjectSite.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace velmora::deploy {

// One deployment under way: its live log, how to stop it, and who hears of its end.
struct DeploymentManager::Live {
    DeploymentLog log;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    HatchboxDeploymentIntegration::Cancel cancelHatchbox;
    QPointer<QObject> receiver;
    bool hasReceiver = false;
    Finished done;
};

// Carries a worker's lines to the main thread. The worker appends under a lock; at most one drain
// is queued at a time, so a flood of output costs the event loop one event per batch, and the
// batch is bounded: when the main thread falls behind, the oldest waiting lines give way.
struct DeploymentManager::LinePipe {
    static constexpr qsizetype kMaxPending = 4000;

    QUuid id;
    QPointer<DeploymentManager> manager;
    QMutex mutex;
    std::deque<QString> pending;
    qsizetype skipped = 0;
    bool scheduled = false;

    void push(const QString& line, const std::shared_ptr<LinePipe>& self) {
        QMutexLocker lock(&mutex);
        pending.push_back(line);
        if (qsizetype(pending.size()) > kMaxPending) {
            pending.pop_front();
            ++skipped;
        }
        if (std::exchange(scheduled, true))
            return;
        postTo(manager, [self](DeploymentManager& m) { m.appendLines(self->id, self->take()); });
    }

    QStringList take() {
        QMutexLocker lock(&mutex);
        QStringList lines;
        lines.reserve(qsizetype(pending.size()) + 1);
        if (skipped > 0)
            lines.append(QStringLiteral("… %1 lines skipped").arg(std::exchange(skipped, 0)));
        for (QString& line : pending)
            lines.append(std::move(line));
        pending.clear();
        scheduled = false;
        return lines;
    }
};

DeploymentManager::DeploymentManager(QNetworkAccessManager& network, UserDefaults& defaults,
                                     sites::GitCommandRunner& git, HomePaths paths, Options options, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_paths(paths)
    , m_kamal(std::make_unique<KamalIntegration>(git, paths, options.processEnvironment))
    , m_hatchbox(std::make_unique<HatchboxDeploymentIntegration>(network, defaults, git, options.hatchbox))
    , m_tasks(QStringLiteral("com.velmora.deploy"), TaskOwner::Kind::Concurrent, std::chrono::seconds(15)) {
    loadDeploymentHistory();
}

DeploymentManager::DeploymentManager(QNetworkAccessManager& network, UserDefaults& defaults,
                                     sites::GitCommandRunner& git, HomePaths paths, QObject* parent)
    : DeploymentManager(network, defaults, git, std::move(paths), Options{}, parent) {}

DeploymentManager::~DeploymentManager() {
    // Running Kamal commands are stopped so that the workers end within the owner's bound.
    for (auto& [id, live] : m_live)
        live->cancelled->store(true);
    m_tasks.cancel();
}

void DeploymentManager::setDeploying(bool deploying) {
    if (std::exchange(m_isDeploying, deploying) != deploying)
        emit isDeployingChanged(deploying);
}

DeploymentRecord DeploymentManager::deploy(const DeploymentTarget& target, const GitCommit& commit,
                                           const std::optional<GitRepository>& repository, QObject* receiver,
                                           Finished done) {
    const DeploymentRecord record = DeploymentRecord::make(target, commit, repository);
    auto live = std::make_unique<Live>();
    live->receiver = receiver;
    live->hasReceiver = receiver != nullptr;
    live->done = std::move(done);
    Live& kept = *live;
    m_live[record.id] = std::move(live);
    m_active.append(record);
    emit activeDeploymentsChanged();
    setDeploying(true);
    performDeployment(record, kept);
    return record;
}

void DeploymentManager::performDeployment(const DeploymentRecord& record, Live& live) {
    for (DeploymentRecord& active : m_active)
        if (active.id == record.id) {
            active.status = DeploymentStatus::Running;
            emit activeDeploymentsChanged();
            break;
        }
    const QUuid id = record.id;
    const QPointer<DeploymentManager> self(this);
    const QString kind = record.target.type.rawValue;
    if (kind == QStringLiteral("kamal")) {
        auto pipe = std::make_shared<LinePipe>();
        pipe->id = id;
        pipe->manager = self;
        KamalIntegration::RunControl control{[pipe](const QString& line) { pipe->push(line, pipe); }, live.cancelled};
        KamalIntegration& kamal = *m_kamal;
        m_tasks.async([&kamal, self, record, control, pipe, id] {
            auto outcome = kamal.deploy(record, control);
            postTo(self, [pipe, id, outcome = std::move(outcome)](DeploymentManager& m) {
                m.appendLines(id, pipe->take()); // lines still waiting go before the end
                m.finish(id, outcome);
            });
        });
    } else if (kind == QStringLiteral("hatchbox")) {
        live.cancelHatchbox = m_hatchbox->deploy(
            record, this, [this, id](const QString& line) { appendLines(id, {line}); },
            [this, id](Result<DeploymentResult, DeploymentError> outcome) { finish(id, outcome); });
    } else {
        const DeploymentError error = DeploymentError::make(
            DeploymentError::Kind::DeploymentFailed,
            QStringLiteral("Unsupported deployment type: ") + displayName(record.target.type));
        QTimer::singleShot(0, this, [this, id, error] { finish(id, Result<DeploymentResult, DeploymentError>::failure(error)); });
    }
}

void DeploymentManager::appendLines(const QUuid& id, const QStringList& lines) {
    const auto it = m_live.find(id);
    if (it == m_live.end() || lines.isEmpty())
        return;
    it->second->log.append(lines);
    emit deploymentLogAppended(id, lines);
}

QStringList DeploymentManager::liveLog(const QUuid& id) const {
    const auto it = m_live.find(id);
    return it == m_live.end() ? QStringList() : it->second->log.lines();
}

bool DeploymentManager::cancelDeployment(const QUuid& id) {
    const auto it = m_live.find(id);
    if (it == m_live.end() || it->second->cancelled->load())
        return false;
    SystemLog::log(QStringLiteral("Cancelling deployment ") + id.toString(QUuid::WithoutBraces).toUpper());
    it->second->cancelled->store(true);
    if (auto cancel = it->second->cancelHatchbox)
        cancel(); // finishes the record at once
    return true;
}

void DeploymentManager::finish(const QUuid& id, const Result<DeploymentResult, DeploymentError>& outcome) {
    auto liveIt = m_live.find(id);
    std::unique_ptr<Live> live = liveIt == m_live.end() ? nullptr : std::move(liveIt->second);
    if (liveIt != m_live.end())
        m_live.erase(liveIt);
    const bool cancelled = live && live->cancelled->load();
    std::optional<DeploymentRecord> finished;
    for (qsizetype i = 0; i < m_active.size(); ++i) {
        if (m_active[i].id != id)
            continue;
        DeploymentRecord record = m_active.takeAt(i);
        if (outcome) {
            record.status = outcome.value().success ? DeploymentStatus::Success : DeploymentStatus::Failed;
            record.result = outcome.value();
        } else {
            const QString why = outcome.error().description();
            record.status = DeploymentStatus::Failed;
            record.result = DeploymentResult{false, {QStringLiteral("Deployment failed: ") + why}, std::nullopt, 0, why};
        }
        if (cancelled && record.status != DeploymentStatus::Success)
            record.status = DeploymentStatus::Cancelled;
        record.completedAt = QDateTime::currentDateTimeUtc();
        DeploymentLog stored(kMaxStoredLogLines);
        stored.append(record.result->logs);
        record.result->logs = stored.lines();
        m_history.prepend(record);
        while (m_history.size() > kMaxHistory)
            m_history.removeLast();
        finished = record;
        break;
    }
    if (finished) {
        emit activeDeploymentsChanged();
        emit deploymentHistoryChanged();
    }
    if (m_active.isEmpty())
        setDeploying(false);
    saveDeploymentHistory();
    if (!live || !live->done || (live->hasReceiver && !live->receiver))
        return;
    if (!outcome)
        return live->done(Result<DeploymentRecord, DeploymentError>::failure(outcome.error()));
    if (finished)
        live->done(*finished);
}

std::optional<QString> DeploymentManager::kamalDestination(const DeploymentTarget& target) const {
    if (target.type.rawValue != QStringLiteral("kamal"))
        return std::nullopt;
    return configText(target.configuration, QStringLiteral("environment")).value_or(QStringLiteral("production"));
}

QList<DeploymentTarget> DeploymentManager::getDeploymentTargets(const ProjectSite& site) {
    std::optional<DeploymentTarget> target;
    if (site.deploymentType() == QStringLiteral("hatchbox"))
        target = site.hatchboxDeploymentTarget();
    else if (site.deploymentType() == QStringLiteral("kamal"))
        target = site.kamalDeploymentTarget();
    return target ? QList<DeploymentTarget>{*target} : QList<DeploymentTarget>{};
}

} // namespace velmora::deploy
