/*
 * Runs site starts and stops on a background queue and turns their outcomes into site states. The
 * start() overloads and stop() differ only in the work they hand to run(), which sets the interim
 * state, takes a ticket for the request and queues the work with a snapshot. The outcome is posted
 * back and changes the state only if its ticket is still current. An unexpected process exit
 * arrives through the controller's observer and cancels that ticket first.
 */
#include "models/SiteRunner.h"

#include "platform/MainThread.h"

#include <QPointer>
#include <QTimer>

namespace velmora {

SiteRunner::SiteRunner(SiteProcessController& controller, std::chrono::milliseconds restartDelay,
                       InstallRoot installRoot, QObject* parent)
    : QObject(parent)
    , m_controller(controller)
    , m_restartDelay(restartDelay)
    , m_installRoot(std::move(installRoot))
    , m_queue(QStringLiteral("com.velmora.siterunner"), TaskOwner::Kind::Concurrent) {
    // The observer can be called on any thread and may fire late, so it holds only a guarded
    // pointer and posts the work.
    QPointer<SiteRunner> self(this);
    m_controller.setExitObserver([self](const QUuid& siteId, const QString& message) {
        postTo(self, [siteId, message](SiteRunner& runner) { runner.processExited(siteId, message); });
    });
}

SiteRunner::~SiteRunner() {
    // Emptied before the members are destroyed, because the controller outlives this object and
    // promises no further calls from here on.
    m_controller.setExitObserver({});
}

void SiteRunner::processExited(const QUuid& siteId, const QString& message) {
    QPointer<ProjectSite> site = m_started.value(siteId);
    // A site stopping or stopped was asked to: it ends as Stopped through its stop.
    if (!site || (site->status() != SiteStatus::Running && site->status() != SiteStatus::Starting))
        return;
    // A start still under way no longer decides the state.
    m_jobs[siteId].cancel();
    // The state is set before the signal, so a listener that looks at the site already sees Error.
    site->setStatus(SiteStatus::Error);
    emit siteProcessExited(site.data(), message);
}

void SiteRunner::run(ProjectSite& site, SiteStatus during, Work work, SiteStatus onSuccess,
                     Completion completion) {
    site.setStatus(during);
    const JobTracker::Ticket job = m_jobs[site.id()].start();
    // The site stays on the main thread; the result finds it again through a guarded pointer that
    // never leaves this thread.
    QPointer<ProjectSite> guard(&site);
    auto deliver = [this, guard, job, onSuccess,
                    completion = std::move(completion)](const Result<void, QString>& outcome) {
        if (!guard)
            return;
        if (job.isCurrent()) {
            m_jobs.remove(guard->id()); // the latest request has ended: nothing of it is left to overtake
            guard->setStatus(outcome.ok() ? onSuccess : SiteStatus::Error);
        }
        // Runs even for an overtaken request: its caller still gets the outcome, only the state
        // change is dropped.
        completion(outcome);
    };
    // The capture takes the snapshot here, on the calling thread, before the queue sees anything
    // of the site.
    m_queue.async([this, snapshot = site.snapshot(m_installRoot ? m_installRoot() : QString()),
                   work = std::move(work), deliver = std::move(deliver)] {
        const Result<void, QString> outcome = work(m_controller, snapshot);
        // A site deleted meanwhile is caught by the guard in deliver().
        postToMain(QPointer<SiteRunner>(this), [deliver, outcome] { deliver(outcome); });
    });
}

void SiteRunner::startWith(ProjectSite& site, Work work, Completion completion) {
    if (site.status() == SiteStatus::Running || site.status() == SiteStatus::Starting) {
        completion({});
        return;
    }
    // Recorded before the work is queued, so that a process that dies during the start can already
    // be matched to its site.
    m_started.insert(site.id(), &site);
    run(site, SiteStatus::Starting, std::move(work), SiteStatus::Running, std::move(completion));
}

void SiteRunner::start(ProjectSite& site, Completion completion) {
    startWith(
        site, [](SiteProcessController& c, const SiteSnapshot& s) { return c.startSite(s); },
        std::move(completion));
}

void SiteRunner::start(ProjectSite& site, const ProjectProcess& process, Completion completion) {
    startWith(
        site, [process](SiteProcessController& c, const SiteSnapshot& s) { return c.startSite(s, process); },
        std::move(completion));
}

void SiteRunner::stop(ProjectSite& site, Completion completion) {
    if (!site.isRunning()) {
        completion({});
        return;
    }
    run(
        site, SiteStatus::Stopping,
        [](SiteProcessController& c, const SiteSnapshot& s) {
            // stopSite() reports no failure, so a stop that is not overtaken ends as Stopped.
            c.stopSite(s);
            return Result<void, QString>();
        },
        SiteStatus::Stopped, std::move(completion));
}

void SiteRunner::restart(ProjectSite& site, Completion completion) {
    QPointer<ProjectSite> guard(&site);
    auto startLater = [this, guard, completion] {
        // The runner is the timer's context, so the start is dropped if the runner goes first. If
        // the site goes during the delay, the completion is not called.
        QTimer::singleShot(m_restartDelay, this, [this, guard, completion] {
            if (guard)
                start(*guard, completion);
        });
    };
    // The stop's outcome is ignored: the start follows whether or not the stop succeeded.
    if (site.isRunning())
        stop(site, [startLater](const Result<void, QString>&) { startLater(); });
    else
        startLater();
}

} // namespace velmora
