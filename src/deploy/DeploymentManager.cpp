/*
 * Runs deployments and records how they end. deploy() enters the record in m_active and its live
 * state in m_live, then performDeployment() hands it on by target type: Kamal runs on a worker,
 * Hatchbox through its own integration, and any other type fails on a later turn of the event
 * loop. Output reaches appendLines(), for Kamal by way of LinePipe. The outcome goes to finish(),
 * which moves the record to the history, saves it and tells the caller. Kamal workers do not touch
 * m_live or m_active themselves; they post to the manager.
 */
#include "deploy/DeploymentManager.h"

#include "models/ProjectSite.h"
#include "platform/MainThread.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <limits>

namespace velmora::deploy {

// One deployment under way: its live log, how to stop it, and who hears of its end.
struct DeploymentManager::Live {
    DeploymentLog log;
    // Shared with the worker's run control and the pipe, which hold it independently of this
    // entry's life.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // Empty for a Kamal deployment, which is stopped through the flag alone.
    HatchboxDeploymentIntegration::Cancel cancelHatchbox;
    QPointer<QObject> receiver;
    // A null receiver pointer cannot tell a destroyed receiver from one that was never given; only
    // the first keeps done from being called.
    bool hasReceiver = false;
    Finished done;
};

// Carries a worker's lines to the main thread. The worker appends under a lock; at most one drain
// is queued at a time, and each drain works for at most kBudgetMs before it queues the next, so
// a flood of output never holds the event loop for long. The waiting lines are bounded: when the
// main thread falls behind, the worker waits (and with it the command, whose pipe fills), so
// memory stays flat and no line is lost. A cancelled deployment stops waiting.
struct DeploymentManager::LinePipe {
    static constexpr std::size_t kMaxPending = 20000;
    static constexpr qsizetype kSlice = 64;
    static constexpr qint64 kBudgetMs = 3;

    QUuid id;
    QPointer<DeploymentManager> manager;
    std::shared_ptr<const std::atomic<bool>> cancelled;
    std::mutex mutex;
    std::condition_variable drained;
    std::deque<QString> pending;
    // True from the moment a drain is queued until take() empties the list.
    bool scheduled = false;

    static void schedule(const std::shared_ptr<LinePipe>& self) {
        postTo(self->manager, [self](DeploymentManager& m) {
            // Slices until the time budget is spent; the rest waits for the next turn of the loop.
            QElapsedTimer clock;
            clock.start();
            bool more = true;
            // The clock is read between slices, so a slice once begun is completed even past the
            // budget.
            while (more && clock.elapsed() < kBudgetMs)
                m.appendLines(self->id, self->take(kSlice, more));
            // The flag scheduled is still true here, so push() leaves the queueing to this call.
            if (more)
                schedule(self);
        });
    }

    void push(const QString& line, const std::shared_ptr<LinePipe>& self) {
        std::unique_lock lock(mutex);
        // Raising the cancelled flag notifies no one, so the wait ends at least every 50 ms to
        // look at it again.
        while (pending.size() >= kMaxPending && !cancelled->load())
            drained.wait_for(lock, std::chrono::milliseconds(50));
        if (cancelled->load() && pending.size() >= kMaxPending)
            return; // nobody will read it
        pending.push_back(line);
        // Only a push that finds no drain queued starts one: a thousand lines pushed before the
        // main thread gets its turn cost a single post.
        if (!std::exchange(scheduled, true))
            schedule(self);
    }

    // Up to `limit` lines; `more` tells whether lines are left, in which case a drain stays queued.
    QStringList take(qsizetype limit, bool& more) {
        // With 130 lines waiting and a limit of 64, three calls return 64, 64 and 2 lines; the
        // third clears scheduled, and the next push() queues a new drain.
        std::unique_lock lock(mutex);
        QStringList lines;
        while (!pending.empty() && lines.size() < limit) {
            lines.append(std::move(pending.front()));
            pending.pop_front();
        }
        more = !pending.empty();
        scheduled = more;
        drained.notify_all();
        return lines;
    }

