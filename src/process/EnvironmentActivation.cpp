#include "process/EnvironmentActivation.h"

#include "models/ModelContext.h"
#include "platform/DispatchQueue.h"
#include "process/ProcessLaunch.h"
#include "process/ShellManager.h"

#include <QDateTime>
#include <QMetaObject>
#include <QPointer>

namespace velmora {

namespace {

void deliver(QObject* receiver, EnvironmentActivation::Completion done, Result<void, QString> outcome) {
    QPointer<QObject> guard(receiver);
    if (!receiver)
        return;
    QMetaObject::invokeMethod(
        receiver,
        [guard, done = std::move(done), outcome = std::move(outcome)] {
            if (guard)
                done(outcome);
        },
        Qt::QueuedConnection);
}

} // namespace

EnvironmentActivation::EnvironmentActivation(ShellManager& shell, std::function<QString()> installRoot)
    : m_shell(shell)
    , m_installRoot(std::move(installRoot)) {}

void EnvironmentActivation::activateEnvironment(ModelContext& context, RuntimeEnvironment& environment,
                                                QObject* receiver, Completion done) {
    for (RuntimeEnvironment* active : context.fetch(RuntimeEnvironment::activeEnvironmentsDescriptor()))
        if (active->runtimeType() == environment.runtimeType() && active->id() != environment.id())
            active->setIsActive(false);
    environment.setIsActive(true);
    environment.setUpdatedAt(QDateTime::currentDateTimeUtc());
    if (auto saved = context.save(); !saved) {
        deliver(receiver, std::move(done), Result<void, QString>::failure(saved.error().message));
        return;
    }
    const RuntimeSnapshot snapshot = RuntimeSnapshot::of(environment, m_installRoot());
    ShellManager* shell = &m_shell;
    QPointer<QObject> guard(receiver);
    DispatchQueue::global().async([shell, snapshot, guard, done = std::move(done)]() mutable {
        const auto outcome = snapshot.runtimeType == RuntimeType::Ruby ? shell->activateRubyRuntime(snapshot)
                                                                       : shell->activateNodeRuntime(snapshot);
        if (QObject* target = guard.data())
            deliver(target, std::move(done),
                    outcome ? Result<void, QString>()
                            : Result<void, QString>::failure(outcome.error().message));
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
    environment.setInstallationStatus(InstallationStatus::Pending);
    environment.setInstallationError(std::nullopt);
    (void)context.save();
    installer.startInstallation(environment, context);
}

} // namespace velmora
