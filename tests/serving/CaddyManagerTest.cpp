/*
 * Drives CaddyManager against a real Caddy process and judges it largely by what an HTTP client
 * gets back. Sites point at a loopback backend with a fixed answer, so a fetch that returns the
 * backend's text shows that the request went through Caddy to a site, while the default page shows
 * that no site matched. The manager answers through callbacks; a helper turns such a call into a
 * wait for its outcome, after which responses, log lines and written files are compared. The last
 * test starts no Caddy and checks the privileged runner alone.
 */
#include "serving/CaddyManager.h"
#include "ServingTestSupport.h"
#include "models/ProjectSite.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "serving/CaddyAdminClient.h"
#include "serving/HostsFileManager.h"
#include "support/LoopbackHttpServer.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::serving;

namespace {

class CaddyManagerTest : public ::testing::Test {
protected:
    // The hosts manager works through the privileged runner, which uses the temporary home's
    // executor, while CaddyManager gets the real process executor, so Caddy is truly launched.
    CaddyManagerTest()
        : paths(test::servingPaths(home))
        , runner(test::sandboxedRunner(paths), home.executor())
        , hosts(paths.system.hostsFile, runner) {
        // Tests that add and remove managed entries compare the file with this exact line
        // afterwards.
        test::writeFile(paths.system.hostsFile, "127.0.0.1 localhost\n");
        backend.route("GET", QStringLiteral("/"), test::HttpResponse::text("hello from the site"));
        manager = std::make_unique<CaddyManager>(paths, ServingSettings{}, executor, hosts);
    }
    // The manager goes first, while the sites, hosts manager, executor and paths it was built with
    // still exist. The explicit reset keeps that order even if the members are rearranged.
    ~CaddyManagerTest() override { manager.reset(); }

    // Status Running is only a mark on the object; no server is started for the site. The sites
    // made here share the backend's port and therefore its answer, so a response tells that some
    // site matched the host, not which one. The owner object is the parent and deletes them.
    ProjectSite* runningSite(const QString& name, const QString& domain, bool ssl = false) {
        auto* site = new ProjectSite(name, home.file(name), domain);
        site->setParent(&owner);
        site->setHttpPort(backend.port());
        site->setHasSSL(ssl);
        site->setStatus(SiteStatus::Running);
        return site;
    }

    // Passes a callback to the given call and waits up to 20 seconds for it to store the outcome.
    // The callback may run before start() returns or later; both work, because the stored value is
    // looked at only afterwards.
    CaddyOutcome wait(const std::function<void(CaddyManager::Completion)>& start) {
        std::optional<CaddyOutcome> outcome;
        start([&](const CaddyOutcome& o) { outcome = o; });
        // ASSERT macros cannot be used in a function that returns a value. A timeout is therefore
        // recorded as a test failure here and then handed on as a failed outcome, so that a
        // caller's ASSERT_TRUE stops the test.
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(20)));
        return outcome.value_or(
            CaddyOutcome::failure(CaddyManagerError::of(CaddyManagerError::Code::CaddyStartFailed)));
    }

    // Connects to the loopback address and names the site only in the Host header, so no name
    // lookup or hosts entry is involved. The result is the body, a newline and the status code,
    // for example "hello from the site\n200".
    QByteArray viaCaddy(const QString& host) {
        return test::fetch({QStringLiteral("-H"), QStringLiteral("Host: ") + host,
                            QStringLiteral("http://127.0.0.1:%1/").arg(paths.httpPort)});
    }

    // Members are initialised in the order of declaration: the paths are derived from the home,
    // the runner from both, and the hosts manager from the paths and the runner. Moving one up
    // would make it read an object that does not exist yet.
    test::TempHome home;
    ServingPaths paths;
    PrivilegedRunner runner;
    HostsFileManager hosts;
    ProcessCommandExecutor executor;
    test::LoopbackHttpServer backend;
    // Declared before the manager, so the sites it owns are destroyed after the manager that lists
    // them.
    QObject owner;
    std::unique_ptr<CaddyManager> manager;
};

} // namespace

