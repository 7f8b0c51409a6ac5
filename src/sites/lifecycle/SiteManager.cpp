/*
 * Runs a site's life by chaining asynchronous calls to the Caddy manager, the site runner, the
 * hosts file manager and the certificate generator. A start passes through startThrough: domain
 * check, ensureCaddyRunning, registration with Caddy, the processes, then reloadAfterStart. Stops
 * and restarts go to the runner and then recompute the active list. Sites are held as QPointers
 * because one can be deleted between a call and its callback. m_activeSites is a cached selection
 * of m_sites, so refreshActiveSites has to follow a change of status before anything relies on it.
 */
#include "sites/lifecycle/SiteManager.h"

#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "models/SiteRunner.h"
#include "platform/TaskOwner.h"
#include "platform/SystemLog.h"
#include "serving/CaddyManager.h"
#include "serving/HostsFileManager.h"
#include "serving/SSLCertificateGenerator.h"
#include "platform/MainThread.h"

namespace velmora::sites {

namespace {

using RunOutcome = Result<void, QString>;
void siteLog(const QString& line) {
    SystemLog::log(line);
}
// Callers may pass an empty completion, and calling an empty std::function throws, so outcomes are
// delivered through this test.
void answer(const SiteManager::Completion& completion, const RunOutcome& outcome) {
    if (completion)
        completion(outcome);
}
QString url(const ProjectSite& site) {
    return QStringLiteral("http://") + site.domain();
}

} // namespace

SiteManager::SiteManager(serving::CaddyManager& caddy, SiteRunner& runner, serving::HostsFileManager& hosts,
                         serving::SSLCertificateGenerator& certificates, QObject* parent)
    : QObject(parent)
    , m_caddy(caddy)
    , m_runner(runner)
    , m_hosts(hosts)
    , m_certificates(certificates)
    , m_queue(std::make_unique<TaskOwner>(QStringLiteral("com.velmora.site-manager"))) {
    connect(&m_runner, &SiteRunner::siteProcessExited, this, &SiteManager::siteProcessExited);
}

// The active list is recomputed before siteFailed goes out, so a directly connected slot reads the
// new list. Unlike stopSite, this path leaves Caddy running even when no active site remains.
void SiteManager::siteProcessExited(ProjectSite* site, const QString& message) {
    siteLog(QStringLiteral("Site ") + site->name() + QStringLiteral(" stopped unexpectedly: ") + message);
    refreshActiveSites();
    // Caddy stops routing to the site, as after a stop.
    if (m_caddy.isRunning())
        m_caddy.reloadConfiguration([](const serving::CaddyOutcome&) {});
    emit siteFailed(site, message);
}

// Defined here because the header only forward-declares TaskOwner, and the unique_ptr needs the
// complete type to delete it.
SiteManager::~SiteManager() = default;

// An entry turns null when its site is deleted and stays in the list until the next refresh, so
// null entries are left out here.
QList<ProjectSite*> SiteManager::activeSites() const {
    QList<ProjectSite*> active;
    for (const auto& site : m_activeSites)
        if (site)
            active << site.data();
    return active;
}

void SiteManager::addSite(ProjectSite* site) {
    for (const auto& known : m_sites)
        if (known == site)
            return;
    m_sites << site;
    emit sitesChanged();
}

// Replaces the list as given, without the duplicate check of addSite. sitesChanged is emitted
// before the active list is recomputed, so a directly connected slot still reads the former active
// sites.
void SiteManager::setSites(const QList<ProjectSite*>& sites) {
    m_sites.clear();
    for (ProjectSite* site : sites)
        m_sites << site;
    emit sitesChanged();
    refreshActiveSites();
}

// With Caddy running, the completion is called before this method returns; otherwise it waits in
// m_caddyWaiters for the start's callback. Callers must cope with both orders.
void SiteManager::ensureCaddyRunning(Completion completion) {
    if (m_caddy.isRunning()) {
        siteLog(QStringLiteral("Caddy is already running"));
        answer(completion, {});
        return;
    }
    siteLog(QStringLiteral("Caddy is not running, starting Caddy server..."));
    // Starts asked for while one is under way (auto-start of several sites) share its outcome.
    m_caddyWaiters.push_back(std::move(completion));
    // The size of the list marks a start under way, which is why empty completions are queued too.
    // With three sites asking while Caddy starts, the size goes 1, 2, 3: the first call starts
    // Caddy, the other two return here and are answered by the first one's callback.
    if (m_caddyWaiters.size() > 1)
        return;
    m_caddy.startCaddyIfNeeded([this](const serving::CaddyOutcome& started) {
        RunOutcome outcome;
        if (!started) {
            siteLog(QStringLiteral("Failed to start Caddy server: ") + started.error().message());
            outcome = RunOutcome::failure(started.error().message());
        } else {
            siteLog(QStringLiteral("Successfully started Caddy server"));
            m_caddy.addSiteDomainsToHostsFile();
            siteLog(QStringLiteral("Updated hosts file for all sites"));
        }
        // The list is emptied before the waiters are called. A waiter that asks for Caddy again
        // after a failure then finds an empty list and begins a new start, and its push_back
        // cannot disturb the loop.
        const auto waiters = std::exchange(m_caddyWaiters, {});
        for (const Completion& waiter : waiters)
            answer(waiter, outcome);
    });
}

void SiteManager::startSite(ProjectSite* site, Completion completion) {
    siteLog(QStringLiteral("Starting site: ") + site->name());
    startThrough(
        site, [this](ProjectSite& s, Completion done) { m_runner.start(s, std::move(done)); }, QString(),
        QStringLiteral("Failed to start site processes for ") + site->name() + QStringLiteral(": "),
        std::move(completion));
}

// The process is captured by value, because the start may run only after Caddy is up, when the
// caller's reference may no longer be valid.
void SiteManager::startSite(ProjectSite* site, const ProjectProcess& process, Completion completion) {
    siteLog(QStringLiteral("Starting site: ") + site->name() + QStringLiteral(" with Node.js process: ") +
        process.name);
    startThrough(
        site,
        [this, process](ProjectSite& s, Completion done) { m_runner.start(s, process, std::move(done)); },
        QStringLiteral(" with process: ") + process.name,
        QStringLiteral("Failed to start site processes for ") + site->name() +
            QStringLiteral(" with process ") + process.name + QStringLiteral(": "),
        std::move(completion));
}

// Shared path of both startSite overloads; `start` is the step that differs. Each early exit
// answers the completion itself, and a successful start hands it on to reloadAfterStart. An empty
// okSuffix also selects the log line for a start without a chosen process.
void SiteManager::startThrough(ProjectSite* site, Start start, const QString& okSuffix,
                               const QString& failPrefix, Completion completion) {
    // Caddy leaves out a domain it cannot serve: such a start would succeed with nothing to open.
    if (const QString problem = serving::domainProblem(site->domain()); !problem.isEmpty()) {
        const QString reason = QStringLiteral("The domain “") + site->domain() +
                               QStringLiteral("” cannot be served: ") + problem;
        siteLog(failPrefix + reason);
        return answer(completion, RunOutcome::failure(reason));
    }
    QPointer<ProjectSite> guard(site);
    // The callback can run after this method has returned, so [=] copies the guard, the start
    // step, the strings and the completion, including those passed in by reference.
    ensureCaddyRunning([=, this](const RunOutcome& caddy) {
        if (!caddy) {
            siteLog(QStringLiteral("Failed to start Caddy server: ") + caddy.error());
            answer(completion, caddy);
            return;
        }
        if (!guard)
            return answer(completion, RunOutcome::failure(QStringLiteral("The site was removed")));
        siteLog(okSuffix.isEmpty()
                ? QStringLiteral("Caddy is running, proceeding to start site processes")
                : QStringLiteral(
                      "Caddy is running, proceeding to start site processes with Node.js process"));
        // A failed registration is only logged: the start of the processes below does not depend
        // on its result.
        m_caddy.addSite(guard.data(), [](const serving::CaddyOutcome& added) {
            if (!added)
                siteLog(QStringLiteral("Warning: Failed to add site to Caddy configuration: ") +
                    added.error().message());
        });
        start(*guard, [=, this](const RunOutcome& started) {
            if (!started) {
                siteLog(failPrefix + started.error());
                return answer(completion, started);
            }
            // The new site has to be in the active list from here on, since stopSite decides from
            // that list whether Caddy can be stopped.
            refreshActiveSites();
            // A site added while Caddy already ran (imported, discovered) gets its hosts line here.
            m_caddy.addSiteDomainsToHostsFile();
            // The line is built before the reload, while the site can still be read. If the site
            // was deleted while its processes started, its name and address are left empty and the
            // start still counts as a success.
            const QString line = QStringLiteral("Successfully started site: ") +
                                 (guard ? guard->name() : QString()) + okSuffix + QStringLiteral(" at ") +
                                 (guard ? url(*guard) : QString());
            reloadAfterStart(line, completion);
        });
    });
}

// The completion receives success on each path here, because the processes are already running. A
// reload that fails or cannot be tried shows only in the log, in place of successLine.
void SiteManager::reloadAfterStart(const QString& successLine, Completion completion) {
    if (!m_caddy.isRunning()) {
        siteLog(QStringLiteral("Site started but failed to reload Caddy config: ") +
            serving::CaddyManagerError::of(serving::CaddyManagerError::Code::CaddyNotRunning).message());
        return answer(completion, {});
    }
    m_caddy.reloadConfiguration([successLine, completion](const serving::CaddyOutcome& reloaded) {
        if (!reloaded)
            siteLog(QStringLiteral("Site started but failed to reload Caddy config: ") +
                reloaded.error().message());
        else
            siteLog(successLine);
        answer(completion, {});
    });
}

// The `stopped` step serves as the runner's callback and is also called directly for a site that
// is not running. Such a site is answered with success, which lets removeSite go through here
// whatever the site's status.
void SiteManager::stopSite(ProjectSite* site, Completion completion) {
    auto stopped = [this, completion](const RunOutcome& outcome) {
        refreshActiveSites();
        // Needs the refresh above it. With two active sites, stopping the first leaves one and
        // Caddy stays up; stopping the second empties the list and Caddy is stopped too. Caddy's
        // own result is ignored, so the completion reports the runner's outcome.
        if (m_activeSites.isEmpty() && m_caddy.isRunning())
            m_caddy.stopCaddy([](const serving::CaddyOutcome&) {});
        answer(completion, outcome);
    };
    if (site->statusRawValue() != rawValue(SiteStatus::Running))
        return stopped({});
    m_runner.stop(*site, stopped); // the runner sets Stopping, then Stopped
}

// Goes straight to the runner: Caddy is neither started nor reloaded here, and only the active
// list is brought up to date.
void SiteManager::restartSite(ProjectSite* site, Completion completion) {
    m_runner.restart(*site, [this, completion](const RunOutcome& outcome) {
        refreshActiveSites();
        answer(completion, outcome);
    });
}

// The sites are chosen before any is started, so the log can give their number and the loop does
// not run over m_sites while starts have their effects.
void SiteManager::autoStartSites() {
    QList<QPointer<ProjectSite>> chosen;
    for (const auto& site : m_sites)
        if (site && site->autoStart() && site->statusRawValue() != rawValue(SiteStatus::Running))
            chosen << site;
    if (chosen.isEmpty())
        return;
    siteLog(QStringLiteral("Starting ") + QString::number(chosen.size()) + QStringLiteral(" auto-start sites"));
    for (const auto& site : chosen) {
        const QString name = site->name();
        // Only the name is captured, by value, so the callback can log it even if the site has
        // been deleted by then.
        startSite(site.data(), [name](const RunOutcome& outcome) {
            siteLog(outcome ? QString(QStringLiteral("Auto-started site: ") + name)
                        : QString(QStringLiteral("Failed to auto-start site ") + name + QStringLiteral(": ") +
                                  outcome.error()));
        });
    }
}

// Loops over a copy, since a stop can emit activeSitesChanged and a slot may change m_sites. Each
// stop checks the active list when it ends, so Caddy goes down with the last one.
void SiteManager::stopAllSites() {
    for (const auto& site : QList<QPointer<ProjectSite>>(m_sites))
        if (site && site->statusRawValue() == rawValue(SiteStatus::Running))
            stopSite(site.data(), {});
}

// Keeps the order of m_sites, and the comparison takes order into account: the same running sites
// in a new order count as a change.
void SiteManager::refreshActiveSites() {
    QList<QPointer<ProjectSite>> active;
    for (const auto& site : m_sites)
        if (site && site->statusRawValue() == rawValue(SiteStatus::Running))
            active << site;
    if (active == m_activeSites)
        return;
    // Stored before the signal, so a slot sees the new list, and a refresh called from a slot
    // finds nothing changed and returns without emitting again.
    m_activeSites = active;
    emit activeSitesChanged();
}

// Returns the new site at once; the results of the Caddy and hosts file steps reach only the log.
// The site is neither started nor put in m_sites here, so a caller who wants it listed calls
// addSite.
ProjectSite* SiteManager::createSite(const QString& name, const QString& projectPath,
                                     RuntimeEnvironment* environment, const std::optional<QString>& domain,
                                     bool autoStart, const std::optional<QString>& organizationId,
                                     QObject* owner) {
    auto* site = new ProjectSite(name, projectPath, domain, organizationId, owner);
    site->setAutoStart(autoStart);
    if (environment)
        site->addEnvironment(environment);
    // The callback may outlive the manager, hence the QPointer, and it works from a copy of the
    // domain so that it never needs the site. The hosts file is changed only after Caddy has
    // accepted the site.
    QPointer<SiteManager> self(this);
    const QString siteDomain = site->domain();
    m_caddy.addSite(site, [self, siteDomain](const serving::CaddyOutcome& added) {
        if (!added) {
            siteLog(QStringLiteral("Failed to add site to Caddy: ") + added.error().message());
            return;
        }
        if (!self)
            return;
        self->m_hosts.execute(
            [siteDomain](serving::HostsFileManager& h) { return h.addDomain(siteDomain); }, self,
            [siteDomain](const serving::HostsResult<bool>& r) {
                siteLog(r ? QString(QStringLiteral("Added ") + siteDomain + QStringLiteral(" to hosts file"))
                      : QString(QStringLiteral("Failed to add domain to hosts file: ") +
                                r.error().message()));
            });
    });
    return site;
}

// The domain is copied into the callback at the time of the call, so the certificate can still be
// removed by name when the site itself is gone.
void SiteManager::enableSSL(ProjectSite* site, Completion completion) {
    siteLog(QStringLiteral("🔐 Enabling SSL for site: ") + site->name() + QStringLiteral(" with domain: ") +
        site->domain());
    QPointer<ProjectSite> guard(site);
    m_certificates.generateCertificateAsync(
        site->domain(), site->httpPort(), this,
        [this, guard, completion, domain = site->domain()](const serving::SSLResult<serving::SSLCertificatePaths>& made) {
            if (!guard) {
                // The site went while its certificate was made: the certificate is not left trusted.
                if (made)
                    m_queue->async([domain, &certificates = m_certificates] {
                        (void)certificates.removeCertificate(domain);
                    });
                return answer(completion, RunOutcome::failure(QStringLiteral("The site was removed")));
            }
            if (!made) {
                siteLog(QStringLiteral("❌ Failed to enable SSL for ") + guard->name() + QStringLiteral(": ") +
                    made.error().message());
                return answer(completion, RunOutcome::failure(made.error().message()));
            }
            // Reached only with a certificate made, so a failed generation leaves the flag and
            // Caddy's setup as they were.
            guard->setHasSSL(true);
            m_caddy.enableSSL(guard.data());
            siteLog(QStringLiteral("✅ SSL enabled successfully for ") + guard->name());
            siteLog(QStringLiteral("📍 Certificate: ") + made.value().certPath);
            siteLog(QStringLiteral("🔑 Private Key: ") + made.value().keyPath);
            answer(completion, {});
        });
}

// Removes the certificate on the queue, then posts back to the manager to change the site. The
// result of the removal is discarded, so the posted step reports failure only when the site has
// been deleted meanwhile.
void SiteManager::disableSSL(ProjectSite* site, Completion completion) {
    siteLog(QStringLiteral("🔓 Disabling SSL for site: ") + site->name() + QStringLiteral(" with domain: ") +
        site->domain());
    QPointer<SiteManager> self(this);
    QPointer<ProjectSite> guard(site);
    // The job uses just the copied domain and the generator; the two QPointers are merely carried
    // along, to be tested in the posted step and not on the queue.
    m_queue->async([self, guard, completion, domain = site->domain(), &certificates = m_certificates] {
        (void)certificates.removeCertificate(domain);
        postTo(self, [guard, completion](SiteManager& m) {
            if (!guard)
                return answer(completion, RunOutcome::failure(QStringLiteral("The site was removed")));
            guard->setHasSSL(false);
            m.m_caddy.disableSSL(guard.data());
            siteLog(QStringLiteral("✅ SSL disabled successfully for ") + guard->name());
            answer(completion, {});
        });
    });
}

void SiteManager::cleanupHostsFile() {
    m_caddy.removeSiteDomainsFromHostsFile();
}

// Each step runs in the callback of the one before. The site leaves m_sites only after its hosts
// line is gone, so a failed stop or hosts change leaves it listed and the removal can be tried
// again.
void SiteManager::removeSite(ProjectSite* site,
                             std::function<Result<void, QString>(ProjectSite*)> deleteRecord,
                             Completion completion) {
    QPointer<ProjectSite> guard(site);
    stopSite(site, [this, guard, deleteRecord, completion](const RunOutcome& stopped) {
        if (!stopped || !guard)
            return answer(completion,
                          stopped ? RunOutcome::failure(QStringLiteral("The site was removed")) : stopped);
        const QString domain = guard->domain();
        m_hosts.execute([domain](serving::HostsFileManager& h) { return h.removeDomain(domain); }, this,
                        [this, guard, deleteRecord, completion](const serving::HostsResult<bool>& removed) {
                            if (!removed)
                                return answer(completion, RunOutcome::failure(removed.error().message()));
                            // A site deleted during the hosts file step is answered with success,
                            // and deleteRecord is not called, as no site is left to pass to it.
                            if (!guard)
                                return answer(completion, {});
                            m_sites.removeAll(guard);
                            emit sitesChanged();
                            refreshActiveSites();
                            // Caddy lets go of the site before deleteRecord runs, which comes last
                            // because it may destroy the object the other steps use.
                            m_caddy.removeSite(guard.data());
                            answer(completion, deleteRecord(guard.data()));
                        });
    });
}

// Counts from the sites' present statuses, not from m_activeSites, so it does not depend on a
// refresh. Deleted sites are skipped: three entries with one deleted give a totalSites of 2.
SiteManagerStatus SiteManager::status() const {
    SiteManagerStatus s;
    for (const auto& site : m_sites) {
        if (!site)
            continue;
        ++s.totalSites;
        s.runningSites += site->statusRawValue() == rawValue(SiteStatus::Running) ? 1 : 0;
        s.autoStartSites += site->autoStart() ? 1 : 0;
    }
    s.caddyRunning = m_caddy.isRunning();
    return s;
}

} // namespace velmora::sites
