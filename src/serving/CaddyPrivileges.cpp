// The right of Caddy to bind the HTTP and HTTPS ports below 1024: asked for once, with a reason,
// and given through the privileged runner to a copy of the system's Caddy that root makes in a
// folder of its own (/usr/local/lib/velmora), so that no file or folder this user can change
// decides what root changes.
#include "serving/CaddyManager.h"

#include "models/ProjectSite.h"
#include "platform/MainThread.h"
#include "platform/PrivilegedRunner.h"
#include "platform/SystemLog.h"
#include "serving/CaddyLaunch.h"
#include "serving/HostsFileManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora::serving {

namespace {
CaddyOutcome startFailed(const QString& detail) {
    return CaddyOutcome::failure(CaddyManagerError::of(CaddyManagerError::Code::CaddyStartFailed, detail));
}
} // namespace

QString CaddyManager::lowPortExplanation(const ServingPaths& paths) {
    return QStringLiteral(
               "Velmora serves your sites at http://name.test and https://name.test through its own Caddy web "
               "server, which must listen on ports %1 and %2. On Linux only a program given the right to do so "
               "may use ports below %3.\n\nVelmora will place a copy of the system's Caddy (%4) at %5, a "
               "file and folder owned by root, and give that copy this one right (cap_net_bind_service). Any "
               "account on this computer may then run that copy on ports below %3; removing the folder %6 "
               "takes the right back. Your system asks for an administrator password for it once; the right "
               "stays with that copy and is not asked for again.")
        .arg(paths.httpPort)
        .arg(paths.httpsPort)
        .arg(paths.lowPortLimit)
        .arg(paths.system.systemCaddy, paths.system.lowPortCaddy,
             QFileInfo(paths.system.lowPortCaddy).absolutePath());
}

bool CaddyManager::needsLowPortRight() const {
    const bool lowPorts = std::min(m_paths.httpPort, m_paths.httpsPort) < m_paths.lowPortLimit;
    return lowPorts && !m_paths.mayBindLowPorts && !launch::hasLowPortRight(m_binaryPath);
}

void CaddyManager::ensureLowPortRight(Completion completion) {
    // A copy that an earlier run (or another account's) was given is used as it is.
    if (const QString resolved = resolveCaddyBinary(m_paths); resolved == m_paths.system.lowPortCaddy)
        m_binaryPath = resolved;
    if (!needsLowPortRight())
        return launchProcess(std::move(completion));
    SystemLog::log(QStringLiteral("Caddy needs the right to bind ports %1 and %2; asking for it once")
                       .arg(m_paths.httpPort)
                       .arg(m_paths.httpsPort));
    // The sites' domains go into the hosts file with the same authorisation; the hosts-file sync
    // after the start then finds them there and asks nothing.
    QStringList domains;
    for (const QPointer<ProjectSite>& site : m_sites)
        if (site && isServableDomain(site->domain()))
            domains.append(site->domain());
    if (!m_prompt)
        return grantLowPorts(domains, std::move(completion));
    QPointer<CaddyManager> self(this);
    m_prompt(QStringLiteral("Allow Caddy to use ports %1 and %2?").arg(m_paths.httpPort).arg(m_paths.httpsPort),
             lowPortExplanation(m_paths), [self, domains, completion](bool allowed) {
                 if (!self)
                     return;
                 if (allowed)
                     return self->grantLowPorts(domains, completion);
                 if (completion)
                     completion(startFailed(QStringLiteral("Caddy was not allowed to use ports %1 and %2")
                                                .arg(self->m_paths.httpPort)
                                                .arg(self->m_paths.httpsPort)));
             });
}

void CaddyManager::grantLowPorts(const QStringList& domains, Completion completion) {
    QPointer<CaddyManager> self(this);
    m_work.async([this, self, domains, completion] {
        const QString target = m_paths.system.lowPortCaddy;
        Result<void, QString> done;
        {
            const PrivilegedStep grant = PrivilegedStep::grantLowPorts();
            auto granted = m_hosts.addDomains(domains, {grant});
            if (!granted && granted.error().code == HostsFileError::Code::ReadFailed) // no hosts file to add to
                granted = m_hosts.addDomains({}, {grant});
            if (!granted)
                done = Result<void, QString>::failure(
                    QStringLiteral("Caddy could not be given the right to use ports %1 and %2: %3")
                        .arg(m_paths.httpPort)
                        .arg(m_paths.httpsPort)
                        .arg(granted.error().detail.isEmpty() ? granted.error().message() : granted.error().detail));
            else if (!launch::hasLowPortRight(target))
                done = Result<void, QString>::failure(
                    QStringLiteral("The right to use ports %1 and %2 was given, but %3 does not carry it "
                                   "(a file system that keeps no file capabilities?)")
                        .arg(m_paths.httpPort)
                        .arg(m_paths.httpsPort)
                        .arg(target));
        }
        if (!done) {
            SystemLog::log(QStringLiteral("Failed to start Caddy server: ") + done.error());
            return respond(completion, startFailed(done.error()));
        }
        SystemLog::log(QStringLiteral("Gave ") + target + QStringLiteral(" the right to bind low ports"));
        postTo(self, [completion](CaddyManager& manager) {
            manager.m_binaryPath = resolveCaddyBinary(manager.m_paths);
            manager.launchProcess(completion);
        });
    });
}

} // namespace velmora::serving
