/*
 * Measures four local services (Caddy, dnsmasq, the SMTP capture server and the hosts file) and
 * keeps them as a list of records for a control board. Each refresh builds the whole list anew,
 * publishes it, then looks for the dnsmasq process and publishes a second time if that changed.
 * The dnsmasq record is therefore built from cached members that the probe updates, while the
 * Caddy and SMTP records ask their owners directly. A count of .test lines is cached against the
 * hosts file's time and size, because a refresh comes every five seconds.
 */
#include "serving/ServiceStatusManager.h"

#include "platform/CommandExecutor.h"
#include "serving/CaddyLaunch.h"
#include "serving/CaddyManager.h"
#include "serving/DNSMasqManager.h"
#include "serving/DnsmasqConfig.h"
#include "serving/SmtpCaptureService.h"

#include <QByteArrayMatcher>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstring>
#include <vector>

namespace velmora::serving {

namespace {
using Type = ServiceAction::ActionType;

// Both texts are read as Latin-1, so keep them to that set: a UTF-8 "→" would turn into three
// wrong characters.
ServiceAction action(const char* id, const char* title, Type type, bool enabled) {
    return {QString::fromLatin1(id), QString::fromLatin1(title), type, enabled};
}
} // namespace

int countManagedHostLines(const QString& hostsFile) {
    // A blocking list can make the hosts file hundreds of thousands of lines long, and the board
    // measures every five seconds on the main thread: the file is read in pieces into one buffer
    // and searched for the name alone, once per line that has it, with nothing made per line.
    QFile file(hostsFile);
    // An unreadable or absent file gives the same 0 as a file without a match.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    static const QByteArrayMatcher name(QByteArrayLiteral(".test"));
    constexpr qsizetype kOverlap = 4; // a name can begin in one read and end in the next
    // The extra bytes leave room for a full 64 KiB read even behind four kept ones.
    std::vector<char> buffer(kOverlap + 64 * 1024);
    int lines = 0;
    qsizetype kept = 0;    // the end of the last read's unfinished line, when that is not counted
    bool inCounted = false; // the last read ended inside a line already counted
    // New bytes land right behind the kept ones. The read gives 0 at the end and -1 on an error;
    // both end the loop with the count so far.
    for (qint64 n; (n = file.read(buffer.data() + kept, qint64(buffer.size()) - kept)) > 0;) {
        const char* text = buffer.data();
        const qsizetype length = kept + qsizetype(n);
        kept = 0;
        qsizetype from = 0;
        // The rest of a counted line must be skipped first, or a second name in it would count the
        // line again.
        if (inCounted) {
            const void* end = std::memchr(text, '\n', size_t(length));
            // The whole read lies inside the counted line. `kept` is already 0, so the next read
            // fills the buffer from its start.
            if (!end)
                continue;
            from = static_cast<const char*>(end) - text + 1;
            inCounted = false;
        }
        // `at` is a position in the whole buffer, not relative to `from`, and becomes -1 when no
        // further name is found.
        for (qsizetype at = name.indexIn(text, length, from); at >= 0;) {
            ++lines;
            const void* end = std::memchr(text + at, '\n', size_t(length - at));
            if (!end) {
                inCounted = true;
                break;
            }
            at = name.indexIn(text, length, static_cast<const char*>(end) - text + 1);
        }
        // Carries over up to four bytes of the unfinished line. If a read ends in "shop.te",
        // "p.te" moves to the front, and a next read of "st" completes "p.test". Four bytes cannot
        // hold the five of ".test", so nothing already searched is found twice.
        if (!inCounted) {
            while (kept < kOverlap && kept < length && text[length - kept - 1] != '\n')
                ++kept;
            // memmove, because source and target overlap after a short read: with length 6 and
            // kept 4, bytes 2 to 5 move to 0 to 3.
            std::memmove(buffer.data(), text + length - kept, size_t(kept));
        }
    }
    return lines;
}

// A restart shows as Starting for its whole run. Actions that neither start nor stop a service,
// such as Reload or Backup, give Unknown.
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
    // Fills the list before the constructor returns. No outside listener can be connected yet, so
    // a view has to read services() once itself and not wait for the first signal.
    refreshServices();
    connect(&m_deps.caddy, &CaddyManager::isRunningChanged, this, &ServiceStatusManager::refreshServices);
}

ServiceStatus ServiceStatusManager::caddyStatus() const {
    const CaddyStatus caddy = m_deps.caddy.getStatus();
    // The details are a QMap and iterate by key, whatever order they are written in here: Active
    // Sites, Admin Socket, Config Path, Data Path, Total Sites.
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
                     {QStringLiteral("Admin Socket"), m_deps.caddy.adminSocket()}},
                    {}};
    // Caddy's list holds just the actions that fit its state, whereas dnsmasq and SMTP list theirs
    // in both states and disable what does not apply.
    if (!caddy.isRunning)
        s.actions.append(action("start", "Start", Type::Start, true));
    else
        s.actions +=
            {action("stop", "Stop", Type::Stop, true), action("reload", "Reload", Type::Reload, true)};
    s.actions.append(action("view_config", "View Config", Type::ViewConfig, true));
    return s;
}