TEST_F(CaddyManagerTest, StartedSiteIsReachableByItsTestNameWithAndWithoutTls) {
    ProjectSite* shop = runningSite(QStringLiteral("Shop"), QStringLiteral("shop.test"), true);
    // Added before the start, so the site must be served from Caddy's first configuration, without
    // a later addSite() call.
    manager->addSite(shop);
    LogCapture log;
    ASSERT_TRUE(wait([&](auto done) { manager->startCaddy(done); }));
    // Caddy's informational JSON lines on standard error are logged as what they are.
    ASSERT_TRUE(test::waitUntil([&] { return log.containsPart(QStringLiteral("[Caddy] {\"level\":\"info\"")); }));
    // Checked only after the wait above has seen an info line; on a log that is still empty this
    // would pass without proving anything.
    EXPECT_FALSE(log.containsPart(QStringLiteral("[Caddy Error] {\"level\":\"info\"")));
    EXPECT_TRUE(manager->isRunning());
    EXPECT_TRUE(manager->getStatus().processId.has_value());
    EXPECT_EQ(viaCaddy(QStringLiteral("shop.test")), QByteArray("hello from the site\n200"));
    // Unknown .test hosts get the default page.
    EXPECT_TRUE(viaCaddy(QStringLiteral("other.test")).contains("Velmora Development Server"));

    // TLS with Caddy's own authority, trusted through its root certificate only.
    const QString root = manager->rootCACandidates().first();
    // The authority's files may appear a little after the start is reported, and curl cannot
    // verify anything against a root file that is not there.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(root); }));
    const QString port = QString::number(paths.httpsPort);
    // --resolve sends shop.test to the loopback address but keeps the name in the URL. The name is
    // needed during the TLS handshake, where the certificate is chosen and checked, and a Host
    // header would come too late for that.
    EXPECT_EQ(test::fetch({QStringLiteral("--cacert"), root, QStringLiteral("--resolve"),
                           QStringLiteral("shop.test:") + port + QStringLiteral(":127.0.0.1"),
                           QStringLiteral("https://shop.test:") + port + QStringLiteral("/")}),
              QByteArray("hello from the site\n200"));
}

TEST_F(CaddyManagerTest, SiteChangesReloadThroughTheAdminInterfaceAndBurstsShareOneReload) {
    ASSERT_TRUE(wait([&](auto done) { manager->startCaddy(done); }));
    EXPECT_TRUE(viaCaddy(QStringLiteral("late.test")).contains("Velmora Development Server"));
    LogCapture log;
    int answered = 0;
    // The five sites are added without waiting in between, which makes the burst. Only successful
    // outcomes are counted, so reaching 5 means that each addSite() call got its own positive
    // answer, even where calls shared a reload.
    for (int i = 0; i < 5; ++i)
        manager->addSite(runningSite(QStringLiteral("late%1").arg(i), QStringLiteral("late%1.test").arg(i)),
                         [&](const CaddyOutcome& o) { answered += o ? 1 : 0; });
    ASSERT_TRUE(test::waitUntil([&] { return answered == 5; }));
    // One reload for each site would log five of these lines, so a limit of two leaves no room for
    // that.
    EXPECT_LE(log.lines().count(QStringLiteral("Reloaded Caddy configuration")), 2);
    // late4 is the last site added. Serving it shows that the shared reload used the newest list
    // and not the one from the start of the burst.
    EXPECT_EQ(viaCaddy(QStringLiteral("late4.test")), QByteArray("hello from the site\n200"));
}