    // For the end of a run. A drain still queued at that point finds the list empty, and
    // appendLines() ignores an empty batch.
    QStringList takeAll() {
        bool more = false;
        return take(std::numeric_limits<qsizetype>::max(), more);
    }
};

// The history is loaded in the body, once m_paths and m_defaults are set. No one can be connected
// to the change signal yet, so a view must read deploymentHistory() itself.
DeploymentManager::DeploymentManager(QNetworkAccessManager& network, UserDefaults& defaults,
                                     sites::GitCommandRunner& git, HomePaths paths, Options options, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_paths(paths)
    , m_kamal(std::make_unique<KamalIntegration>(git, paths, options.processEnvironment))
    , m_hatchbox(std::make_unique<HatchboxDeploymentIntegration>(network, defaults, git, options.hatchbox))
    , m_saver(QStringLiteral("com.velmora.deploy.history"))
    , m_tasks(QStringLiteral("com.velmora.deploy"), TaskOwner::Kind::Concurrent, std::chrono::seconds(15)) {
    loadDeploymentHistory();
}

DeploymentManager::DeploymentManager(QNetworkAccessManager& network, UserDefaults& defaults,
                                     sites::GitCommandRunner& git, HomePaths paths, QObject* parent)
    : DeploymentManager(network, defaults, git, std::move(paths), Options{}, parent) {}

// Raising the flags also releases a worker held in push(): the main thread is busy here and drains
// nothing, so the flag is what ends that wait.
DeploymentManager::~DeploymentManager() {
    // Running Kamal commands are stopped so that the workers end within the owner's bound.
    for (auto& [id, live] : m_live)
        live->cancelled->store(true);
    m_tasks.cancel();
    // The last finished deployment is written before the application goes.
    m_saver.waitIdle(std::chrono::seconds(5));
}

// Signals only a real change, so a second deployment started while one runs sends nothing.
void DeploymentManager::setDeploying(bool deploying) {
    if (std::exchange(m_isDeploying, deploying) != deploying)
        emit isDeployingChanged(deploying);
}

DeploymentRecord DeploymentManager::deploy(const DeploymentTarget& target, const GitCommit& commit,
                                           const std::optional<GitRepository>& repository, QObject* receiver,
                                           Finished done) {
    // Without a repository there is nothing to compare, so such a deployment is not refused.
    if (const auto running = repository ? activeDeployment(repository->path()) : std::nullopt) {
        SystemLog::log(QStringLiteral("Deployment not started: another deployment of ") + repository->path() +
                       QStringLiteral(" is running"));
        const QPointer<QObject> guard(receiver);
        const bool hasReceiver = receiver != nullptr;
        // Deferred, so that done does not run before deploy() has returned.
        QTimer::singleShot(0, this, [guard, hasReceiver, done] {
            if (done && (!hasReceiver || guard))
                done(Result<DeploymentRecord, DeploymentError>::failure(DeploymentError::make(
                    DeploymentError::Kind::Other, QStringLiteral("A deployment of this repository is already running"))));
        });
        return *running;
    }
    const DeploymentRecord record = DeploymentRecord::make(target, commit, repository);
    auto live = std::make_unique<Live>();
    live->receiver = receiver;
    live->hasReceiver = receiver != nullptr;
    live->done = std::move(done);
    // The entry lives on the heap, so this reference stays valid after its pointer moves into the
    // map.
    Live& kept = *live;
    m_live[record.id] = std::move(live);
    m_active.append(record);
    emit activeDeploymentsChanged();
    setDeploying(true);
    performDeployment(record, kept);
    // Still the record as made: the change to Running touches only the copy in m_active.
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
        pipe->cancelled = live.cancelled;
        KamalIntegration::RunControl control{[pipe](const QString& line) { pipe->push(line, pipe); }, live.cancelled};
        KamalIntegration& kamal = *m_kamal;
        m_tasks.async([&kamal, self, record, control, pipe, id] {
            auto outcome = kamal.deploy(record, control);
            postTo(self, [pipe, id, outcome = std::move(outcome)](DeploymentManager& m) {
                m.appendLines(id, pipe->takeAll()); // lines still waiting go before the end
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
        // Deferred, so the caller has the record and its id before finish() reports on it.
        QTimer::singleShot(0, this, [this, id, error] { finish(id, Result<DeploymentResult, DeploymentError>::failure(error)); });
    }
}

// Lines for a deployment that has finished are dropped. The log grows before the signal goes out,
// so a slot that calls liveLog() already finds the new lines.
void DeploymentManager::appendLines(const QUuid& id, const QStringList& lines) {
    const auto it = m_live.find(id);
    if (it == m_live.end() || lines.isEmpty())
        return;
    it->second->log.append(lines);
    emit deploymentLogAppended(id, lines);
}

std::optional<DeploymentRecord> DeploymentManager::activeDeployment(const QString& repositoryPath) const {
    // Both sides are normalised as text, so "/srv//app/" matches "/srv/app".
    const QString wanted = QDir::cleanPath(repositoryPath);
    for (const DeploymentRecord& record : m_active)
        if (record.repository && QDir::cleanPath(record.repository->path()) == wanted)
            return record;
    return std::nullopt;
}

// Empty once the deployment has finished, because finish() removes its entry.
QStringList DeploymentManager::liveLog(const QUuid& id) const {
    const auto it = m_live.find(id);
    return it == m_live.end() ? QStringList() : it->second->log.lines();
}

bool DeploymentManager::cancelDeployment(const QUuid& id) {
    const auto it = m_live.find(id);
    // A repeated cancel returns false, even while the first is still taking effect.
    if (it == m_live.end() || it->second->cancelled->load())
        return false;
    SystemLog::log(QStringLiteral("Cancelling deployment ") + id.toString(QUuid::WithoutBraces).toUpper());
    it->second->cancelled->store(true);
    // Called through a copy: finish() destroys the entry, and the function stored in it, while the
    // call is still running.
    if (auto cancel = it->second->cancelHatchbox)
        cancel(); // finishes the record at once
    return true;
}

namespace {

// The record as it goes to the history: its status and result from the outcome, its completion
// time, and its log cut to what the history keeps.
DeploymentRecord finishedRecord(DeploymentRecord record, const Result<DeploymentResult, DeploymentError>& outcome,
                                bool cancelled) {
    // An outcome with a value can still be a failed run; its success field decides. With an error,
    // the error text becomes the record's only log line.
    if (outcome) {
        record.status = outcome.value().success ? DeploymentStatus::Success : DeploymentStatus::Failed;
        record.result = outcome.value();
    } else {
        const QString why = outcome.error().description();
        record.status = DeploymentStatus::Failed;
        record.result = DeploymentResult{false, {QStringLiteral("Deployment failed: ") + why}, std::nullopt, 0, why};
    }
    // A cancel that came too late does not hide a success.
    if (cancelled && record.status != DeploymentStatus::Success)
        record.status = DeploymentStatus::Cancelled;
    record.completedAt = QDateTime::currentDateTimeUtc();
    // Of 1000 short lines the newest 300 stay, behind a note that 700 were not kept, which makes
    // 301 entries.
    DeploymentLog stored(DeploymentManager::kMaxStoredLogLines);
    stored.append(record.result->logs);
    record.result->logs = stored.lines();
    return record;
}

} // namespace

// The live entry is taken out first, so slots run by the signals below see the deployment as over:
// liveLog() is empty and cancelDeployment() returns false. A second call for the same id finds
// neither entry nor record, so it adds no record and calls no one.
void DeploymentManager::finish(const QUuid& id, const Result<DeploymentResult, DeploymentError>& outcome) {
    auto liveIt = m_live.find(id);
    std::unique_ptr<Live> live = liveIt == m_live.end() ? nullptr : std::move(liveIt->second);
    if (liveIt != m_live.end())
        m_live.erase(liveIt);
    std::optional<DeploymentRecord> finished;
    // takeAt() shifts the records behind it, so the loop stops as soon as one is taken.
    for (qsizetype i = 0; i < m_active.size() && !finished; ++i) {
        if (m_active[i].id != id)
            continue;
        finished = finishedRecord(m_active.takeAt(i), outcome, live && live->cancelled->load());
        m_history.prepend(*finished);
        while (m_history.size() > kMaxHistory)
            m_history.removeLast();
        emit activeDeploymentsChanged();
        emit deploymentHistoryChanged();
    }
    // Deployments of other repositories may still be running.
    if (m_active.isEmpty())
        setDeploying(false);
    // Queued before done is called, so a caller that waits for the history there waits for this
    // record too.
    saveDeploymentHistory();
    if (!live || !live->done || (live->hasReceiver && !live->receiver))
        return;
    // An error outcome is passed on as an error although its record is in the history; a run that
    // ended with success false arrives as a finished record.
    if (!outcome)
        return live->done(Result<DeploymentRecord, DeploymentError>::failure(outcome.error()));
    if (finished)
        live->done(*finished);
}

// An empty result makes runKamalRequest() reply at once without starting a worker.
std::optional<QString> DeploymentManager::kamalDestination(const DeploymentTarget& target) const {
    if (target.type.rawValue != QStringLiteral("kamal"))
        return std::nullopt;
    return configText(target.configuration, QStringLiteral("environment")).value_or(QStringLiteral("production"));
}

// Gives at most one target; a site of any other deployment type gives an empty list.
QList<DeploymentTarget> DeploymentManager::getDeploymentTargets(const ProjectSite& site) {
    std::optional<DeploymentTarget> target;
    if (site.deploymentType() == QStringLiteral("hatchbox"))
        target = site.hatchboxDeploymentTarget();
    else if (site.deploymentType() == QStringLiteral("kamal"))
        target = site.kamalDeploymentTarget();
    return target ? QList<DeploymentTarget>{*target} : QList<DeploymentTarget>{};
}

} // namespace velmora::deploy
