/*
 * Checks the Caddyfile text, and the JSON that stands for it, made from a list of sites and a set
 * of options. Two helpers build the inputs, with a file lookup that reads a fixed set instead of
 * the disk, so the expected text can be written out in full as a head, the site blocks and a tail.
 * Later tests bring in the real caddy tool, which validates the text and supplies the
 * configuration that the generated JSON must equal. The last test covers inputs for which no JSON
 * is given.
 */
#include "serving/CaddyfileGenerator.h"
#include "ServingTestSupport.h"
#include "support/TempHome.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::serving;

namespace {

// The lookup holds its own copy of the set. With the default empty set no certificate file is
// found, so a secure site falls to "tls internal".
CaddyfileOptions options(QSet<QString> existing = {}) {
    CaddyfileOptions o;
    o.rootFolder = QStringLiteral("/h/.velmora/www");
    o.sslDir = QStringLiteral("/h/.velmora/ssl");
    o.wildcardHost = QStringLiteral("*.ny1.velmora.test");
    o.bindAddresses = {QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    o.fileExists = [existing](const QString& p) { return existing.contains(p); };
    return o;
}

// Here running comes before ssl, while the aggregate below takes ssl first, so swapping the two
// would still compile. The domain is both the primary one and the sole entry of the list; tests
// that need aliases change the list afterwards.
CaddySiteConfig site(const QString& name, const QString& domain, int port, bool running = true,
                     bool ssl = false) {
    return CaddySiteConfig{name, domain, {domain}, port, ssl, running, std::nullopt};
}

// Ends without a newline inside the open :80 block, because the text of each site's matcher begins
// with one. Site blocks go between kHead and kTail, and the port 443 blocks follow kTail's final
// brace.
const QString kHead = QStringLiteral("{\n    admin localhost:2019\n    auto_https disable_redirects\n"
                                     "    skip_install_trust\n}\n\n:80 {\n    bind 127.0.0.1 ::1");
const QString kTail =
    QStringLiteral("\n@ny1_wildcard host *.ny1.velmora.test\nhandle @ny1_wildcard {\n"
                   "    reverse_proxy localhost:3001\n}\n@test_domains host *.test\n"
                   "handle @test_domains {\n    root * /h/.velmora/www\n    file_server\n}\n}\n");

} // namespace

TEST(CaddyfileGenerator, NoSitesGivesTheFallbackOnly) {
    EXPECT_EQ(caddyfile::plain({}, options()), kHead + kTail);
}

TEST(CaddyfileGenerator, RunningSitesWithAliasesWildcardsAndTls) {
    // The domains are treated differently: a.test and b.test share one host matcher, *.a.test gets
    // a matcher of its own numbered 0, and evil.com, which isn't under .test, appears nowhere. The
    // stopped site leaves no text even though it has ssl set.
    CaddySiteConfig shop = site(QStringLiteral("My Site-2"), QStringLiteral("a.test"), 3005, true, true);
    shop.domains = {QStringLiteral("a.test"), QStringLiteral("b.test"), QStringLiteral("*.a.test"),
                    QStringLiteral("evil.com")};
    const CaddySiteConfig stoppedSsl =
        site(QStringLiteral("off"), QStringLiteral("off.test"), 3006, false, true);
    const QString ssl = QStringLiteral("/h/.velmora/ssl/");
    // a.test has both files and is served with them. b.test has a .crt but no .key, so it gets
    // "tls internal" like *.a.test, which has neither: half a pair counts as none.
    const QString text = caddyfile::plain(
        {shop, stoppedSsl}, options({ssl + QStringLiteral("a.test.crt"), ssl + QStringLiteral("a.test.key"),
                                     ssl + QStringLiteral("b.test.crt")}));
    QString head = kHead;
    head.replace(QStringLiteral("2019\n"), QStringLiteral("2019\nlocal_certs\n"));
    const QString expected =
        head +
        QStringLiteral(
            "\n@My_Site_2 host a.test b.test\nhandle @My_Site_2 {\n    reverse_proxy localhost:3005\n}"
            "\n@My_Site_2_wildcard_0 host *.a.test\nhandle @My_Site_2_wildcard_0 {\n"
            "    reverse_proxy localhost:3005\n}") +
        kTail +
        QStringLiteral("a.test:443 {\n    bind 127.0.0.1 ::1\n    tls /h/.velmora/ssl/a.test.crt "
                       "/h/.velmora/ssl/a.test.key\n        reverse_proxy localhost:3005\n}\n"
                       "b.test:443 {\n    bind 127.0.0.1 ::1\n    tls internal\n        reverse_proxy "
                       "localhost:3005\n}\n"
                       "*.a.test:443 {\n    bind 127.0.0.1 ::1\n    tls internal\n        reverse_proxy "
                       "localhost:3005\n}\n");
    EXPECT_EQ(text, expected);
}

TEST(CaddyfileGenerator, CustomDirectivesReplaceTheProxy) {
    CaddySiteConfig custom = site(QStringLiteral("c"), QStringLiteral("c.test"), 3007, true, true);
    custom.customConfig = QStringLiteral("root * /srv\n\nfile_server");
    const QString text = caddyfile::plain({custom}, options());
    // Custom lines are indented by eight spaces and the blank one stays empty. Inside the handle
    // the first line shows twelve, because the four spaces that stand before a reverse_proxy there
    // are added to its eight.
    EXPECT_TRUE(
        text.contains(QStringLiteral("handle @c {\n            root * /srv\n\n        file_server\n}")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("tls internal\n        root * /srv\n\n        file_server\n}\n")));
}

TEST(CaddyfileGenerator, LocalCertsVariantUsesPrimaryDomainsOnly) {
    CaddySiteConfig shop = site(QStringLiteral("shop"), QStringLiteral("shop.test"), 3010, true, true);
    // The plain form would serve this alias, but here it must be missing from both the :80 matcher
    // and the 443 blocks. The stopped site x is left out too.
    shop.domains.append(QStringLiteral("alias.test"));
    const QString text = caddyfile::withLocalCerts(
        {shop, site(QStringLiteral("x"), QStringLiteral("x.test"), 1, false)}, options());
    QString head = kHead;
    head.replace(QStringLiteral("2019\n"), QStringLiteral("2019\n    local_certs\n"));
    EXPECT_EQ(
        text,
        head + QStringLiteral("\n@shop host shop.test\nhandle @shop {\n    reverse_proxy localhost:3010\n}") +
            kTail +
            QStringLiteral("shop.test:443 {\n    bind 127.0.0.1 ::1\n    tls internal\n"
                           "    reverse_proxy localhost:3010\n}\n"));
}

TEST(CaddyfileGenerator, MatcherNamesAreSafeAndUnique) {
    // Characters that don't suit a matcher name each become an underscore, and a name already
    // taken gets a number: My Site-2 and My_Site 2 both turn into My_Site_2, so the second ends in
    // _2. An empty name becomes site. test_domains is taken by the fallback matcher in the tail,
    // and x_wildcard_0 is split up because a site named x would use it for its first wildcard
    // host.
    const QList<CaddySiteConfig> sites{
        site(QStringLiteral("My Site-2"), {}, 1),    site(QStringLiteral("My_Site 2"), {}, 1),
        site(QStringLiteral("a{b} \"c\"/é"), {}, 1), site(QString(), {}, 1),
        site(QStringLiteral("test_domains"), {}, 1), site(QStringLiteral("x_wildcard_0"), {}, 1)};
    EXPECT_EQ(caddyfile::matcherNames(sites),
              (QStringList{QStringLiteral("My_Site_2"), QStringLiteral("My_Site_2_2"),
                           QStringLiteral("a_b___c___"), QStringLiteral("site"),
                           QStringLiteral("test_domains_2"), QStringLiteral("x_wild_card_0")}));
}

TEST(CaddyfileGenerator, ACandidateIsCheckedInTheWholeFileInPlaceOfItsSite) {
    const QList<CaddySiteConfig> sites{site(QStringLiteral("a"), QStringLiteral("a.test"), 3001),
                                       site(QStringLiteral("b"), QStringLiteral("b.test"), 3002, false),
                                       site(QStringLiteral("c"), QStringLiteral("c.test"), 3003)};
    // The edited site is stopped on purpose: plain leaves stopped sites out, so its directives
    // would go unchecked if withCandidate didn't treat it as running. It comes last in the result,
    // after a and c.
    CaddySiteConfig edited = site(QStringLiteral("b"), QStringLiteral("b.test"), 3002, false);
    edited.customConfig = QStringLiteral("respond ok");
    const QString text = caddyfile::withCandidate(sites, edited, options());
    CaddySiteConfig served = edited;
    served.running = true;
    EXPECT_EQ(text, caddyfile::plain({sites[0], sites[2], served}, options()));
    EXPECT_TRUE(text.contains(QStringLiteral("reverse_proxy localhost:3001")));
    EXPECT_TRUE(text.contains(QStringLiteral("        respond ok")));
    EXPECT_FALSE(text.contains(QStringLiteral("localhost:3002")));
}

// Caddy itself accepts what is generated, odd site names included.
TEST(CaddyfileGenerator, RealCaddyAcceptsTheGeneratedFiles) {
    test::TempHome home;
    CaddySiteConfig odd =
        site(QStringLiteral("we{ird} \"name\""), QStringLiteral("w.test"), 3001, true, true);
    odd.domains.append(QStringLiteral("*.w.test"));
    const QList<CaddySiteConfig> sites{odd,
                                       site(QStringLiteral("w"), QStringLiteral("w2.test"), 3002, true, true),
                                       site(QStringLiteral("w-"), QStringLiteral("w3.test"), 3003)};
    // The default lookup finds no certificate files, so the secure sites use "tls internal" and
    // caddy isn't pointed at files that don't exist. The space in the root folder tests how paths
    // are quoted.
    CaddyfileOptions o = options();
    o.rootFolder = home.file(QStringLiteral("root folder"));
    for (const QString& text : {caddyfile::plain(sites, o), caddyfile::withLocalCerts(sites, o)}) {
        const QString path = home.file(QStringLiteral("Caddyfile"));
        test::writeFile(path, text.toUtf8());
        const test::ToolRun run = test::runTool(QStringLiteral("caddy"),
                                                {QStringLiteral("validate"), QStringLiteral("--config"), path,
                                                 QStringLiteral("--adapter"), QStringLiteral("caddyfile")});
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << text.toStdString();
    }
}

// A reload loads the JSON; it must be the configuration Caddy itself reads from the written file.
TEST(CaddyfileGenerator, TheJsonIsWhatCaddyMakesOfTheWrittenText) {
    test::TempHome home;
    CaddySiteConfig shop = site(QStringLiteral("My Site-2"), QStringLiteral("a.test"), 3005);
    shop.domains = {QStringLiteral("a.test"), QStringLiteral("b.test"), QStringLiteral("*.a.test"),
                    QStringLiteral("*.b.test"), QStringLiteral("evil.com")};
    QList<CaddySiteConfig> many;
    // Taking the name modulo 30 gives sites 30 to 39 the names of 0 to 9 again, so matcher names
    // collide while domains and ports stay distinct. Every seventh site, from 0, is stopped, and
    // that includes site 7, the only one with ssl.
    for (int i = 0; i < 40; ++i)
        many.append(site(QStringLiteral("s %1").arg(i % 30), QStringLiteral("s%1.test").arg(i), 4000 + i,
                         i % 7 != 0, i == 7));
    // Secure sites: some with their own certificate files, some left to the local authority, with
    // wildcards and hosts of different lengths, which Caddy reorders.
    CaddySiteConfig secureShop = shop;
    secureShop.hasSSL = true;
    QList<CaddySiteConfig> secure{secureShop};
    for (int i = 0; i < 12; ++i) {
        // The number of leading x's is i modulo 4, which varies the host length: 1 gives xt1.test,
        // 8 gives t8.test and 10 gives xxt10.test. Sites 4 and 9 are stopped, and 0, 3, 6 and 9
        // have no ssl.
        secure.append(site(QStringLiteral("t%1").arg(i), QStringLiteral("%1t%2.test").arg(QString(i % 4, u'x')).arg(i),
                           5000 + i, i % 5 != 4, i % 3 != 0));
        secure.last().domains.append(QStringLiteral("*.t%1.test").arg(i));
    }
    const QString ssl = home.file(QStringLiteral("ssl dir"));
    for (const QString& domain : {QStringLiteral("a.test"), QStringLiteral("*.b.test"), QStringLiteral("xt1.test"),
                                  QStringLiteral("*.t2.test"), QStringLiteral("xxt10.test")})
        for (const QString& suffix : {QStringLiteral(".crt"), QStringLiteral(".key")})
            test::writeFile(ssl + QLatin1Char('/') + domain + suffix, "-");
    test::writeFile(ssl + QStringLiteral("/t8.test.crt"), "-"); // no key: the local authority's
    const struct {
        QList<CaddySiteConfig> sites;
        QStringList bind;
        int httpPort;
        int httpsPort;
    } cases[] = {
        {{}, {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}, 80, 443},
        {{shop, site(QStringLiteral("off"), QStringLiteral("off.test"), 3006, false, true)}, {}, 80, 443},
        {many, {QStringLiteral("0.0.0.0"), QStringLiteral("localhost")}, 80, 443},
        {secure, {QStringLiteral("127.0.0.1"), QStringLiteral("::1")}, 80, 443},
        {secure, {}, 8080, 8443},
        {{site(QStringLiteral("i"), QStringLiteral("i.test"), 3009, true, true)}, {}, 9000, 800},
    };
    for (const auto& c : cases) {
        CaddyfileOptions o = options();
        o.adminAddress = QStringLiteral("127.0.0.1:2999");
        o.bindAddresses = c.bind;
        o.httpPort = c.httpPort;
        o.httpsPort = c.httpsPort;
        o.rootFolder = home.file(QStringLiteral("root folder"));
        o.configPath = home.file(QStringLiteral("etc/Caddyfile"));
        o.sslDir = ssl;
        // Left as options() sets it, the lookup would find nothing and every secure host would go
        // to the local authority, though this test has its certificate files on disk.
        o.fileExists = nullptr;
        test::writeFile(o.configPath, caddyfile::plain(c.sites, o).toUtf8());
        const std::optional<QByteArray> json = caddyfile::plainJson(c.sites, o);
        ASSERT_TRUE(json.has_value());
        QJsonParseError error;
        // Compared as parsed objects, so spacing and the order of keys don't count, but the order
        // within arrays does. The parse error is checked first because a failed parse would give
        // an empty object.
        const QJsonObject posted = QJsonDocument::fromJson(*json, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << json->toStdString();
        EXPECT_EQ(posted, test::caddyAdapt(o.configPath)) << json->toStdString();
    }
}

// Where only Caddy's adapter knows the JSON, the text is loaded as it is.
TEST(CaddyfileGenerator, CustomDirectivesTwiceServedHostsAndOddValuesLeaveTheJsonToCaddy) {
    CaddyfileOptions o = options();
    o.configPath = QStringLiteral("/h/.velmora/etc/Caddyfile");
    CaddySiteConfig custom = site(QStringLiteral("c"), QStringLiteral("c.test"), 3007);
    custom.customConfig = QStringLiteral("respond ok");
    const CaddySiteConfig secure = site(QStringLiteral("s"), QStringLiteral("s.test"), 3008, true, true);
    EXPECT_FALSE(caddyfile::plainJson({custom}, o));
    EXPECT_TRUE(caddyfile::plainJson({secure}, o));
    EXPECT_FALSE(caddyfile::plainJson({secure, secure}, o));
    CaddyfileOptions quoted = o;
    quoted.sslDir = QStringLiteral("/h/\"ssl\"");
    EXPECT_FALSE(caddyfile::plainJson({secure}, quoted));
    CaddyfileOptions odd = o;
    // {$HOME} is Caddyfile syntax for an environment variable, which Caddy fills in while reading
    // the file, so this host can't be copied into the JSON as it stands.
    odd.wildcardHost = QStringLiteral("*.ny1.{$HOME}.test");
    EXPECT_FALSE(caddyfile::plainJson({}, odd));
    odd = o;
    odd.configPath = QStringLiteral("Caddyfile");
    EXPECT_FALSE(caddyfile::plainJson({}, odd));
    EXPECT_TRUE(caddyfile::plainJson({site(QStringLiteral("p"), QStringLiteral("p.test"), 1)}, o));
}
