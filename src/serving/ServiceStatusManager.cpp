#include "serving/ServiceStatusManager.h"

#include "platform/CommandExecutor.h"
#include "serving/CaddyManager.h"
#include "serving/DNSMasqManager.h"
#include "serving/DnsmasqConfig.h"
#include "serving/SmtpCaptureService.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace velmora::serving {

namespace {
using Type = ServiceAction::ActionType;

ServiceAction action(const char* id, const char* title, Type type, bool enabled) {
    return {QString::fromLatin1(id), QString::fromLatin1(title), type, enabled};
}
} // namespace

ServiceState stateWhile(ServiceAction::ActionType type) {
    switch (type) {
    case Type::Start:
    case Type::Restart:
        return ServiceState::Starting;
    case Type::Stop:
        return ServiceState::Stopping;
    default:
        return ServiceState::Unknown;
    }
}

ServiceStatusManager::ServiceStatusManager(Services services, ServingPaths paths, ServingSettings settings,
                                           QObject* parent)
    : QObject(parent)
    , m_deps(std::move(services))
    , m_paths(std::move(paths))
    , m_settings(std::move(settings))
    , m_lastUpdated(QDateTime::currentDateTime()) {
    m_timer.setInterval(std::chrono::seconds(5));
    connect(&m_timer, &QTimer::timeout, this, &ServiceStatusManager::refreshServices);
    m_timer.start();
    refreshServices();
    connect(&m_deps.caddy, &CaddyManager::isRunningChanged, this, &ServiceStatusManager::refreshServices);
}

ServiceStatus ServiceStatusManager::caddyStatus() const {
    const CaddyStatus caddy = m_deps.caddy.getStatus();
    ServiceStatus s{QStringLiteral("caddy"),
                    QStringLiteral("Caddy Server"),
                    ServiceType::WebServer,
                    caddy.isRunning ? ServiceState::Running : ServiceState::Stopped,
                    m_paths.httpPort,
                    caddy.processId ? std::optional<qint32>(static_cast<qint32>(*caddy.processId))
                                    : std::nullopt,
                    {{QStringLiteral("Active Sites"), QString::number(caddy.activeSites)},
                     {QStringLiteral("Total Sites"), QString::number(caddy.totalSites)},
                     {QStringLiteral("Config Path"), caddy.configPath},
                     {QStringLiteral("Data Path"), caddy.dataPath},
                     {QStringLiteral("Admin API"),
                      m_deps.caddy.adminAddress().endsWith(QStringLiteral(":0"))
                          ? QStringLiteral("A free loopback port, chosen when Caddy starts")
                          : QStringLiteral("http://") + m_deps.caddy.adminAddress()}},
                    {}};
    if (!caddy.isRunning)
        s.actions.append(action("start", "Start", Type::Start, true));
    else
        s.actions +=
            {action("stop", "Stop", Type::Stop, true), action("reload", "Reload", Type::Reload, true)};
    s.actions.append(action("view_config", "View Config", Type::ViewConfig, true));
    return s;
}

ServiceStatus ServiceStatusManager::dnsmasqStatus() const {
    const bool running = m_dnsmasqRunning;
    const bool installed = QFileInfo(DNSMasqManager::programPath(m_paths)).isExecutable();
    const bool resolver = QFileInfo::exists(m_paths.system.resolverFile);
    ServiceStatus s{QStringLiteral("dnsmasq"),
                    QStringLiteral("DNSMasq"),
                    ServiceType::Dns,
                    running ? ServiceState::Running : ServiceState::Stopped,
                    m_paths.dnsPort,
                    m_dnsmasqPid,
                    {{QStringLiteral("Installed"), installed ? QStringLiteral("Yes") : QStringLiteral("No")},
                     {QStringLiteral("Config"), QStringLiteral("~/.velmora/etc/dnsmasq.conf")},
                     {QStringLiteral("Resolver"),
                      resolver ? QStringLiteral("Configured") : QStringLiteral("Not Configured")},
                     {QStringLiteral("Domain"), QStringLiteral("*.test → 127.0.0.1")}},
                    {}};
    s.actions = {action("start", "Start", Type::Start, installed && !running),
                 action("stop", "Stop", Type::Stop, running),
                 action("install", "Install", Type::Install, !installed),
                 action("configure_resolver", "Configure Resolver", Type::Configure, installed)};
    return s;
}

