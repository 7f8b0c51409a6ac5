// The plain Caddyfile's configuration in Caddy's native JSON, built from the same sites, so that a
// reload need not have Caddy parse the text.
#include "serving/CaddyfileGenerator.h"

#include <QDir>
#include <QRegularExpression>

namespace velmora::serving::caddyfile {

namespace {

// Appends `text` as a JSON string.
void put(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    out += '"';
    const bool plain = std::none_of(utf8.cbegin(), utf8.cend(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain) {
        out += utf8;
        out += '"';
        return;
    }
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            out += '\\';
        if (u < 0x20)
            out += "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += c;
    }
    out += '"';
}

void putList(QByteArray& out, const QStringList& texts) {
    out += '[';
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += ',';
        put(out, texts[i]);
    }
    out += ']';
}

// A handle block: its group (all handles of the server share one), its own subroute and matcher.
void putHandle(QByteArray& out, const QByteArray& group, const QStringList& hosts, const QByteArray& handlers) {
    out += "{\"group\":";
    out += group;
    out += ",\"handle\":[{\"handler\":\"subroute\",\"routes\":[{\"handle\":[";
    out += handlers;
    out += "]}]}],\"match\":[{\"host\":";
    putList(out, hosts);
    out += "}]},";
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
                       quotable.match(options.rootFolder).hasMatch() && QDir::isAbsolutePath(options.configPath) &&
                       QDir::cleanPath(options.configPath) == options.configPath;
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
    QByteArray out;
    out.reserve(routes.size() * 256 + 1024);
    out += "{\"admin\":{\"listen\":";
    put(out, options.adminAddress);
    out += "},\"apps\":{\"http\":{\"servers\":{\"srv0\":{\"listen\":";
    putList(out, listenAddresses(options));
    out += ",\"routes\":[{\"handle\":[{\"handler\":\"subroute\",\"routes\":[";
    for (const SiteRoute& route : routes)
        putHandle(out, group, route.hosts, proxyTo(route.site->httpPort));
    putHandle(out, group, {options.wildcardHost}, proxyTo(3001));
    QByteArray files = "{\"handler\":\"vars\",\"root\":";
    put(files, options.rootFolder);
    files += "},{\"handler\":\"file_server\",\"hide\":[";
    put(files, options.configPath);
    putHandle(out, group, {QStringLiteral("*.test")}, files + "]}");
    out.chop(1); // the last handle's comma
    out += "]}],\"terminal\":true}],\"automatic_https\":{\"disable_redirects\":true}}}},"
           "\"pki\":{\"certificate_authorities\":{\"local\":{\"install_trust\":false}}}";
    if (std::any_of(sites.cbegin(), sites.cend(), [](const auto& s) { return s.hasSSL; }))
        out += ",\"tls\":{\"automation\":{\"policies\":[{\"issuers\":[{\"module\":\"internal\"}]}]}}";
    return out + "}}";
}

} // namespace velmora::serving::caddyfile