// A reload loads JSON; Caddy then runs exactly what its own adapter makes of the written Caddyfile.
TEST_F(CaddyManagerTest, AReloadRunsWhatCaddyMakesOfTheWrittenCaddyfile) {
    // The fixture's manager was built before this change, so a new one takes its place. Caddy has
    // not been started by either of them at this point.
    paths.bindAddresses = {QStringLiteral("127.0.0.1")};
    manager = std::make_unique<CaddyManager>(paths, ServingSettings{}, executor, hosts);
    ASSERT_TRUE(wait([&](auto done) { manager->startCaddy(done); }));
    ProjectSite* shop = runningSite(QStringLiteral("Shop"), QStringLiteral("shop.test"));
    // An exact alias and a wildcard go through the comparison together. Of the two hosts fetched
    // at the end, x.shop.test can match only through the wildcard.
    shop->setAliases({QStringLiteral("api.shop.test"), QStringLiteral("*.shop.test")});
    ASSERT_TRUE(wait([&](auto done) { manager->addSite(shop, done); }));
    // A stopped site that asks for TLS takes part as well, so the comparison also covers what is
    // written for a site that is not running.
    ProjectSite* off = runningSite(QStringLiteral("Off"), QStringLiteral("off.test"), true);
    off->setStatus(SiteStatus::Stopped);
    ASSERT_TRUE(wait([&](auto done) { manager->addSite(off, done); }));
    // Asks the running Caddy itself for its configuration, so the comparison does not depend on
    // what the manager believes it has sent.
    auto running = CaddyAdminClient(manager->adminSocket())
                       .request("GET", QStringLiteral("/config/"));
    ASSERT_TRUE(running);
    // Caddy sends the configuration in chunks: "<hex size>\r\n<data>\r\n", ending with size 0.
    QByteArray config;
    // Takes one chunk in each round. With "5\r\nhello\r\n0\r\n\r\n", lineEnd is 1 and size is 5,
    // so "hello" is appended and rest moves on by 1 + 2 + 5 + 2 = 10 bytes to "0\r\n\r\n". Size 0
    // appends nothing and empties rest, which ends the loop. Sizes are hexadecimal: "1a" means 26
    // bytes.
    for (QByteArray rest = running.value().body; !rest.isEmpty();) {
        const qsizetype lineEnd = rest.indexOf("\r\n");
        const int size = rest.left(lineEnd).toInt(nullptr, 16);
        config += rest.mid(lineEnd + 2, size);
        rest = size > 0 ? rest.mid(lineEnd + 2 + size + 2) : QByteArray();
    }
    // Parsed objects are compared, so key order and white space do not count. The raw text is
    // printed on a mismatch.
    EXPECT_EQ(QJsonDocument::fromJson(config).object(), test::caddyAdapt(paths.caddyfile)) << config.toStdString();
    EXPECT_EQ(viaCaddy(QStringLiteral("api.shop.test")), QByteArray("hello from the site\n200"));
    EXPECT_EQ(viaCaddy(QStringLiteral("x.shop.test")), QByteArray("hello from the site\n200"));
}

