#pragma once

#include "serving/CaddyManagerError.h"
#include "serving/ServiceStatus.h"
#include "serving/ServingPaths.h"
#include "serving/ServingSettings.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace velmora {
class CommandExecutor;
class PrivilegedRunner;
} // namespace velmora

namespace velmora::serving {

class CaddyManager;
class DnsmasqProcess;
class SmtpCaptureService;

// How many lines of the hosts file at the path name a .test domain (0 when it cannot be read).
int countManagedHostLines(const QString& hostsFile);

// The model behind the control center: one record per local service, measured every five seconds
// and whenever Caddy starts or stops, and the actions on them. Main thread only. dnsmasq counts as
// running only when it is Velmora's: the process it started, or the one its pid file names, of this
// user and with its configuration file (a few small reads under /proc, no outside program).
class ServiceStatusManager : public QObject {
    Q_OBJECT
public:
    struct Services {
        CaddyManager& caddy;
        SmtpCaptureService& smtp;
        DnsmasqProcess& dnsmasq;
        CommandExecutor& executor;
        PrivilegedRunner& runner;
        std::function<void(const QString&)> openFile; // the desktop's default application
    };

    ServiceStatusManager(Services services, ServingPaths paths, ServingSettings settings,
                         QObject* parent = nullptr);

    const QList<ServiceStatus>& services() const { return m_services; }
    QDateTime lastUpdated() const { return m_lastUpdated; }

    void refreshServices();
    void updateServiceStatus(const QString& id, ServiceState state);
    // Marks the service, runs the action through its owner and measures again: one second after
    // the work succeeded, at once after a failure (which is logged and told by actionFailed). `done`
    // is for tests. The action and id are copies: a caller's reference into services() is replaced
    // by the work.
    void performAction(ServiceAction action, QString serviceId,
                       std::function<void()> done = {});

    void setRefreshInterval(std::chrono::milliseconds interval) { m_timer.setInterval(interval); }

signals:
    void servicesChanged();
    void lastUpdatedChanged();
    // An action of performAction failed, with the reason, for the screen where it was pressed.
    void actionFailed(const QString& serviceId, const QString& actionTitle, const QString& reason);

private:
    ServiceStatus caddyStatus() const;
    ServiceStatus dnsmasqStatus() const;
    ServiceStatus smtpStatus() const;
    ServiceStatus hostsStatus() const;
    void publish(QList<ServiceStatus> services);
    void probeDnsmasq();
    void performCaddyAction(ServiceAction::ActionType type, std::function<void(const CaddyOutcome&)> finish);
    void performDnsmasqAction(const ServiceAction& action, std::function<void(const Result<void, QString>&)> finish);
    Result<void, QString> performHostsAction(ServiceAction::ActionType type);

    Services m_deps;
    ServingPaths m_paths;
    ServingSettings m_settings;
    QList<ServiceStatus> m_services;
    QDateTime m_lastUpdated;
    QTimer m_timer;
    bool m_dnsmasqRunning = false;
    std::optional<qint32> m_dnsmasqPid;
    // Whether the last Configure Resolver of this session also reloaded systemd-resolved.
    std::optional<bool> m_resolverReloaded;
    // The last count of the hosts file, with the file's time and size it was made from: the board
    // measures every five seconds, and the file seldom changes.
    struct HostsCount {
        QDateTime modified;
        qint64 size = -1;
        int lines = 0;
    };
    mutable std::optional<HostsCount> m_hostsCount;
};

} // namespace velmora::serving