ServiceStatus ServiceStatusManager::smtpStatus() const {
    const bool running = m_deps.smtp.isRunning();
    const int port = m_deps.smtp.port();
    ServiceStatus s{QStringLiteral("smtp_capture"),
                    QStringLiteral("Maildock Server"),
                    ServiceType::Email,
                    running ? ServiceState::Running : ServiceState::Stopped,
                    port,
                    std::nullopt,
                    {{QStringLiteral("Host"), QStringLiteral("localhost")},
                     {QStringLiteral("Port"), QString::number(port)},
                     {QStringLiteral("Type"), QStringLiteral("Development SMTP")},
                     {QStringLiteral("Protocol"), QStringLiteral("Maildock Enhanced")}},
                    {}};
    s.actions = {action("start", "Start", Type::Start, !running), action("stop", "Stop", Type::Stop, running),
                 action("test", "Test", Type::Test, running)};
    return s;
}

ServiceStatus ServiceStatusManager::hostsStatus() const {
    const QString path = m_paths.system.hostsFile;
    int managed = 0;
    if (QFile file(path); file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            managed += line.contains(".test") ? 1 : 0;
    const QDateTime modified = QFileInfo(path).lastModified();
    return {QStringLiteral("hosts_file"),
            QStringLiteral("Hosts File Manager"),
            ServiceType::System,
            ServiceState::Running,
            std::nullopt,
            std::nullopt,
            {{QStringLiteral("Path"), path},
             {QStringLiteral("Managed Domains"), QString::number(managed)},
             {QStringLiteral("Last Modified"), modified.isValid()
                                                   ? QLocale().toString(modified, QLocale::ShortFormat)
                                                   : QStringLiteral("Unknown")}},
            {action("view", "View Hosts", Type::View, true), action("backup", "Backup", Type::Backup, true)}};
}

void ServiceStatusManager::publish(QList<ServiceStatus> services) {
    m_services = std::move(services);
    m_lastUpdated = QDateTime::currentDateTime();
    emit servicesChanged();
    emit lastUpdatedChanged();
}

void ServiceStatusManager::refreshServices() {
    publish({caddyStatus(), dnsmasqStatus(), smtpStatus(), hostsStatus()});
    probeDnsmasq();
}

void ServiceStatusManager::probeDnsmasq() {
    const quint64 generation = ++m_probeGeneration;
    ExecutionConfig config;
    config.timeout = 2.0;
    config.logOutput = false;
    m_deps.executor.executeAsync(
        {QStringLiteral("pgrep"), QStringLiteral("-f"), dnsmasq::processPattern(m_paths.dnsPort)}, config,
        this, [this, generation](const CommandExecutor::Outcome& outcome) {
            if (generation != m_probeGeneration)
                return;
            const QString output = outcome ? outcome.value().standardOutput.trimmed() : QString();
            const bool running = !output.isEmpty();
            bool ok = false;
            const qint32 pid = output.split(u'\n').first().trimmed().toInt(&ok);
            const std::optional<qint32> processId = ok ? std::optional<qint32>(pid) : std::nullopt;
            if (running == m_dnsmasqRunning && processId == m_dnsmasqPid)
                return;
            m_dnsmasqRunning = running;
            m_dnsmasqPid = processId;
            for (ServiceStatus& s : m_services)
                if (s.id == QStringLiteral("dnsmasq"))
                    s = dnsmasqStatus();
            publish(m_services);
        });
}

void ServiceStatusManager::updateServiceStatus(const QString& id, ServiceState state) {
    for (ServiceStatus& s : m_services)
        if (s.id == id) {
            s.status = state;
            m_lastUpdated = QDateTime::currentDateTime();
            emit servicesChanged();
            emit lastUpdatedChanged();
            return;
        }
}

} // namespace velmora::serving
