// The actions of the service board: each marks its service, runs through the service's owner and
// ends in a new measurement.
#include "serving/ServiceStatusManager.h"

#include "platform/SystemLog.h"
#include "serving/CaddyManager.h"
#include "serving/DNSMasqManager.h"
#include "serving/SmtpCaptureService.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace velmora::serving {

using Type = ServiceAction::ActionType;

// Shows the passing state at once, then hands the action to the service's owner. Each branch ends
// in finish, which measures again and calls done. An unknown id returns without calling done, so a
// caller must not count on it there.
void ServiceStatusManager::performAction(ServiceAction action, QString serviceId,
                                         std::function<void()> done) {
    const bool known =
        std::any_of(m_services.cbegin(), m_services.cend(), [&](const auto& s) { return s.id == serviceId; });
    if (!known)
        return;
    updateServiceStatus(serviceId, stateWhile(action.type));
    QPointer<ServiceStatusManager> self(this);
    // May run long after this call has returned, as some owners answer later. If the board is gone
    // by then, nothing happens and done is not called.
    const auto finish = [self, action, serviceId, done](const Result<void, QString>& outcome) {
        if (!self)
            return;
        if (outcome) {
            // A success is measured after a second, which gives the service time to come up or go
            // down; a failure is measured at once.
            QTimer::singleShot(1000, self, [self, done] {
                self->refreshServices();
                if (done)
                    done();
            });
            return;
        }
        SystemLog::log(QStringLiteral("Failed to perform action ") + action.id +
                       QStringLiteral(" for service ") + serviceId + QStringLiteral(": ") + outcome.error());
        emit self->actionFailed(serviceId, action.title, outcome.error());
        self->refreshServices();
        if (done)
            done();
    };
    if (serviceId == QStringLiteral("caddy")) {
        performCaddyAction(action.type, [finish](const CaddyOutcome& outcome) {
            finish(outcome ? Result<void, QString>()
                           : Result<void, QString>::failure(outcome.error().message()));
        });
    } else if (serviceId == QStringLiteral("dnsmasq")) {
        performDnsmasqAction(action, finish);
    } else if (serviceId == QStringLiteral("smtp_capture")) {
        // An empty Result is a success, so stopping, or an action this service does not have, ends
        // as one. Only start() can put an error here.
        Result<void, QString> outcome;
        if (action.type == Type::Start)
            outcome = m_deps.smtp.start();
        else if (action.type == Type::Stop)
            m_deps.smtp.stop();
        finish(outcome);
    } else if (serviceId == QStringLiteral("hosts_file")) {
        finish(performHostsAction(action.type));
    } else {
        // A listed service with no branch of its own just gets the new measurement.
        finish({});
    }
}

// Each path calls finish once or passes it on to the manager. Stopping a Caddy that is not running
// counts as done, while reloading one is an error, since there is no process to take the
// configuration.
void ServiceStatusManager::performCaddyAction(Type type, std::function<void(const CaddyOutcome&)> finish) {
    CaddyManager& caddy = m_deps.caddy;
    switch (type) {
    case Type::Start:
        return caddy.startCaddyIfNeeded(finish);
    case Type::Stop:
        return caddy.isRunning() ? caddy.stopCaddy(finish) : finish({});
    case Type::Reload:
        if (!caddy.isRunning())
            return finish(
                CaddyOutcome::failure(CaddyManagerError::of(CaddyManagerError::Code::CaddyNotRunning)));
        return caddy.reloadConfiguration(finish);
    case Type::ViewConfig:
        // The opener is optional; without it the action still ends as a success.
        if (m_deps.openFile)
            m_deps.openFile(caddy.getStatus().configPath);
        return finish({});
    default:
        return finish({});
    }
}

// Start reports when the manager answers and stop reports at once. Install and configure run in a
// separate manager, and finish is called without waiting for it, so their errors go to the log and
// not to actionFailed.
void ServiceStatusManager::performDnsmasqAction(const ServiceAction& action,
                                                std::function<void(const Result<void, QString>&)> finish) {
    if (action.type == Type::Start) {
        return m_deps.dnsmasq.start([finish](const Result<void, QString>& started) {
            if (!started)
                SystemLog::log(QStringLiteral("Failed to start dnsmasq: ") + started.error());
            finish(started);
        });
    }
    if (action.type == Type::Stop) {
        m_deps.dnsmasq.stop();
        return finish({});
    }
    if (action.type != Type::Install && action.type != Type::Configure)
        return finish({});
    // A manager of its own for each run; it goes when its work is done, whatever the outcome.
    auto* manager = new DNSMasqManager(m_paths, m_settings, m_deps.executor, m_deps.runner, this);
    const bool configuring = action.type == Type::Configure;
    const auto finished = [this, manager, configuring](const DNSMasqOutcome& outcome) {
        if (!outcome)
            SystemLog::log(outcome.error().message());
        // The flag is read before the manager is let go and stored before the refresh. This second
        // refresh is needed because the one from finish may come while the configuring is still
        // under way.
        if (configuring && outcome) {
            m_resolverReloaded = manager->resolverReloaded();
            refreshServices();
        }
        // Deferred because this runs from the manager's own callback, where deleting it directly
        // would pull it away beneath its caller.
        manager->deleteLater();
    };
    if (action.type == Type::Install)
        manager->install(finished);
    else
        manager->configureSystemResolver(finished);
    finish({});
}

// Works synchronously, so its result goes straight into finish. Actions other than view and backup
// succeed without doing anything.
Result<void, QString> ServiceStatusManager::performHostsAction(Type type) {
    const QString hosts = m_paths.system.hostsFile;
    if (type == Type::View) {
        if (m_deps.openFile)
            m_deps.openFile(hosts);
        return {};
    }
    if (type != Type::Backup)
        return {};
    QDir().mkpath(m_paths.backupDir);
    // The milliseconds keep two backups within one second apart, which matters because
    // QFile::copy() does not overwrite an existing file but fails.
    const QString copy = m_paths.backupDir + QStringLiteral("/hosts-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // Also catches a backup folder that could not be made, as the result of mkpath() is not looked
    // at.
    if (!QFile::copy(hosts, copy))
        return Result<void, QString>::failure(QStringLiteral("Could not back up ") + hosts +
                                              QStringLiteral(" to ") + copy);
    SystemLog::log(QStringLiteral("Backed up the hosts file to ") + copy);
    return {};
}

} // namespace velmora::serving
