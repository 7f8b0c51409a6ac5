/*
 * Turns a list of site records into the text of a Caddyfile, by appending pieces of string in file
 * order. globalBlock() opens the plain HTTP server, one handle per route follows, fallbackBlocks()
 * closes that server, and the TLS sites come after it as blocks of their own. The brace opened by
 * the first piece is closed by the last, so these calls must keep their order. plain() takes its
 * routes from siteRoutes(), while withLocalCerts() serves just the primary domains. Nothing is
 * kept between calls except the compiled regular expressions.
 */
#include "serving/CaddyfileGenerator.h"

#include "serving/ServingPaths.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace velmora::serving::caddyfile {

namespace {

const QString kNewline = QStringLiteral("\n");

// A Caddyfile token: quoted when it holds white space or quotes, so a path with a blank stays one
// argument.
QString token(const QString& text) {
    static const QRegularExpression needsQuotes(QStringLiteral("[\\s\"{}]"));
    if (!text.contains(needsQuotes))
        return text;
    QString escaped = text;
    // Backslashes are doubled first; the other way round, the ones put before quotes would be
    // doubled too. For example, my "x" becomes "my \"x\"".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

bool exists(const CaddyfileOptions& options, const QString& path) {
    return options.fileExists ? options.fileExists(path) : QFileInfo::exists(path);
}

QString bindLine(const CaddyfileOptions& options) {
    // The line brings its own leading break and no trailing one, so it can follow an opening brace
    // directly. Without addresses there is no bind line, and Caddy listens on all interfaces.
    return options.bindAddresses.isEmpty() ? QString()
                                           : QStringLiteral("\n    bind ") + options.bindAddresses.join(u' ');
}

// Global options. Redirects are off because every site is also served on the plain port; the
// local authority's root is trusted by the application itself, never by Caddy on its own.
QString globalBlock(const CaddyfileOptions& options, bool localCerts, bool indentLocalCerts) {
    // The text ends inside the open block of the plain port, for example ":80 {". Handles can be
    // appended straight away, and fallbackBlocks() has to supply the closing brace.
    QString text = QStringLiteral("{\n    admin ") + options.adminAddress;
    if (localCerts)
        text += indentLocalCerts ? QStringLiteral("\n    local_certs") : QStringLiteral("\nlocal_certs");
    text += QStringLiteral("\n    auto_https disable_redirects\n    skip_install_trust\n}\n\n:") +
            QString::number(options.httpPort) + QStringLiteral(" {") + bindLine(options);
    return text;
}

// Must come after the site handles: of several handle blocks Caddy runs just the first that
// matches, so *.test catches only hosts that no site took. The last brace closes the server opened
// in globalBlock().
QString fallbackBlocks(const CaddyfileOptions& options) {
    return QStringLiteral("\n@ny1_wildcard host ") + options.wildcardHost +
           QStringLiteral("\nhandle @ny1_wildcard {\n    reverse_proxy localhost:3001\n}") +
           QStringLiteral("\n@test_domains host *.test\nhandle @test_domains {\n    root * ") +
           token(options.rootFolder) + QStringLiteral("\n    file_server\n}") + QStringLiteral("\n}\n");
}

QString handleBlock(const QString& matcher, const QStringList& hosts, const QString& directive) {
    return QStringLiteral("\n@") + matcher + QStringLiteral(" host ") + hosts.join(u' ') +
           QStringLiteral("\nhandle @") + matcher + QStringLiteral(" {\n    ") + directive +
           QStringLiteral("\n}");
}

// The directive must bring its own indentation, since it starts on a fresh line here, unlike in
// handleBlock().
QString tlsBlock(const CaddyfileOptions& options, const QString& domain, const QString& directive) {
    const QString cert = options.sslDir + QLatin1Char('/') + domain + QStringLiteral(".crt");
    const QString key = options.sslDir + QLatin1Char('/') + domain + QStringLiteral(".key");
    QString text = domain + QLatin1Char(':') + QString::number(options.httpsPort) + QStringLiteral(" {") +
                   bindLine(options);
    // Both files of the pair are needed; with one missing, Caddy issues the certificate from its
    // internal authority. A wildcard keeps its star in the file name, as in "*.shop.test.crt".
    if (exists(options, cert) && exists(options, key))
        text += QStringLiteral("\n    tls ") + token(cert) + QLatin1Char(' ') + token(key) + kNewline;
    else
        text += QStringLiteral("\n    tls internal\n");
    return text + directive + QStringLiteral("\n}\n");
}

QStringList servable(const QStringList& domains) {
    QStringList kept;
    for (const QString& d : domains)
        if (isServableDomain(d))
            kept.append(d);
    return kept;
}

QString plainDirective(const CaddySiteConfig& site) {
    // In a handle the first custom line follows the four spaces after the brace.
    return site.customConfig ? indentCustom(*site.customConfig)
                             : QStringLiteral("reverse_proxy localhost:") + QString::number(site.httpPort);
}

QString plainTlsBlocks(const CaddySiteConfig& site, const CaddyfileOptions& options) {
    const QString directive = site.customConfig ? indentCustom(*site.customConfig)
                                                : QStringLiteral("        reverse_proxy localhost:") +
                                                      QString::number(site.httpPort);
    QStringList ordered;
    const QStringList domains = servable(site.domains);
    for (const QString& d : domains)
        if (!d.startsWith(QStringLiteral("*.")))
            ordered.append(d);
    for (const QString& d : domains)
        if (d.startsWith(QStringLiteral("*.")))
            ordered.append(d);
    QString text;
    for (const QString& d : ordered)
        text += tlsBlock(options, d, directive);
    return text;
}

QString sanitized(const QString& name) {
    QString base = name;
    base.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('-'), QLatin1Char('_'));
    // isLetterOrNumber() also accepts letters beyond ASCII, hence the second test. "my-shop.é"
    // ends up as "my_shop__".
    for (QChar& c : base)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            c = QLatin1Char('_');
    // Wildcard matchers are "<name>_wildcard_<n>"; keep site names out of that form.
    base.replace(QStringLiteral("_wildcard_"), QStringLiteral("_wild_card_"));
    return base.isEmpty() ? QStringLiteral("site") : base;
}

} // namespace

