#include "serving/DnsmasqConfig.h"

#include <QStringList>

namespace velmora::serving::dnsmasq {

// The join puts a newline between the lines and none after the last. no-resolv leaves the two
// server lines as the only upstreams.
QString configurationText(int port) {
    const QString p = QString::number(port);
    return QStringList{
        QStringLiteral("# DNSMasq configuration for Velmora"),
        QStringLiteral("# Based on tested and validated configuration"),
        QString(),
        QStringLiteral("# Listen on localhost only for security"),
        QStringLiteral("listen-address=127.0.0.1"),
        QString(),
        QStringLiteral("# Use port 15353 to avoid conflicts (53 requires root privileges)"),
        QStringLiteral("# Change to 53 for production use with proper privileges"),
        QStringLiteral("port=") + p,
        QString(),
        QStringLiteral("# Don't read /etc/resolv.conf"),
        QStringLiteral("no-resolv"),
        QString(),
        QStringLiteral("# Use Google DNS as upstream servers"),
        QStringLiteral("server=8.8.8.8"),
        QStringLiteral("server=8.8.4.4"),
        QString(),
        QStringLiteral("# Cache size (reasonable default)"),
        QStringLiteral("cache-size=1000"),
        QString(),
        QStringLiteral("# Wildcard DNS for .test domains - resolve all *.test to localhost"),
        QStringLiteral("address=/.test/127.0.0.1"),
        QString(),
        QStringLiteral("# Log queries for debugging (disable in production if not needed)"),
        QStringLiteral("log-queries"),
        QString(),
        QStringLiteral("# Don't read /etc/hosts"),
        QStringLiteral("no-hosts"),
        QString(),
        QStringLiteral("# Bind to interface"),
        QStringLiteral("bind-interfaces"),
        QString(),
        QStringLiteral("# Don't run as daemon (useful for debugging)"),
        QStringLiteral("# Remove this line to run as daemon"),
        QStringLiteral("no-daemon"),
        QString(),
        QStringLiteral("# Log to stderr (useful for debugging)"),
        QStringLiteral("# Remove this line to use syslog"),
        QStringLiteral("log-facility=-"),
    }
        .join(u'\n');
}

// The port stands on a line of its own and ends the text, without a newline after it.
QString resolverText(int port) {
    return QStringLiteral("# .test domain resolver for Velmora DNSMasq\n"
                          "# This tells macOS to use our DNSMasq server for .test domains\n\n"
                          "nameserver 127.0.0.1\nport ") +
           QString::number(port);
}

// The tilde makes test a routing-only domain: names below it go to this server, and test is not
// used as a search suffix.
QString resolvedDropInText(int port) {
    return QStringLiteral("# .test domain resolver for Velmora DNSMasq\n"
                          "# This tells systemd-resolved to use our DNSMasq server for .test domains\n\n"
                          "[Resolve]\nDNS=127.0.0.1:") +
           QString::number(port) + QStringLiteral("\nDomains=~test\n");
}

// Port 15353 gives dnsmasq.*15353, so the digits must come after the word dnsmasq.
QString processPattern(int port) {
    return QStringLiteral("dnsmasq.*") + QString::number(port);
}

} // namespace velmora::serving::dnsmasq
