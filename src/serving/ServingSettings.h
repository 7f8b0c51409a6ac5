#pragma once

#include <QString>

namespace velmora {
class UserDefaults;
}

namespace velmora::serving {

// The settings of local web serving, with their defaults. Download addresses are settings so that
// tests point them at a loopback server; the SHA-256 digests are pinned values that a download
// must match before anything of it is written where it could run.
struct ServingSettings {
    QString caddyVersion = QStringLiteral("2.8.4");
    QString caddyDownloadBase = QStringLiteral("https://github.com");
    // Pinned digests of the release archives, per architecture. Empty means "not pinned": the
    // download is refused, and on Linux the distribution's caddy is installed instead.
    QString caddySha256Amd64;
    QString caddySha256Arm64;
    QString dnsmasqVersion = QStringLiteral("2.91");
    QString dnsmasqDownloadBase = QStringLiteral("https://thekelleys.org.uk");
    QString dnsmasqSha256;
    // The fixed extra wildcard host of the Caddyfile: "*.ny1." + this + ".test".
    QString wildcardHostName = QStringLiteral("velmora");
    // The port of Caddy's admin endpoint on loopback (the application setting "caddyAdminPort");
    // 0: Velmora chooses a free one at each start.
    int caddyAdminPort = 0;

    QString caddyArchiveUrl(const QString& architecture) const;
    QString caddyArchiveSha256(const QString& architecture) const;
    QString dnsmasqArchiveName() const; // dnsmasq-2.91.tar.gz
    QString dnsmasqArchiveUrl() const;

    // Reads every key of the table from the user defaults; a missing key keeps its default.
    static ServingSettings load(const UserDefaults& defaults);
    // The keys, in one place: "serving.caddyDownloadBase" and so on.
    static QString key(const char* name);
};

} // namespace velmora::serving
