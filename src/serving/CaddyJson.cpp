// The plain Caddyfile's configuration in Caddy's native JSON, built from the same sites, secure ones
// included, so that a reload need not have Caddy parse the text.
#include "serving/CaddyfileGenerator.h"

#include "serving/ServingPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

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

QStringList listenAddresses(const CaddyfileOptions& options, int portNumber) {
    const QString port = QString::number(portNumber);
    if (options.bindAddresses.isEmpty())
        return {QLatin1Char(':') + port};
    QStringList listen;
    for (const QString& address : options.bindAddresses)
        listen.append((address.contains(QLatin1Char(':')) ? QLatin1Char('[') + address + QLatin1Char(']') : address) +
                      QLatin1Char(':') + port);
    return listen;
}

// One secure server block of the text: its host and, when both files exist, its certificate and key
// (else Caddy's local authority issues one).
struct TlsSite {
    QString host;
    QString certificate;
    QString key;
    int port = 0;
    int fileOrder = -1; // among the blocks with files, in the text's order: Caddy's tag number
};

// The secure blocks in the text's order: per running secure site its exact domains, then its wildcards.
QList<TlsSite> tlsSites(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options) {
    QList<TlsSite> blocks;
    int withFiles = 0;
    for (const CaddySiteConfig& site : sites) {
        if (!site.running || !site.hasSSL)
            continue;
        for (const bool wildcards : {false, true})
            for (const QString& domain : site.domains) {
                if (domain.startsWith(QStringLiteral("*.")) != wildcards || !isServableDomain(domain))
                    continue;
                TlsSite block{domain, options.sslDir + QLatin1Char('/') + domain + QStringLiteral(".crt"),
                              options.sslDir + QLatin1Char('/') + domain + QStringLiteral(".key"), site.httpPort};
                const auto exists = [&](const QString& path) {
                    return options.fileExists ? options.fileExists(path) : QFileInfo::exists(path);
                };
                if (exists(block.certificate) && exists(block.key))
                    block.fileOrder = withFiles++;
                blocks.append(block);
            }
    }
    // Caddy tries the most specific site first: exact hosts before wildcards, longer before shorter,
    // the text's order otherwise.
    std::stable_sort(blocks.begin(), blocks.end(), [](const TlsSite& a, const TlsSite& b) {
        const bool aWild = a.host.startsWith(QLatin1Char('*'));
        if (aWild != b.host.startsWith(QLatin1Char('*')))
            return !aWild;
        return a.host.size() > b.host.size();
    });
    return blocks;
}

// Whether the text says exactly what the JSON says: no custom directives (their JSON is Caddy's to
// work out), no host served twice over TLS (Caddy refuses that text), and no value the text would
// quote, escape or expand.
bool expressible(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options,
                 const QList<TlsSite>& secureBlocks) {
    static const QRegularExpression bare(QStringLiteral("^[^\\s\"{}\\\\#]+$"));
    static const QRegularExpression quotable(QStringLiteral("^[^\"{}\\\\]+$"));
    bool secure = false;
    for (const CaddySiteConfig& site : sites) {
        if (site.running && site.customConfig)
            return false;
        secure = secure || (site.running && site.hasSSL);
    }
    if (secure) {
        QSet<QString> hosts;
        for (const TlsSite& block : secureBlocks) {
            if (hosts.contains(block.host))
                return false;
            hosts.insert(block.host);
        }
        if (!quotable.match(options.sslDir).hasMatch() || options.httpsPort == options.httpPort)
            return false;
    }
    bool plainValues = bare.match(options.adminAddress).hasMatch() && bare.match(options.wildcardHost).hasMatch() &&
                       quotable.match(options.rootFolder).hasMatch() && QDir::isAbsolutePath(options.configPath) &&
                       QDir::cleanPath(options.configPath) == options.configPath;
    for (const QString& address : options.bindAddresses)
        plainValues = plainValues && bare.match(address).hasMatch() && !address.startsWith(QLatin1Char('['));
    return plainValues;
}

} // namespace

std::optional<QByteArray> plainJson(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options) {
    const QList<TlsSite> secureBlocks = tlsSites(sites, options);
    if (!expressible(sites, options, secureBlocks))
        return std::nullopt;
    const QList<SiteRoute> routes = siteRoutes(sites);
    QByteArray out;
    out.reserve((routes.size() + secureBlocks.size()) * 256 + 1024);
    out += "{\"admin\":{\"listen\":";
    put(out, options.adminAddress);
    // Caddy names its servers in the order of their listen addresses as text.
    const QStringList plainListen = listenAddresses(options, options.httpPort);
    const QStringList secureListen = listenAddresses(options, options.httpsPort);
    const bool secureFirst = !secureBlocks.isEmpty() && secureListen.first() < plainListen.first();
    // Caddy numbers groups per subroute, server by server: one for each handle's own (and each secure
    // block's, when that server comes first), then this server's handles.
    const QByteArray group =
        "\"group" + QByteArray::number(routes.size() + (secureFirst ? secureBlocks.size() : 0) + 2) + '"';
    out += "},\"apps\":{\"http\":{\"servers\":{\"";
    out += secureFirst ? "srv1" : "srv0";
    out += "\":{\"listen\":";
    putList(out, plainListen);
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
    out += "]}],\"terminal\":true}],\"automatic_https\":{\"disable_redirects\":true}}";
    QByteArray certificates; // the files loaded, tagged in the text's order
    if (!secureBlocks.isEmpty()) {
        out += secureFirst ? ",\"srv0\":{\"listen\":" : ",\"srv1\":{\"listen\":";
        putList(out, secureListen);
        out += ",\"routes\":[";
        QByteArray policies;
        for (const TlsSite& block : secureBlocks) {
            out += "{\"match\":[{\"host\":[";
            put(out, block.host);
            out += "]}],\"handle\":[{\"handler\":\"subroute\",\"routes\":[{\"handle\":[" + proxyTo(block.port) +
                   "]}]}],\"terminal\":true},";
            if (block.fileOrder < 0)
                continue;
            const QByteArray tag = "[\"cert" + QByteArray::number(block.fileOrder) + "\"]";
            policies += "{\"match\":{\"sni\":[";
            put(policies, block.host);
            policies += "]},\"certificate_selection\":{\"any_tag\":" + tag + "}},";
            certificates += "{\"certificate\":";
            put(certificates, block.certificate);
            certificates += ",\"key\":";
            put(certificates, block.key);
            certificates += ",\"tags\":" + tag + "},";
        }
        out.chop(1);
        out += ']';
        if (!policies.isEmpty())
            out += ",\"tls_connection_policies\":[" + policies + "{}]";
        out += ",\"automatic_https\":{\"disable_redirects\":true}}";
        certificates.chop(1);
    }
    out += "}},\"pki\":{\"certificate_authorities\":{\"local\":{\"install_trust\":false}}}";
    if (std::any_of(sites.cbegin(), sites.cend(), [](const auto& s) { return s.hasSSL; })) {
        out += ",\"tls\":{";
        if (!certificates.isEmpty())
            out += "\"certificates\":{\"load_files\":[" + certificates + "]},";
        out += "\"automation\":{\"policies\":[{\"issuers\":[{\"module\":\"internal\"}]}]}}";
    }
    return out + "}}";
}

} // namespace velmora::serving::caddyfile
