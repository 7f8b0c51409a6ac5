/*
 * Loads the download and host settings from the user defaults and forms the archive names and
 * addresses from them. A table ties each stored name to its member, and load walks it over a value
 * that already holds the defaults.
 */
#include "serving/ServingSettings.h"

#include "platform/UserDefaults.h"

#include <array>

namespace velmora::serving {

namespace {
// `name` is without the "serving." prefix, which key() adds.
struct Key {
    const char* name;
    QString ServingSettings::*member;
};

// A new text setting needs a row here and a larger array count.
const std::array<Key, 8> kKeys{{
    {"caddyVersion", &ServingSettings::caddyVersion},
    {"caddyDownloadBase", &ServingSettings::caddyDownloadBase},
    {"caddySha256Amd64", &ServingSettings::caddySha256Amd64},
    {"caddySha256Arm64", &ServingSettings::caddySha256Arm64},
    {"dnsmasqVersion", &ServingSettings::dnsmasqVersion},
    {"dnsmasqDownloadBase", &ServingSettings::dnsmasqDownloadBase},
    {"dnsmasqSha256", &ServingSettings::dnsmasqSha256},
    {"wildcardHostName", &ServingSettings::wildcardHostName},
}};
} // namespace

QString ServingSettings::key(const char* name) {
    return QStringLiteral("serving.") + QLatin1String(name);
}

ServingSettings ServingSettings::load(const UserDefaults& defaults) {
    ServingSettings settings;
    // An empty stored value counts as missing, so it cannot blank out a default.
    for (const Key& k : kKeys)
        if (const auto value = defaults.string(key(k.name)); value && !value->isEmpty())
            settings.*(k.member) = *value;
    // Stored without the "serving." prefix, hence outside the table. A number outside 0 to 65535
    // is ignored and leaves 0.
    if (const auto port = defaults.number(QStringLiteral("caddyAdminPort")); port && *port >= 0 && *port < 65536)
        settings.caddyAdminPort = int(*port);
    return settings;
}

// Any architecture other than "arm64" gets the amd64 archive; caddyArchiveSha256 must choose the
// same way, or the digest would belong to the other file.
QString ServingSettings::caddyArchiveUrl(const QString& architecture) const {
    const QString suffix = architecture == QStringLiteral("arm64") ? QStringLiteral("_linux_arm64.tar.gz")
                                                                   : QStringLiteral("_linux_amd64.tar.gz");
    return caddyDownloadBase + QStringLiteral("/caddyserver/caddy/releases/download/v") + caddyVersion +
           QStringLiteral("/caddy_") + caddyVersion + suffix;
}

QString ServingSettings::caddyArchiveSha256(const QString& architecture) const {
    return architecture == QStringLiteral("arm64") ? caddySha256Arm64 : caddySha256Amd64;
}

QString ServingSettings::dnsmasqArchiveName() const {
    return QStringLiteral("dnsmasq-") + dnsmasqVersion + QStringLiteral(".tar.gz");
}

QString ServingSettings::dnsmasqArchiveUrl() const {
    return dnsmasqDownloadBase + QStringLiteral("/dnsmasq/") + dnsmasqArchiveName();
}

} // namespace velmora::serving