// The fallback file server's root is a folder of its own that holds the default page only: whichever
// way a reload reaches Caddy (the JSON built here, a secure site's configuration adapted by Caddy,
// or the Caddyfile's text when Caddy's adapter cannot be run), no spelling of the Caddyfile's name
// is served, and the default page still is.
TEST_F(CaddyManagerTest, TheFallbackNeverServesTheCaddyfileAfterAReload) {
    ASSERT_TRUE(wait([&](auto done) { manager->startCaddy(done); }));
    const QString name = QFileInfo(paths.caddyfile).fileName();
    // Returns one line for each spelling that was not answered with 404, so an empty result is the
    // pass and a failing comparison prints the spelling together with what was served.
    const auto fetchAny = [&] {
        QByteArray served;
        // %43 is a percent-encoded C. The last two spellings reach the same name through a "./"
        // and a "../" step.
        for (const QString& path : QStringList{name, QStringLiteral("%43addyfile"), QStringLiteral("./") + name,
                                    QStringLiteral("index.html/../") + name}) {
            // --path-as-is stops curl from resolving "./" and "../" itself; without it the last
            // two spellings would be sent as the plain name. The path is inserted last, because
            // its %43 would count as a place marker for a later arg().
            const QByteArray answer =
                test::fetch({QStringLiteral("--path-as-is"), QStringLiteral("-H"), QStringLiteral("Host: other.test"),
                             QStringLiteral("http://127.0.0.1:%1/%2").arg(paths.httpPort).arg(path)});
            if (!answer.endsWith("404"))
                served += path.toUtf8() + ": " + answer + '\n';
        }
        return served;
    };
    EXPECT_EQ(fetchAny(), QByteArray());
    // Sites of earlier rounds stay listed. The "text" round has to be last, because it replaces
    // the Caddy binary with a script that fails, and the "secure" round still needs a working
    // adapter.
    for (const QString kind : {QStringLiteral("plain"), QStringLiteral("secure"), QStringLiteral("text")}) {
        SCOPED_TRACE(kind.toStdString());
        ProjectSite* site = runningSite(kind, kind + QStringLiteral(".test"), kind == QStringLiteral("secure"));
        if (kind == QStringLiteral("text")) {
            // Custom directives have no JSON of ours, and an adapter that cannot run leaves the text.
            test::writeFile(paths.caddyBinary, "#!/bin/sh\nexit 1\n");
            // The script must be executable to be run at all and exit with 1. The Caddy already
            // running is a separate process and goes on serving.
            QFile::setPermissions(paths.caddyBinary, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            manager->updateBinaryPath();
            site->setUseCustomCaddyConfig(true);
            site->setCustomCaddyConfig(QStringLiteral("reverse_proxy localhost:%1").arg(backend.port()));
        }
        ASSERT_TRUE(wait([&](auto done) { manager->addSite(site, done); }));
        EXPECT_EQ(viaCaddy(kind + QStringLiteral(".test")), QByteArray("hello from the site\n200"));
        EXPECT_EQ(fetchAny(), QByteArray());
        // The counterpart of the 404 checks: a fallback that answered 404 to everything would pass
        // those too.
        EXPECT_TRUE(viaCaddy(QStringLiteral("other.test")).endsWith("200")); // the default page
    }
}

TEST_F(CaddyManagerTest, ARejectedConfigurationIsAnErrorAndTheOldOneKeepsServing) {
    ProjectSite* shop = runningSite(QStringLiteral("shop"), QStringLiteral("shop.test"));
    manager->addSite(shop);
    ASSERT_TRUE(wait([&](auto done) { manager->startCaddy(done); }));
    // The site is changed in place after the manager has listed it. The reload must read its
    // present state, as no updateSite() call announces the change.
    shop->setUseCustomCaddyConfig(true);
    shop->setCustomCaddyConfig(QStringLiteral("no_such_directive 1"));
    const CaddyOutcome outcome = wait([&](auto done) { manager->reloadConfiguration(done); });
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, CaddyManagerError::Code::ConfigReloadFailed);
    // The status shows that Caddy was reached and turned the configuration down; an unreachable
    // admin endpoint would give no HTTP status.
    EXPECT_TRUE(outcome.error().message().contains(QStringLiteral("HTTP 400")))
        << outcome.error().message().toStdString();
    EXPECT_EQ(viaCaddy(QStringLiteral("shop.test")), QByteArray("hello from the site\n200"));
}

TEST_F(CaddyManagerTest, ReloadWithoutCaddyFailsAndStopFollowsTheProcess) {
    // Nothing has been started yet, so the call must still answer, with a failure, instead of
    // leaving its callback waiting.
    const CaddyOutcome reload = wait([&](auto done) { manager->reloadConfiguration(done); });
    ASSERT_FALSE(reload);
    EXPECT_TRUE(
        reload.error().message().startsWith(QStringLiteral("Failed to reload Caddy configuration: ")));

    ASSERT_TRUE(wait([&](auto done) { manager->startCaddy(done); }));
    const qint64 pid = *manager->processId();
    // Caddy ending on its own is seen at once.
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // SIGKILL cannot be caught, so Caddy has no chance to tidy up or report. The manager has to
    // notice the end of the process by itself, with no stop call.
    ASSERT_TRUE(test::waitUntil([&] { return !manager->isRunning(); }));
    EXPECT_FALSE(manager->getStatus().processId.has_value());

    // Starting again right after the kill shows that whatever the killed process left behind does
    // not block a new start.
    ASSERT_TRUE(wait([&](auto done) { manager->startCaddy(done); }));
    ASSERT_TRUE(wait([&](auto done) { manager->stopCaddy(done); }));
    EXPECT_FALSE(manager->isRunning());
    // Asks the socket as well, so the stop is confirmed by Caddy's silence and not only by the
    // manager's own state.
    EXPECT_TRUE(test::waitUntil(
        [&] { return !CaddyAdminClient(paths.adminSocket, 500).isReachable(); }));
}

