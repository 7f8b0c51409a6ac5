/*
 * Switches the active runtime in the store first and in the shells second. The store part runs on
 * the calling thread; the shell part is queued on m_work with a snapshot, and a failed save ends
 * the request before it is queued. Both outcomes go back through one helper that posts to the main
 * thread. The installation functions only update an environment's fields and save, a retry then
 * handing over to the installer.
 */
#include "process/EnvironmentActivation.h"

#include "models/ModelContext.h"
#include "platform/MainThread.h"
#include "process/ProcessLaunch.h"
#include "process/ShellManager.h"

#include <QDateTime>
#include <QPointer>

namespace velmora {

namespace {

// An empty callback is dropped here, so callers need not check for one.
void deliver(const QPointer<QObject>& receiver, EnvironmentActivation::Completion done,
             Result<void, QString> outcome) {
    if (!done)
        return;
    postToMain(receiver, [done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
}

} // namespace

EnvironmentActivation::EnvironmentActivation(ShellManager& shell, std::function<QString()> installRoot)
    : m_shell(shell)
    , m_installRoot(std::move(installRoot)) {}

void EnvironmentActivation::activateEnvironment(ModelContext& context, RuntimeEnvironment& environment,
                                                QObject* receiver, Completion done) {
    // Only environments of the same type are switched off: choosing a Ruby one leaves the active
    // Node one alone.
    for (RuntimeEnvironment* active : context.fetch(RuntimeEnvironment::activeEnvironmentsDescriptor()))
        if (active->runtimeType() == environment.runtimeType() && active->id() != environment.id())
            active->setIsActive(false);
    environment.setIsActive(true);
    environment.setUpdatedAt(QDateTime::currentDateTimeUtc());
    QPointer<QObject> guard(receiver);
    if (auto saved = context.save(); !saved) {
        deliver(guard, std::move(done), Result<void, QString>::failure(saved.error().message));
        return;
    }
    // Taken before the work is queued, so the worker reads neither the environment nor the
    // context, which belong to the caller and may change meanwhile.
    const RuntimeSnapshot snapshot = RuntimeSnapshot::of(environment, m_installRoot());
    // The serial worker keeps the order of the requests; the shell manager outlives this object.
    m_work.async([this, snapshot, guard, done = std::move(done)]() mutable {
        // A cancelled request leaves the shells untouched and its callback uncalled.
        if (m_work.isCancelled())
            return;
        // Every type other than Ruby takes the Node path.
        const auto outcome = snapshot.runtimeType == RuntimeType::Ruby ? m_shell.activateRubyRuntime(snapshot)
                                                                       : m_shell.activateNodeRuntime(snapshot);
        deliver(guard, std::move(done),
                outcome ? Result<void, QString>() : Result<void, QString>::failure(outcome.error().message));
    });
}

void EnvironmentActivation::markEnvironmentInstalled(ModelContext& context, RuntimeEnvironment& environment) {
    environment.setInstallationStatus(InstallationStatus::Installed);
    environment.setInstallationCompletedAt(QDateTime::currentDateTimeUtc());
    (void)context.save();
}

void EnvironmentActivation::retryEnvironmentInstallation(ModelContext& context,
                                                         RuntimeEnvironment& environment,
                                                         InstallationStarter& installer) {
    // The old error is cleared along with the status, so a new attempt does not start out showing
    // the last failure. The installer is started even when the save fails.
    environment.setInstallationStatus(InstallationStatus::Pending);
    environment.setInstallationError(std::nullopt);
    (void)context.save();
    installer.startInstallation(environment, context);
}

} // namespace velmora
