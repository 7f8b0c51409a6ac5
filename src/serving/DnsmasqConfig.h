#pragma once

#include <QString>

namespace velmora::serving::dnsmasq {

// ~/.velmora/etc/dnsmasq.conf: loopback only, every .test name answered with 127.0.0.1.
QString configurationText(int port = 15353);
// The macOS-style resolver file ("nameserver" and "port" lines).
QString resolverText(int port = 15353);
// The systemd-resolved drop-in that sends ~test lookups to dnsmasq, the Linux counterpart.
QString resolvedDropInText(int port = 15353);
// The regular expression that recognises our dnsmasq among the running processes.
QString processPattern(int port = 15353);

} // namespace velmora::serving::dnsmasq
