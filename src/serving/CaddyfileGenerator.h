#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace velmora::serving {

// What the Caddyfile needs of one site, taken from the site record on the main thread so that
// the text can be built anywhere.
struct CaddySiteConfig {
    QString name;
    QString domain;      // the primary domain
    QStringList domains; // primary domain and aliases that pass the domain check, in order
    int httpPort = 0;
    bool hasSSL = false;
    bool running = false;
    std::optional<QString> customConfig; // the rendered custom directives, when valid
};

struct CaddyfileOptions {
    QString adminAddress = QStringLiteral("localhost:2019");
    int httpPort = 80;
    int httpsPort = 443;
    QStringList bindAddresses;
    QString rootFolder;   // folder of the default page, the fallback file server's root
    QString sslDir;       // where <domain>.crt and <domain>.key are looked for
    QString wildcardHost; // the fixed extra host, "*.ny1.<name>.test"
    QString configPath;   // the Caddyfile itself, which the fallback file server never hands out
    // Whether a certificate or key file exists; the real file system unless a test says otherwise.
    std::function<bool(const QString&)> fileExists;
};

// Builds the Caddyfile texts. Pure: the same inputs give the same text, with no file touched
// except through `fileExists`.
namespace caddyfile {

QString plain(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options);
// The configuration of `plain` in Caddy's native JSON, the same as `caddy adapt` makes of the text
// written to `options.configPath`; loading it spares Caddy the parsing. Empty when the JSON cannot be
// built here (custom directives, a host served twice over TLS, a value the text would quote or escape):
// the text is loaded then.
std::optional<QByteArray> plainJson(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options);
QString withLocalCerts(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options);

// One `handle` of the plain file's HTTP server for a running site: its matcher, its hosts.
struct SiteRoute {
    QString matcher;
    QStringList hosts;
    const CaddySiteConfig* site = nullptr; // into the list given, which must outlive the routes
};
// The site handles of `plain`, in file order: per site its exact domains, then each wildcard alone.
QList<SiteRoute> siteRoutes(const QList<CaddySiteConfig>& sites);

// One matcher name per site, in order: letters, digits and underscores only, unique within the
// file and clear of the fixed matchers, so that no site name can break the file for the others.
QStringList matcherNames(const QList<CaddySiteConfig>& sites);

// The whole plain Caddyfile as it would be with `candidate` served (in place of a listed site with
// the same primary domain): the file a site's custom directives are checked in, so that a snippet
// that would break the file for the other sites is caught too.
QString withCandidate(QList<CaddySiteConfig> sites, CaddySiteConfig candidate,
                      const CaddyfileOptions& options);

// Each non-empty line prefixed with eight spaces; empty lines stay empty.
QString indentCustom(const QString& text);

} // namespace caddyfile
} // namespace velmora::serving
