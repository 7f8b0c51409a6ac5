#pragma once

#include "models/ProjectSite.h"
#include "models/SiteProcessController.h"
#include "platform/JobTracker.h"
#include "platform/Result.h"
#include "platform/TaskOwner.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <chrono>
#include <functional>

namespace velmora {

// Moves sites through their run states (starting, running, stopping, stopped, error) with the
// process manager doing the work on a background queue. Only a snapshot of the site crosses to the
// queue; the outcome comes back to the main thread, where it is dropped when the site is gone, and
// a state change is dropped when a newer request for the same site has overtaken it. A completion
// runs on the main thread while its site still exists. A running site whose process ends without a
// stop asking for it moves to the error state, and `siteProcessExited` tells why.
class SiteRunner : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const Result<void, QString>&)>;

    // Gives the folder the runtimes are installed under, read afresh for every start.
    using InstallRoot = std::function<QString()>;

    explicit SiteRunner(SiteProcessController& controller,
                        std::chrono::milliseconds restartDelay = std::chrono::seconds(1),
                        InstallRoot installRoot = {}, QObject* parent = nullptr);
    // Waits, bounded, for the starts and stops under way; those not begun yet are dropped.
    ~SiteRunner() override;

    void start(ProjectSite& site, Completion completion);
    void start(ProjectSite& site, const ProjectProcess& process, Completion completion);
    void stop(ProjectSite& site, Completion completion);
    // Stops a running site, then starts it again after the restart delay.
    void restart(ProjectSite& site, Completion completion);

signals:
    // `message` gives the process's exit code and the last lines it wrote.
    void siteProcessExited(ProjectSite* site, const QString& message);

private:
    void processExited(const QUuid& siteId, const QString& message);
    using Work = std::function<Result<void, QString>(SiteProcessController&, const SiteSnapshot&)>;
    void startWith(ProjectSite& site, Work work, Completion completion);
    void run(ProjectSite& site, SiteStatus during, Work work, SiteStatus onSuccess, Completion completion);

    SiteProcessController& m_controller;
    std::chrono::milliseconds m_restartDelay;
    InstallRoot m_installRoot;
    QHash<QUuid, JobTracker> m_jobs; // the latest request per site
    QHash<QUuid, QPointer<ProjectSite>> m_started; // the sites this runner started
    TaskOwner m_queue; // last member: waited for first, while the rest is still there
};

} // namespace velmora
