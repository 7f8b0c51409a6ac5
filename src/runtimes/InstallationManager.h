#pragma once

#include "models/ModelContext.h"
#include "runtimes/InstallationQueue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

namespace velmora::runtimes {

// Follows installations; implemented by QObjects registered with addObserver().
class InstallationObserver {
public:
    virtual ~InstallationObserver() = default;
    virtual void installationDidUpdateProgress(InstallationTask* task) = 0;
    virtual void installationDidComplete(InstallationTask* task) = 0;
    virtual void installationDidFail(InstallationTask* task, const QString& error) = 0;
};

// The one entry point that starts the installation of a runtime environment and the one place that
// records how it goes: the InstallationTask, the environment's status and the table of active tasks
// that the screens follow. Main thread only; the work itself runs on the queue's thread.
class InstallationManager : public QObject {
    Q_OBJECT
public:
    // Takes what the installation needs of the environment and the settings, on the main thread.
    using Snapshotter = std::function<EnvironmentSnapshot(const RuntimeEnvironment&)>;
    static constexpr int kDeleteFinishedTaskAfterMs = 2000;

    InstallationManager(InstallationQueue::Steps steps, Snapshotter snapshot, QObject* parent = nullptr);

    // Records the task, marks the environment installing, saves and queues it. A save error is
    // returned and nothing is queued.
    Result<void, StoreError> startInstallation(RuntimeEnvironment& environment, ModelContext& context);

    void updateProgress(const QUuid& environmentId, InstallationPhase phase, const QString& message,
                        double progress);
    void completeInstallation(const QUuid& environmentId);
    void failInstallation(const QUuid& environmentId, const QString& error);
    // Cancels the environment's installation, waiting or running: it then fails with
    // "Installation cancelled" (the record says so; a later start tries again).
    void cancelInstallation(const QUuid& environmentId) { m_queue.cancel(environmentId); }

    // A task that a quit left unfinished is failed with "Installation interrupted", and so is its
    // environment when it still says installing. Call once at start, before any installation.
    static int recoverInterruptedTasks(ModelContext& context);

    InstallationTask* activeTask(const QUuid& environmentId) const {
        return m_activeTasks.value(environmentId).data();
    }
    QList<QUuid> activeEnvironmentIds() const { return m_activeTasks.keys(); }
    InstallationQueue& queue() { return m_queue; }

    void addObserver(const QUuid& environmentId,
                     QObject* observer); // the QObject implements InstallationObserver
    void removeObserver(const QUuid& environmentId, QObject* observer);

signals:
    void activeTasksChanged();
    void taskChanged(QUuid environmentId);
    void queueIdle();

private:
    void forget(const QUuid& environmentId);
    void notify(const QUuid& environmentId, const std::function<void(InstallationObserver*)>& call);

    InstallationQueue m_queue;
    Snapshotter m_snapshot;
    QHash<QUuid, QPointer<InstallationTask>> m_activeTasks; // a deleted environment takes its task along
    QHash<QUuid, QPointer<ModelContext>> m_contexts;
    QHash<QUuid, QList<QPointer<QObject>>> m_observers;
};

} // namespace velmora::runtimes
