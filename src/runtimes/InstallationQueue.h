#pragma once

#include "models/RuntimeEnums.h"
#include "platform/TaskOwner.h"
#include "runtimes/PostInstallSteps.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <optional>

namespace velmora::runtimes {

// Runs the installations handed to it one at a time, in order, on a thread of its own: the
// installer of the environment's runtime, then the post-installation steps. Progress and the
// outcome come back to the main thread as signals; only values cross threads.
class InstallationQueue : public QObject {
    Q_OBJECT
public:
    using Installer =
        std::function<Result<void, InstallError>(const QString& version, const ProgressCallback&)>;
    using PostInstall =
        std::function<Result<void, InstallError>(const EnvironmentSnapshot&, const ProgressCallback&)>;
    struct Steps {
        Installer installRuby;
        Installer installNode;
        PostInstall defaultGems;
        PostInstall defaultNodePackages;
        std::function<void()> cancelRunning; // ends the installer's download or tool (any thread)
    };
    static constexpr int kMaxConcurrentInstallations = 1;

    explicit InstallationQueue(Steps steps, QObject* parent = nullptr);
    ~InstallationQueue() override;

    void enqueue(const EnvironmentSnapshot& environment);
    bool isRunning() const { return m_current.has_value(); }
    std::optional<QUuid> currentInstallation() const { return m_current; }
    int pendingCount() const { return int(m_pending.size()); }
    // A waiting installation leaves the queue, a running one has its download or tool ended; either
    // then fails with "Installation cancelled". An unknown id does nothing.
    void cancel(const QUuid& environmentId);

    static InstallationPhase phase(const QString& message);

signals:
    // On the main thread; the installer's fractions are scaled into 0..0.8, the post-installation
    // steps report 0.85..1.0.
    void progressed(QUuid environmentId, InstallationPhase phase, QString message, double progress);
    void succeeded(QUuid environmentId);
    void failed(QUuid environmentId, QString errorDescription);
    void idle(); // nothing is running or pending any more

private:
    void processQueue();
    void finished(const QUuid& id, const std::optional<InstallError>& error);
    Result<void, InstallError> run(const EnvironmentSnapshot& environment);

    Steps m_steps;
    QList<EnvironmentSnapshot> m_pending;
    std::optional<QUuid> m_current;
    bool m_cancelRequested = false; // for m_current
    TaskOwner m_worker{QStringLiteral("installation-queue")};
};

} // namespace velmora::runtimes
