// The right of Caddy to bind the HTTP and HTTPS ports below 1024: asked for once, with a reason,
// and given to the private copy of Caddy through the privileged runner.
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
               "may use ports below %3.\n\nVelmora will keep a private copy of Caddy at %4 and give that copy "
               "this one right (cap_net_bind_service). Your system asks for an administrator password for it "
               "once; the right stays with that file and is not asked for again.")
        .arg(paths.httpPort)
        .arg(paths.httpsPort)
        .arg(paths.lowPortLimit)
        .arg(paths.caddyBinary);
}

bool CaddyManager::needsLowPortRight() const {
    const bool lowPorts = std::min(m_paths.httpPort, m_paths.httpsPort) < m_paths.lowPortLimit;
    return lowPorts && !m_paths.mayBindLowPorts && !launch::hasLowPortRight(m_binaryPath);
}

void CaddyManager::ensureLowPortRight(Completion completion) {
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

// A copy beside the managed paths, renamed into place, so that the right is given to a file of
// this home only and an update of the distribution's package leaves it alone.
Result<void, QString> CaddyManager::placePrivateCopy() const {
    using R = Result<void, QString>;
    const QString target = m_paths.caddyBinary;
    if (m_binaryPath == target)
        return {};
    const QString partial = target + QStringLiteral(".partial");
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(partial);
    if (!QFile::copy(m_binaryPath, partial))
        return R::failure(QStringLiteral("Could not copy ") + m_binaryPath + QStringLiteral(" to ") + partial);
    QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                       QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                       QFileDevice::ExeOther);
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return R::failure(QStringLiteral("Could not place the private copy of Caddy at ") + target);
    }
    SystemLog::log(QStringLiteral("Placed a private copy of Caddy at ") + target);
    return {};
}

void CaddyManager::grantLowPorts(const QStringList& domains, Completion completion) {
    QPointer<CaddyManager> self(this);
    m_work.async([this, self, domains, completion] {
        const QString target = m_paths.caddyBinary;
        Result<void, QString> done = placePrivateCopy();
        if (done) {
            const PrivilegedStep setcap = PrivilegedStep::program(
                QStringLiteral("setcap"), {QStringLiteral("cap_net_bind_service=+ep"), target});
            auto granted = m_hosts.addDomains(domains, {setcap});
            if (!granted && granted.error().code == HostsFileError::Code::ReadFailed) // no hosts file to add to
                granted = m_hosts.addDomains({}, {setcap});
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
            manager.updateBinaryPath();
            manager.launchProcess(completion);
        });
    });
}

} // namespace velmora::serving