namespace {

// What was done about the .test resolver: a drop-in that systemd-resolved was not made to read is
// not yet in use.
QString resolverText(bool dropInExists, std::optional<bool> reloaded) {
    if (!dropInExists)
        return QStringLiteral("Not Configured");
    // An empty optional does not equal false, so a drop-in that was there before this session's
    // first Configure Resolver reads as Configured.
    if (reloaded == false)
        return QStringLiteral("Drop-in written; systemd-resolved not reloaded");
    return QStringLiteral("Configured");
}

} // namespace

// Reads the running state and process id from the members that probeDnsmasq sets, so it is as
// recent as the last probe. Until the first one it says Stopped.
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
                     {QStringLiteral("Resolver"), resolverText(resolver, m_resolverReloaded)},
                     {QStringLiteral("Domain"), QStringLiteral("*.test → 127.0.0.1")}},
                    {}};
    // Stop depends on the process alone, so a running dnsmasq can still be stopped after its
    // program file was removed.
    s.actions = {action("start", "Start", Type::Start, installed && !running),
                 action("stop", "Stop", Type::Stop, running),
                 action("install", "Install", Type::Install, !installed),
                 action("configure_resolver", "Configure Resolver", Type::Configure, installed)};
    return s;
}

ServiceStatus ServiceStatusManager::smtpStatus() const {
    const bool running = m_deps.smtp.isRunning();
    // Read once, so that the port field and the Port detail agree.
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
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    // -1 marks an absent file, which keeps it apart from an empty one of size 0.
    const qint64 size = info.exists() ? info.size() : -1;
    // Counts again when there is no count yet or when time or size differ. The cache is mutable
    // because this method is const.
    if (!m_hostsCount || m_hostsCount->modified != modified || m_hostsCount->size != size)
        m_hostsCount = HostsCount{modified, size, countManagedHostLines(path)};
    const int managed = m_hostsCount->lines;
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

// Takes the list by value, so probeDnsmasq can pass m_services itself. Both members are set before
// the first signal, and a listener sees the new list together with its time.
void ServiceStatusManager::publish(QList<ServiceStatus> services) {
    m_services = std::move(services);
    m_lastUpdated = QDateTime::currentDateTime();
    emit servicesChanged();
    emit lastUpdatedChanged();
}

// Publishes before probing, so the board may show the previous dnsmasq state for a moment.
// Listeners get servicesChanged twice when the probe finds a difference.
void ServiceStatusManager::refreshServices() {
    publish({caddyStatus(), dnsmasqStatus(), smtpStatus(), hostsStatus()});
    probeDnsmasq();
}

// Velmora's dnsmasq is the one it started (its process, or the one its pid file under
// ~/.velmora names), running as this user with Velmora's configuration file; a dnsmasq of another
// account or program on the same port is not.
void ServiceStatusManager::probeDnsmasq() {
    std::optional<qint64> pid = m_deps.dnsmasq.processId();
    if (!pid)
        pid = launch::rememberedProcess(m_paths.dnsmasqPidFile, m_deps.dnsmasq.configArgument());
    const bool running = pid.has_value();
    const std::optional<qint32> processId = pid ? std::optional<qint32>(qint32(*pid)) : std::nullopt;
    // Compares the process id too: a dnsmasq restarted from 4100 to 4200 is running both times,
    // yet its record must change.
    if (running == m_dnsmasqRunning && processId == m_dnsmasqPid)
        return;
    // Both members must be set before the loop, since dnsmasqStatus() reads them.
    m_dnsmasqRunning = running;
    m_dnsmasqPid = processId;
    for (ServiceStatus& s : m_services)
        if (s.id == QStringLiteral("dnsmasq"))
            s = dnsmasqStatus();
    publish(m_services);
}

// Changes one record in place without measuring. The mark lasts until the next refresh, which
// builds the records anew; an unknown id changes nothing and sends no signal.
void ServiceStatusManager::updateServiceStatus(const QString& id, ServiceState state) {
    for (ServiceStatus& s : m_services)
        if (s.id == id) {
            s.status = state;
            m_lastUpdated = QDateTime::currentDateTime();
            emit servicesChanged();
            emit lastUpdatedChanged();
            // Leaves at once, because a listener may have replaced m_services and the loop's
            // iterators would no longer be valid.
            return;
        }
}

} // namespace velmora::serving