// A Caddy left on the admin port by an earlier run is stopped through its admin interface, and
// the manager's own Caddy stops when the manager goes away.
TEST_F(CaddyManagerTest, LeftoverCaddyIsStoppedAndCaddyStopsWithTheManager) {
    ASSERT_TRUE(wait([&](auto done) { manager->startCaddy(done); }));
    const qint64 first = *manager->processId();
    // The same paths mean the same admin socket, so the second manager finds the first one's Caddy
    // there when it starts.
    auto second = std::make_unique<CaddyManager>(paths, ServingSettings{}, executor, hosts);
    std::optional<CaddyOutcome> started;
    second->startCaddy([&](const CaddyOutcome& o) { started = o; });
    ASSERT_TRUE(test::waitUntil([&] { return started.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(*started);
    EXPECT_TRUE(test::waitUntil([&] { return !manager->isRunning(); }));
    EXPECT_NE(*second->processId(), first);
    second.reset();
    // Checked at once, without waiting: Caddy must already have stopped answering when the
    // manager's destructor returns.
    EXPECT_FALSE(CaddyAdminClient(paths.adminSocket, 500).isReachable());
}

TEST_F(CaddyManagerTest, SitesAreMatchedByNameAndStatusCountsRunningOnes) {
    ProjectSite* a = runningSite(QStringLiteral("a"), QStringLiteral("a.test"));
    manager->addSite(a);
    // Same name as the first site, but another folder and domain, and never set to Running.
    auto* twin = new ProjectSite(QStringLiteral("a"), QStringLiteral("/elsewhere"),
                                 QStringLiteral("twin.test"), {}, &owner);
    manager->addSite(twin);
    // Updating a name that is not listed must not add it; the total of 2 below would otherwise be
    // 3.
    manager->updateSite(new ProjectSite(QStringLiteral("absent"), QStringLiteral("/x"), {}, {}, &owner));
    auto* stopped =
        new ProjectSite(QStringLiteral("b"), QStringLiteral("/b"), QStringLiteral("b.test"), {}, &owner);
    manager->addSite(stopped);
    const CaddyStatus status = manager->getStatus();
    EXPECT_EQ(status.totalSites, 2);
    // Only the first "a" was marked Running. Had its twin taken its place when added, this count
    // would be 0.
    EXPECT_EQ(status.activeSites, 1);
    EXPECT_FALSE(status.processId.has_value());
    EXPECT_EQ(status.configPath, paths.caddyfile);
    // updateSite() goes by the name alone, so the twin now replaces the first entry although its
    // folder and domain differ.
    manager->updateSite(twin);
    EXPECT_EQ(manager->sites().first().data(), twin);
}

TEST_F(CaddyManagerTest, HostsFileGetsThePrimaryDomainsOfAllSites) {
    manager->addSite(runningSite(QStringLiteral("a"), QStringLiteral("a.test")));
    auto* b = runningSite(QStringLiteral("b"), QStringLiteral("b.test"));
    // Neither the alias nor the stopped state changes the expected list: the alias is left out and
    // the stopped site's primary domain is written.
    b->setAliases({QStringLiteral("alias.test")});
    b->setStatus(SiteStatus::Stopped);
    manager->addSite(b);
    LogCapture log;
    manager->addSiteDomainsToHostsFile();
    // The call takes no callback here, so the log line is the sign that the file has been written.
    ASSERT_TRUE(test::waitUntil(
        [&] { return log.contains(QStringLiteral("Added 2 domains to hosts file: a.test, b.test")); }));
    EXPECT_EQ(hosts.managedDomains().value(),
              (QStringList{QStringLiteral("a.test"), QStringLiteral("b.test")}));
    manager->removeSiteDomainsFromHostsFile();
    ASSERT_TRUE(test::waitUntil(
        [&] { return log.containsPart(QStringLiteral("Removed 2 domains from hosts file: ")); }));
    // Byte for byte the content from before the domains were added, so removal must also take away
    // whatever was written around the entries.
    EXPECT_EQ(test::readFile(paths.system.hostsFile), QByteArray("127.0.0.1 localhost\n"));
}

TEST_F(CaddyManagerTest, ValidationUsesCaddysOwnCheck) {
    EXPECT_TRUE(wait([&](auto done) { manager->validateConfiguration(manager->caddyfileText(), done); }));
    const CaddyOutcome bad =
        wait([&](auto done) { manager->validateConfiguration(QStringLiteral(":80 {\n  nope\n}"), done); });
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message().startsWith(QStringLiteral("Invalid Caddy configuration: ")));
    ProjectSite* site = runningSite(QStringLiteral("c"), QStringLiteral("c.test"));
    EXPECT_TRUE(wait([&](auto done) { manager->validateSiteConfiguration(site, done); }));
    site->setUseCustomCaddyConfig(true);
    site->setCustomCaddyConfig(QStringLiteral("respond \"hi {{domain}}\""));
    EXPECT_TRUE(wait([&](auto done) { manager->validateSiteConfiguration(site, done); }));
    // The opened block is never closed, so this must fail even though the directive itself is
    // known.
    site->setCustomCaddyConfig(QStringLiteral("respond {"));
    EXPECT_FALSE(wait([&](auto done) { manager->validateSiteConfiguration(site, done); }));
    // Looked at after passing and failing checks alike, so neither outcome may leave a file in the
    // temporary folder.
    EXPECT_TRUE(QDir(paths.tempDir).entryList(QDir::Files).isEmpty());
}

TEST_F(CaddyManagerTest, ASnippetIsCheckedByAdaptingTheWholeCaddyfile) {
    // The site under test is never added to the manager; this other one is, so the checked text
    // holds more than the snippet's own site.
    manager->addSite(runningSite(QStringLiteral("a"), QStringLiteral("a.test")));
    ProjectSite* site = runningSite(QStringLiteral("c"), QStringLiteral("c.test"));
    site->setProjectPath(home.file(QStringLiteral("My Projects/c")));
    site->setHasSSL(true);
    site->setUseCustomCaddyConfig(true);
    // A folder with a space stays one word; the file is only read, so no certificate is needed.
    site->setCustomCaddyConfig(QStringLiteral("root * {{project_path}}/public\nfile_server"));
    const CaddyOutcome served = wait([&](auto done) { manager->validateSiteConfiguration(site, done); });
    EXPECT_TRUE(served) << (served ? std::string() : served.error().message().toStdString());

    // The first line is valid, so the message has to single out the second.
    site->setCustomCaddyConfig(QStringLiteral("respond ok\nnot_a_directive on"));
    const CaddyOutcome unknown = wait([&](auto done) { manager->validateSiteConfiguration(site, done); });
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().message().contains(QStringLiteral("unrecognized directive: not_a_directive")))
        << unknown.error().message().toStdString();

    // One closing and one opening brace, so a mere count balances. Inside a site block, the
    // closing brace would end that block and the rest would open another server on port 9999. Only
    // following the depth shows it: it falls from 0 to -1 at the first brace.
    site->setCustomCaddyConfig(QStringLiteral("respond ok\n}\n:9999 {\n    respond hijacked"));
    const CaddyOutcome outOfOrder = wait([&](auto done) { manager->validateSiteConfiguration(site, done); });
    ASSERT_FALSE(outOfOrder);
    EXPECT_TRUE(outOfOrder.error().message().contains(
        QStringLiteral("Braces in configuration close before they open")));
    EXPECT_TRUE(QDir(paths.tempDir).entryList(QDir::Files).isEmpty());
}

TEST_F(CaddyManagerTest, CertificateUtilityScriptAndTheTlsSwitchOver) {
    LogCapture log;
    ASSERT_TRUE(manager->installManagedCertificateUtilities());
    EXPECT_TRUE(log.contains(QStringLiteral("Installing managed certificate utilities...")));
    EXPECT_TRUE(QFileInfo(paths.certutilScript).isExecutable());
    EXPECT_TRUE(QFileInfo(paths.nssLibDir).isDir());
    // Cleared so that the missing line below speaks of the second call alone, which must succeed
    // without installing again.
    log.clear();
    ASSERT_TRUE(manager->installManagedCertificateUtilities());
    EXPECT_FALSE(log.contains(QStringLiteral("Installing managed certificate utilities...")));

    const auto script = [&](const QStringList& arguments) {
        return test::runTool(QStringLiteral("/bin/bash"), QStringList{paths.certutilScript} + arguments);
    };
    const test::ToolRun usage = script({});
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_EQ(usage.output, QByteArray("Velmora Managed Certificate Utility\nUsage: certutil [options]\n"
                                       "This is a simplified certificate utility for Velmora\n"));
    // A call shaped like adding a certificate ends with 0 and no output, unlike the call without
    // arguments, which prints the usage and ends with 1.
    const test::ToolRun wrong =
        script({QStringLiteral("-A"), QStringLiteral("-d"), QStringLiteral("dir"), QStringLiteral("-t"),
                QStringLiteral("trust"), QStringLiteral("-n"), QStringLiteral("name")});
    EXPECT_EQ(wrong.exitCode, 0);
    EXPECT_TRUE(wrong.output.isEmpty());
    EXPECT_EQ(script({QStringLiteral("--version")}).output,
              QByteArray("Velmora Managed Certificate Utility v1.0\n"));

    // No site asks for TLS: the plain file, and the trust step still runs (finding no root yet).
    manager->addSite(runningSite(QStringLiteral("plain"), QStringLiteral("plain.test")));
    EXPECT_TRUE(wait([&](auto done) { manager->enableSSLWithCertificateManagement(done); }));
    EXPECT_TRUE(log.contains(QStringLiteral("No SSL sites found, using HTTP-only configuration")));
    EXPECT_FALSE(QString::fromUtf8(test::readFile(paths.caddyfile)).contains(QStringLiteral("local_certs")));
    // The trust step is awaited by its log line, since its end is not what the callback reports.
    ASSERT_TRUE(test::waitUntil(
        [&] { return log.contains(QStringLiteral("Caddy root CA not found at any expected location:")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("  - Checked: ") + manager->rootCACandidates().first()));
}

TEST_F(CaddyManagerTest, StartIfNeededAnswersAtOnceWhenRunning) {
    ASSERT_TRUE(wait([&](auto done) { manager->startCaddyIfNeeded(done); }));
    LogCapture log;
    bool answered = false;
    // No wait follows, so the callback must have run before startCaddyIfNeeded() returns.
    manager->startCaddyIfNeeded([&](const CaddyOutcome& o) { answered = o.ok(); });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(log.contains(QStringLiteral("Caddy is already running")));
}

TEST(PrivilegedRunnerUse, OnlyTheExactSystemCallsOfLocalServing) {
    test::TempHome home;
    auto options = PrivilegedRunner::Options::forPaths(SystemPaths::inFolder(home.systemRoot()));
    options.elevate = false;
    // /bin/true succeeds whatever its arguments are, so the refusal of "stop ssh" below can come
    // only from the runner's own check, and no service of the machine is touched.
    options.allowedPrograms[QStringLiteral("systemctl")] = QStringLiteral("/bin/true");
    PrivilegedRunner runner(options, home.executor());
    EXPECT_TRUE(runner.runProgram(QStringLiteral("systemctl"), {QStringLiteral("try-reload-or-restart"),
                                                                QStringLiteral("systemd-resolved.service")}));
    EXPECT_FALSE(
        runner.runProgram(QStringLiteral("systemctl"), {QStringLiteral("stop"), QStringLiteral("ssh")}));
    // setcap is no program of the runner: the low-port right has its own step, which takes no path.
    EXPECT_FALSE(runner.runProgram(QStringLiteral("setcap"), {QStringLiteral("cap_net_bind_service=+ep"),
                                                              QStringLiteral("/home/u/.velmora/bin/caddy")}));
}
