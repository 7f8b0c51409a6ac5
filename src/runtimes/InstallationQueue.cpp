/*
 * Runs installations strictly one after another, with the bookkeeping on the main thread and the
 * work on a worker. enqueue() and finished() both end in processQueue(), which starts the next
 * waiting snapshot or reports idle. run() carries out the installer and the follow-up step on the
 * worker and posts progress back; its result is posted to finished(), which emits the outcome and
 * frees the slot.
 */
#include "runtimes/InstallationQueue.h"

#include "platform/MainThread.h"

#include <QPointer>

#include <utility>

namespace velmora::runtimes {

namespace {
const QString kCancelled = QStringLiteral("Installation cancelled");
}

InstallationQueue::InstallationQueue(Steps steps, QObject* parent)
    : QObject(parent)
    , m_steps(std::move(steps)) {}

// The running installation is waited for, with a bound; its owner ends the installer's tool first.
InstallationQueue::~InstallationQueue() = default;

InstallationPhase InstallationQueue::phase(const QString& message) {
    const QString lower = message.toLower();
    // Word stems, tried from top to bottom against the lower-cased message, so the order decides
    // when several match: "Installing build tools" gives Compiling, because "build" stands before
    // "install".
    const std::pair<const char*, InstallationPhase> table[] = {
        {"download", InstallationPhase::Downloading}, {"extract", InstallationPhase::Extracting},
        {"configur", InstallationPhase::Configuring}, {"compil", InstallationPhase::Compiling},
        {"build", InstallationPhase::Compiling},      {"install", InstallationPhase::Installing},
        {"verif", InstallationPhase::Verifying},
    };
    for (const auto& [part, phase] : table)
        if (lower.contains(QLatin1String(part)))
            return phase;
    return InstallationPhase::Installing;
}

void InstallationQueue::enqueue(const EnvironmentSnapshot& environment) {
    m_pending.append(environment);
    processQueue();
}

void InstallationQueue::cancel(const QUuid& environmentId) {
    if (m_current == environmentId) {
        // Only a request: the slot stays taken until run() returns, and finished() then reports
        // the cancellation. A waiting entry, in contrast, fails at once below.
        m_cancelRequested = true;
        if (m_steps.cancelRunning)
            m_steps.cancelRunning();
        return;
    }
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        if (m_pending.at(i).id == environmentId) {
            m_pending.removeAt(i);
            emit failed(environmentId, kCancelled);
            return;
        }
}

void InstallationQueue::processQueue() {
    if (m_current)
        return;
    if (m_pending.isEmpty()) {
        emit idle();
        return;
    }
    const EnvironmentSnapshot environment = m_pending.takeFirst();
    // Set before the worker starts, so that a further enqueue() only appends.
    m_current = environment.id;
    QPointer<InstallationQueue> self(this);
    m_worker.async([this, self, environment] {
        const auto outcome = run(environment);
        const std::optional<InstallError> error =
            outcome.ok() ? std::nullopt : std::optional(outcome.error());
        postTo(self, [id = environment.id, error](InstallationQueue& queue) { queue.finished(id, error); });
    });
}

Result<void, InstallError> InstallationQueue::run(const EnvironmentSnapshot& environment) {
    QPointer<InstallationQueue> self(this);
    const QUuid id = environment.id;
    const auto post = [self, id](const QString& message, double progress,
                                 std::optional<InstallationPhase> fixed) {
        // Worked out on the worker, which is fine because phase() is static and reads no member;
        // only the finished values are posted.
        const InstallationPhase p = fixed.value_or(phase(message));
        postTo(self, [id, p, message, progress](InstallationQueue& queue) {
            emit queue.progressed(id, p, message, progress);
        });
    };
    const ProgressCallback installerProgress = [post](const QString& message, double fraction) {
        // Leaves the last fifth of the bar to the follow-up step: an installer at 0.5 shows as
        // 0.4, and at 1.0 as 0.8.
        post(message, fraction * 0.8, std::nullopt);
    };
    const ProgressCallback stepProgress = [post](const QString& message, double fraction) {
        // Already on the overall scale, so passed on unscaled, and the phase is fixed so that a
        // message such as "Downloading" does not move it back.
        post(message, fraction, InstallationPhase::Installing);
    };
    const bool ruby = environment.runtimeType == RuntimeType::Ruby;
    const Installer& installer = ruby ? m_steps.installRuby : m_steps.installNode;
    // A failed installer ends the run here, so the follow-up step never works on an incomplete
    // runtime.
    if (auto installed = installer(environment.version, installerProgress); !installed.ok())
        return installed;
    const PostInstall& after = ruby ? m_steps.defaultGems : m_steps.defaultNodePackages;
    // The follow-up step is optional; without one, the installer's success is the outcome.
    return after ? after(environment, stepProgress) : Result<void, InstallError>();
}

void InstallationQueue::finished(const QUuid& id, const std::optional<InstallError>& error) {
    // Read and cleared together, so a request never carries over to the next installation. It only
    // replaces the text of an error: a run that succeeded despite the request is still reported as
    // succeeded.
    const bool cancelled = std::exchange(m_cancelRequested, false);
    if (error && cancelled)
        emit failed(id, kCancelled);
    else if (error)
        emit failed(id, error->localizedDescription());
    else
        emit succeeded(id);
    // Released after the signals, so a slot that enqueues another installation only appends it,
    // and processQueue() then takes the entries in order.
    m_current.reset();
    processQueue();
}

} // namespace velmora::runtimes
