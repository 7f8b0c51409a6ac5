/*
 * Builds the set of paths from a home folder, picks the Caddy executable to run, and decides which
 * domain names are accepted. forHome fills the path fields and asks the system about low ports;
 * resolveCaddyBinary later weighs those answers against the configured ports. The domain check
 * gives a reason as text, and the yes-or-no form rests on it, so the two cannot disagree.
 */
#include "serving/ServingPaths.h"

#include "models/DomainAlias.h"
#include "serving/CaddyLaunch.h"

#include <QDir>
#include <QFileInfo>

namespace velmora::serving {

// The domain goes into the file name as it stands, so check it with domainProblem first.
QString ServingPaths::certificatePath(const QString& domain) const {
    return sslDir + QLatin1Char('/') + domain + QStringLiteral(".crt");
}

QString ServingPaths::keyPath(const QString& domain) const {
    return sslDir + QLatin1Char('/') + domain + QStringLiteral(".key");
}

// Fields not set here, such as the ports and the distribution's program paths, keep the defaults
// of their declarations.
ServingPaths ServingPaths::forHome(const HomePaths& homePaths, const SystemPaths& system) {
    ServingPaths p;
    p.home = homePaths.home();
    p.velmoraRoot = homePaths.velmoraRoot();
    p.binDir = homePaths.binDir();
    p.caddyBinary = p.binDir + QStringLiteral("/caddy");
    p.etcDir = homePaths.etcDir();
    p.caddyfile = p.etcDir + QStringLiteral("/Caddyfile");
    p.defaultPageDir = p.velmoraRoot + QStringLiteral("/www");
    p.defaultPage = p.defaultPageDir + QStringLiteral("/index.html");
    p.adminSocketDir = p.velmoraRoot + QStringLiteral("/run");
    p.adminSocket = p.adminSocketDir + QStringLiteral("/caddy-admin.sock");
    p.caddyDataDir = homePaths.varDir() + QStringLiteral("/caddy");
    p.caddyPidFile = homePaths.varDir() + QStringLiteral("/caddy.pid");
    p.sslDir = homePaths.sslDir();
    p.certutilScript = p.binDir + QStringLiteral("/certutil");
    p.nssLibDir = p.velmoraRoot + QStringLiteral("/lib/nss");
    p.certificatesDir = homePaths.varDir() + QStringLiteral("/certificates");
    p.authorityDir = homePaths.varDir() + QStringLiteral("/ca");
    p.userNssDb = p.home + QStringLiteral("/.pki/nssdb");
    p.dnsmasqBinary = p.binDir + QStringLiteral("/dnsmasq");
    p.dnsmasqConfig = p.etcDir + QStringLiteral("/dnsmasq.conf");
    p.dnsmasqPidFile = homePaths.varDir() + QStringLiteral("/dnsmasq.pid");
    p.backupDir = p.velmoraRoot + QStringLiteral("/backups");
    p.tempDir = QDir::tempPath();
    p.system = system;
    p.lowPortLimit = launch::unprivilegedPortStart();
    p.mayBindLowPorts = launch::processMayBindLowPorts();
    return p;
}

// The smaller port decides: with 80 and 8443 and a limit of 1024 the right is needed, with a limit
// of 80 it is not.
QString resolveCaddyBinary(const ServingPaths& paths) {
    // The root-owned copy that carries the low-port right, when the ports need it and it has it.
    const bool lowPorts = std::min(paths.httpPort, paths.httpsPort) < paths.lowPortLimit && !paths.mayBindLowPorts;
    if (lowPorts && launch::hasLowPortRight(paths.system.lowPortCaddy))
        return paths.system.lowPortCaddy;
    if (QFileInfo::exists(paths.caddyBinary))
        return paths.caddyBinary;
    if (QFileInfo::exists(paths.systemCaddyBinary))
        return paths.systemCaddyBinary;
    // Returned without a look at the disk, so the result may name a file that does not exist.
    return QStringLiteral("/usr/local/bin/caddy");
}

// Reports the first problem found. "Shop.test" is refused, not corrected, so a domain has one
// spelling wherever it is used.
QString domainProblem(const QString& domain) {
    if (domain != domain.trimmed().toLower())
        return QStringLiteral("Domain must be lower case without surrounding spaces");
    const ValidationResult checked = DomainAlias::validate(domain);
    if (!checked.isValid)
        return checked.error.value_or(QStringLiteral("Invalid domain format"));
    if (!domain.endsWith(QStringLiteral(".test")))
        return QStringLiteral("Domain must end with .test");
    return {};
}

bool isServableDomain(const QString& domain) {
    return domainProblem(domain).isEmpty();
}

} // namespace velmora::serving
