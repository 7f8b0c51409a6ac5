// The plain Caddyfile's configuration in Caddy's native JSON, built from the same sites, so that a
// reload need not have Caddy parse the text.
#include "serving/CaddyfileGenerator.h"

#include <QDir>
#include <QRegularExpression>

namespace velmora::serving::caddyfile {

namespace {

QByteArray str(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20)
            out += "\\u00" + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + '"';
}

QByteArray strings(const QStringList& texts) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < texts.size(); ++i)
        out += (i ? "," : "") + str(texts[i]);
    return out + ']';
}

// A handle block: its group (all handles of the server share one), its own subroute and matcher.
QByteArray handleRoute(const QByteArray& group, const QStringList& hosts, const QByteArray& handlers) {
    return "{\"group\":" + group + ",\"handle\":[{\"handler\":\"subroute\",\"routes\":[{\"handle\":[" + handlers +
           "]}]}],\"match\":[{\"host\":" + strings(hosts) + "}]}";
}

QByteArray proxyTo(int port) {
    return "{\"handler\":\"reverse_proxy\",\"upstreams\":[{\"dial\":\"localhost:" + QByteArray::number(port) +
           "\"}]}";
}

QStringList listenAddresses(const CaddyfileOptions& options) {
    const QString port = QString::number(options.httpPort);
    if (options.bindAddresses.isEmpty())
        return {QLatin1Char(':') + port};
    QStringList listen;
    for (const QString& address : options.bindAddresses)
        listen.append((address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address) +
                      QLatin1Char(':') + port);
    return listen;
}

// Whether the text says exactly what the JSON says: no custom directives and no secure server
// (their JSON is Caddy's to work out), and no value the text would quote, escape or expand.
bool expressible(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options) {
    static const QRegularExpression bare(QStringLiteral("^[^\\s\"{}\\\\#]+$"));
    static const QRegularExpression quotable(QStringLiteral("^[^\"{}\\\\]+$"));
    for (const CaddySiteConfig& site : sites)
        if (site.running && (site.customConfig || site.hasSSL))
            return false;
    bool plainValues = bare.match(options.adminAddress).hasMatch() && bare.match(options.wildcardHost).hasMatch() &&
                       quotable.match(options.rootFolder).hasMatch() && QDir::isAbsolutePath(options.configPath);
    for (const QString& address : options.bindAddresses)
        plainValues = plainValues && bare.match(address).hasMatch() && !address.startsWith(QLatin1Char('['));
    return plainValues;
}

} // namespace

std::optional<QByteArray> plainJson(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options) {
    if (!expressible(sites, options))
        return std::nullopt;
    const QList<SiteRoute> routes = siteRoutes(sites);
    // Caddy numbers groups per subroute: one for each handle's own, then the server's handles.
    const QByteArray group = "\"group" + QByteArray::number(routes.size() + 2) + '"';
    QByteArray handles;
    handles.reserve(routes.size() * 200 + 1024);
    for (const SiteRoute& route : routes)
        handles += handleRoute(group, route.hosts, proxyTo(route.site->httpPort)) + ',';
    handles += handleRoute(group, {options.wildcardHost}, proxyTo(3001)) + ',';
    handles += handleRoute(group, {QStringLiteral("*.test")},
                           "{\"handler\":\"vars\",\"root\":" + str(options.rootFolder) +
                               "},{\"handler\":\"file_server\",\"hide\":[" + str(options.configPath) + "]}");
    const bool anySSL = std::any_of(sites.cbegin(), sites.cend(), [](const auto& s) { return s.hasSSL; });
    return "{\"admin\":{\"listen\":" + str(options.adminAddress) + "},\"apps\":{\"http\":{\"servers\":{\"srv0\":{" +
           "\"listen\":" + strings(listenAddresses(options)) +
           ",\"routes\":[{\"handle\":[{\"handler\":\"subroute\",\"routes\":[" + handles +
           "]}],\"terminal\":true}],\"automatic_https\":{\"disable_redirects\":true}}}}," +
           "\"pki\":{\"certificate_authorities\":{\"local\":{\"install_trust\":false}}}" +
           (anySSL ? ",\"tls\":{\"automation\":{\"policies\":[{\"issuers\":[{\"module\":\"internal\"}]}]}}" : "") +
           "}}";
}

} // namespace velmora::serving::caddyfile
