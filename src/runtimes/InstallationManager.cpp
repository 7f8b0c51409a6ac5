/*
 * Turns the queue's signals into stored state and passes them on to the screens. An installation
 * enters through startInstallation, which fills the task and context tables under the
 * environment's id and hands a snapshot to the queue; progress then updates the task until success
 * or failure closes it and forget() clears the tables. The model objects are touched only here, on
 * the main thread, because the queue works on copied values. Recovery at start is separate: it
 * works on stored records alone and needs no manager object.
 */
#include "runtimes/InstallationManager.h"

#include <QTimer>

namespace velmora::runtimes {

namespace {
const QString kInterrupted = QStringLiteral("Installation interrupted");
}

// The queue's signals drive the three recording methods, while its idle signal is passed straight
// on as this class's own queueIdle.
InstallationManager::InstallationManager(InstallationQueue::Steps steps, Snapshotter snapshot,
                                         QObject* parent)
    : QObject(parent)
    , m_queue(std::move(steps))
    , m_snapshot(std::move(snapshot)) {
    connect(&m_queue, &InstallationQueue::progressed, this, &InstallationManager::updateProgress);
    connect(&m_queue, &InstallationQueue::succeeded, this, &InstallationManager::completeInstallation);
    connect(&m_queue, &InstallationQueue::failed, this, &InstallationManager::failInstallation);
    connect(&m_queue, &InstallationQueue::idle, this, &InstallationManager::queueIdle);
}

// The task enters the tables, the context and the environment before the queue hears of it, so the
// first progress signal already finds it. The snapshot is taken last, as the worker must not read
// the live environment.
Result<void, StoreError> InstallationManager::startInstallation(RuntimeEnvironment& environment,
                                                                ModelContext& context) {
    auto* task = new InstallationTask(environment.id(), InstallationPhase::Downloading);
    m_activeTasks.insert(environment.id(), task);
    m_contexts.insert(environment.id(), &context);
    task->setEnvironment(&environment);
    context.insert(task);
    environment.setInstallationStatus(InstallationStatus::Installing);
    environment.setInstallationStartedAt(QDateTime::currentDateTimeUtc());
    emit activeTasksChanged();
    if (auto saved = context.saveFlushingInBackground(); !saved.ok())
        return saved;
    m_queue.enqueue(m_snapshot(environment));
    return {};
}

void InstallationManager::updateProgress(const QUuid& environmentId, InstallationPhase phase,
                                         const QString& message, double progress) {
    InstallationTask* task = m_activeTasks.value(environmentId).data();
    // A null pointer means either that the id is not active or that its task was deleted; progress
    // is dropped in both cases, and the table entry stays until the outcome arrives.
    if (!task)
        return;
    task->setCurrentPhase(phase);
    task->setProgress(progress);
    task->setCurrentMessage(message);
    task->appendStep({QUuid::createUuid(), phase, message, progress, QDateTime::currentDateTimeUtc()});
    emit taskChanged(environmentId);
    notify(environmentId, [task](InstallationObserver* o) { o->installationDidUpdateProgress(task); });
}

void InstallationManager::completeInstallation(const QUuid& environmentId) {
    InstallationTask* task = m_activeTasks.value(environmentId).data();
    // An id without an entry was never started or has already ended, so a second outcome changes
    // nothing. An entry whose task is null still has to be cleared, which is why the key is tested
    // apart from the pointer.
    if (!m_activeTasks.contains(environmentId))
        return;
    if (!task) { // the environment, and with it the task, was deleted meanwhile
        forget(environmentId);
        return;
    }
    // Copied out of the table because forget() removes the entry, while the delayed deletion below
    // still needs the context.
    QPointer<ModelContext> context = m_contexts.value(environmentId);
    task->setCompletedAt(QDateTime::currentDateTimeUtc());
    task->setProgress(1.0);
    task->setCurrentMessage(QStringLiteral("Installation completed successfully"));
    if (RuntimeEnvironment* environment = context ? context->environment(environmentId) : nullptr) {
        environment->setInstallationStatus(InstallationStatus::Installed);
        environment->setInstallationCompletedAt(QDateTime::currentDateTimeUtc());
        (void)context->saveFlushingInBackground();
    }
    emit taskChanged(environmentId);
    // Must come before forget(), which drops the observer list; notify() copies that list into the
    // queued call, so the observers are still reached afterwards.
    notify(environmentId, [task](InstallationObserver* o) { o->installationDidComplete(task); });
    forget(environmentId);
    QPointer<InstallationTask> finished(task);
    // The finished task stays in the model for two seconds after it has left the active table.
    // Either object may be gone by then, hence the guarded pointers; if the manager itself is
    // destroyed first, the timer never fires and the task stays stored.
    QTimer::singleShot(kDeleteFinishedTaskAfterMs, this, [context, finished] {
        if (!context || !finished)
            return;
        context->remove(finished.data());
        (void)context->saveFlushingInBackground();
    });
}

// Ends like a completion, except that the task is kept in the context, so its error text remains
// available.
void InstallationManager::failInstallation(const QUuid& environmentId, const QString& error) {
    InstallationTask* task = m_activeTasks.value(environmentId).data();
    if (!m_activeTasks.contains(environmentId))
        return;
    if (!task) { // the environment, and with it the task, was deleted meanwhile
        forget(environmentId);
        return;
    }
    QPointer<ModelContext> context = m_contexts.value(environmentId);
    task->setErrorMessage(error);
    task->setCompletedAt(QDateTime::currentDateTimeUtc());
    if (RuntimeEnvironment* environment = context ? context->environment(environmentId) : nullptr) {
        // The error first: whoever reacts to the status reads the reason with it.
        environment->setInstallationError(error);
        environment->setInstallationStatus(InstallationStatus::Failed);
    }
    if (context)
        (void)context->saveFlushingInBackground();
    emit taskChanged(environmentId);
    notify(environmentId, [task, error](InstallationObserver* o) { o->installationDidFail(task, error); });
    forget(environmentId);
}

// Works in two passes: first the tasks with neither an end time nor an error, together with their
// environments, then the environments that still say installing without such a task. The first
// pass changes the status, so a task and its environment count once: one open task with its
// environment plus one installing environment without a task gives 2.
int InstallationManager::recoverInterruptedTasks(ModelContext& context) {
    int recovered = 0;
    for (InstallationTask* task : context.fetch<InstallationTask>()) {
        if (task->completedAt() || task->errorMessage())
            continue;
        task->setErrorMessage(kInterrupted);
        task->setCompletedAt(QDateTime::currentDateTimeUtc());
        if (RuntimeEnvironment* environment = context.environment(task->environmentId());
            environment && environment->installationStatus() == InstallationStatus::Installing) {
            environment->setInstallationStatus(InstallationStatus::Failed);
            environment->setInstallationError(kInterrupted);
        }
        ++recovered;
    }
    for (RuntimeEnvironment* environment : context.fetch<RuntimeEnvironment>())
        if (environment->installationStatus() == InstallationStatus::Installing) {
            environment->setInstallationStatus(InstallationStatus::Failed);
            environment->setInstallationError(kInterrupted);
            ++recovered;
        }
    if (recovered > 0)
        (void)context.save();
    return recovered;
}

// Observers go with the installation, so a later installation of the same environment needs them
// registered again.
void InstallationManager::forget(const QUuid& environmentId) {
    m_activeTasks.remove(environmentId);
    m_contexts.remove(environmentId);
    m_observers.remove(environmentId);
    emit activeTasksChanged();
}

void InstallationManager::addObserver(const QUuid& environmentId, QObject* observer) {
    // Objects that do not implement the interface are ignored. Duplicates are not filtered: an
    // object added twice is called twice, and removeObserver takes out both entries.
    if (dynamic_cast<InstallationObserver*>(observer))
        m_observers[environmentId].append(observer);
}

void InstallationManager::removeObserver(const QUuid& environmentId, QObject* observer) {
    m_observers[environmentId].removeAll(observer);
}

void InstallationManager::notify(const QUuid& environmentId,
                                 const std::function<void(InstallationObserver*)>& call) {
    const auto it = m_observers.constFind(environmentId);
    if (it == m_observers.cend())
        return;
    // Delivered later on the main thread, never inside the call that causes them.
    QMetaObject::invokeMethod(
        this,
        [boxes = *it, call] {
            // This is the list as it stood when notify() ran: an observer removed since then is
            // still called, while a destroyed one has become null, fails the cast and is skipped.
            for (const QPointer<QObject>& box : boxes)
                if (auto* observer = dynamic_cast<InstallationObserver*>(box.data()))
                    call(observer);
        },
        Qt::QueuedConnection);
}

} // namespace velmora::runtimes
