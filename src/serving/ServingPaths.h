#pragma once

#include "platform/HomePaths.h"
#include "platform/PrivilegedRunner.h"

#include <QString>
#include <QStringList>

namespace velmora::serving {

// Every file, folder and port that local web serving touches, in one value. The application
// builds it from HOME and the real system paths; a test points all of it into a temporary folder
// and picks free ports, so nothing reaches the machine's /etc or the well-known ports.
struct ServingPaths {
    QString home;        // the user's home folder
    QString velmoraRoot; // ~/.velmora
    QString binDir;      // ~/.velmora/bin
    QString caddyBinary; // ~/.velmora/bin/caddy, the managed executable
    QString systemCaddyBinary = QStringLiteral("/usr/bin/caddy"); // the distribution's, a fallback
    QString etcDir;                                               // ~/.velmora/etc
    QString caddyfile;                                            // ~/.velmora/etc/Caddyfile
    // The fallback file server's root, ~/.velmora/www: a folder that holds the default page and
    // nothing else, so no reload path can hand out the Caddyfile or another file of Velmora's.
    QString defaultPageDir;
    QString defaultPage; // ~/.velmora/www/index.html
    QString caddyDataDir;                                         // ~/.velmora/var/caddy
    QString caddyPidFile;                                         // ~/.velmora/var/caddy.pid
    QString sslDir;                                               // ~/.velmora/ssl
    QString certutilScript;                                       // ~/.velmora/bin/certutil
    QString nssLibDir;                                            // ~/.velmora/lib/nss
    QString certificatesDir;                                      // ~/.velmora/var/certificates
    QString authorityDir;  // ~/.velmora/var/ca, the local certificate authority
    QString userNssDb;     // ~/.pki/nssdb, the user's NSS database ("login" trust)
    QString dnsmasqBinary; // ~/.velmora/bin/dnsmasq
    QString systemDnsmasqBinary = QStringLiteral("/usr/sbin/dnsmasq"); // the distribution's, used first
    QString dnsmasqConfig; // ~/.velmora/etc/dnsmasq.conf
    QString dnsmasqPidFile; // ~/.velmora/var/dnsmasq.pid, the dnsmasq this home started
    QString backupDir;     // ~/.velmora/backups
    QString tempDir;       // where work folders of installations go

    SystemPaths system; // /etc/hosts, the resolver drop-in, the CA store folder

    // Velmora's own Caddy admin endpoint: a Unix socket in a folder that only the user may enter
    // (0700, made before Caddy starts), so no other account or TCP client reaches it.
    QString adminSocketDir; // ~/.velmora/run
    QString adminSocket;    // ~/.velmora/run/caddy-admin.sock
    int httpPort = 80;
    int httpsPort = 443;
    // Ports below `lowPortLimit` need a right that an ordinary program does not have;
    // `mayBindLowPorts` says this process has it itself (root). Both come from the system.
    int lowPortLimit = 1024;
    bool mayBindLowPorts = false;
    int dnsPort = 15353;
    // Caddy's listeners stay on the loopback interfaces.
    QStringList bindAddresses{QStringLiteral("127.0.0.1"), QStringLiteral("::1")};

    // The admin line's address as Caddy reads it: "unix//home/me/.velmora/run/caddy-admin.sock".
    QString adminAddress() const { return QStringLiteral("unix/") + adminSocket; }
    QString certificatePath(const QString& domain) const; // ~/.velmora/ssl/<domain>.crt
    QString keyPath(const QString& domain) const;         // ~/.velmora/ssl/<domain>.key

    static ServingPaths forHome(const HomePaths& homePaths, const SystemPaths& system = SystemPaths{});
};

// The Caddy executable that every part of the application runs: the root-owned copy that may bind
// low ports (SystemPaths::lowPortCaddy) when the ports need that right and the copy has it, else
// the managed one in ~/.velmora/bin when there is one, else the distribution's.
QString resolveCaddyBinary(const ServingPaths& paths);

// The one domain check of local web serving: a valid host name (or "*." wildcard) that ends in
// ".test". Nothing else reaches the hosts file, the Caddyfile, the certificate tools or the
// privileged runner.
bool isServableDomain(const QString& domain);
// Why a domain is refused, or empty when it is accepted.
QString domainProblem(const QString& domain);

} // namespace velmora::serving