QString indentCustom(const QString& text) {
    // The two-character break stands first in the pattern, so a Windows line end counts once and
    // adds no empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    for (QString& line : lines)
        if (!line.isEmpty())
            line.prepend(QStringLiteral("        "));
    return lines.join(kNewline);
}

QStringList matcherNames(const QList<CaddySiteConfig>& sites) {
    // The fixed matchers of fallbackBlocks() count as taken from the start, so a site called "test
    // domains" gets test_domains_2.
    QSet<QString> used{QStringLiteral("ny1_wildcard"), QStringLiteral("test_domains")};
    QStringList names;
    for (const CaddySiteConfig& site : sites) {
        const QString base = sanitized(site.name);
        QString candidate = base;
        // Numbering starts at 2 and goes on until a name is free: sites "shop", "shop" and
        // "shop_2" give shop, shop_2 and shop_2_2.
        for (int n = 2; used.contains(candidate); ++n)
            candidate = base + QLatin1Char('_') + QString::number(n);
        used.insert(candidate);
        names.append(candidate);
    }
    return names;
}

QList<SiteRoute> siteRoutes(const QList<CaddySiteConfig>& sites) {
    // Names are made for the whole list, stopped sites included, so that index i fits both lists
    // and a name does not change when another site starts or stops.
    const QStringList matchers = matcherNames(sites);
    QList<SiteRoute> routes;
    for (qsizetype i = 0; i < sites.size(); ++i) {
        if (!sites[i].running)
            continue;
        QStringList exact;
        QStringList wildcards;
        for (const QString& d : servable(sites[i].domains))
            (d.startsWith(QStringLiteral("*.")) ? wildcards : exact).append(d);
        if (!exact.isEmpty())
            routes.append({matchers[i], exact, &sites[i]});
        // Wildcards are numbered from 0 within their site: shop.test and *.shop.test of site
        // "shop" give the matchers shop and shop_wildcard_0.
        for (qsizetype w = 0; w < wildcards.size(); ++w)
            routes.append({matchers[i] + QStringLiteral("_wildcard_") + QString::number(w), {wildcards[w]},
                           &sites[i]});
    }
    return routes;
}

QString plain(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options) {
    bool anySSL = false;
    // Stopped sites count here as well, so local_certs depends on the list and not on what is
    // running.
    for (const CaddySiteConfig& s : sites)
        anySSL = anySSL || s.hasSSL;
    QString text = globalBlock(options, anySSL, false);
    for (const SiteRoute& route : siteRoutes(sites))
        text += handleBlock(route.matcher, route.hosts, plainDirective(*route.site));
    text += fallbackBlocks(options);
    for (const CaddySiteConfig& s : sites)
        if (s.running && s.hasSSL)
            text += plainTlsBlocks(s, options);
    return text;
}

// Leaves out aliases and custom directives: a running site gets its primary domain, proxied to its
// port, and a TLS block when it has SSL.
QString withLocalCerts(const QList<CaddySiteConfig>& sites, const CaddyfileOptions& options) {
    const QStringList matchers = matcherNames(sites);
    QString text = globalBlock(options, true, true);
    for (qsizetype i = 0; i < sites.size(); ++i) {
        const CaddySiteConfig& s = sites[i];
        if (s.running && isServableDomain(s.domain))
            text += handleBlock(matchers[i], {s.domain},
                                QStringLiteral("reverse_proxy localhost:") + QString::number(s.httpPort));
    }
    text += fallbackBlocks(options);
    for (const CaddySiteConfig& s : sites)
        if (s.running && s.hasSSL && isServableDomain(s.domain))
            text += tlsBlock(options, s.domain,
                             QStringLiteral("    reverse_proxy localhost:") + QString::number(s.httpPort));
    return text;
}

QString withCandidate(QList<CaddySiteConfig> sites, CaddySiteConfig candidate,
                      const CaddyfileOptions& options) {
    // The comparison reads candidate.domain, so this has to happen before the candidate is moved
    // into the list.
    sites.removeIf([&](const CaddySiteConfig& s) {
        return s.domain.compare(candidate.domain, Qt::CaseInsensitive) == 0;
    });
    // siteRoutes() and the TLS loop skip stopped sites, so without this the candidate's directives
    // would be missing from the text.
    candidate.running = true;
    sites.append(std::move(candidate));
    return plain(sites, options);
}

} // namespace velmora::serving::caddyfile
