/*
 * Runs the certificate step of the edit sheet end to end and checks each change in the site's
 * flag, in the stored row and in the directory of trusted certificates. The fixture builds its
 * collaborators on one another, starts Caddy and waits for its answer, and its apply() turns the
 * asynchronous call into a blocking one. The first test is a chain in which each change starts
 * from the state the previous one left. The second skips that helper so that it can delete the
 * site while the work is under way.
 */
#include "EditSiteFixture.h"
#include "models/SiteProcessController.h"
#include "models/SiteRunner.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "serving/CaddyManager.h"
#include "serving/HostsFileManager.h"
#include "serving/SSLCertificateGenerator.h"
#include "serving/ServingTestSupport.h"
#include "sites/lifecycle/SiteManager.h"
#include "sites/sheets/EditSiteCertificates.h"
#include "support/LogCapture.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace velmora;
using namespace velmora::serving;
using namespace velmora::sites::sheets;
using namespace Qt::StringLiterals;

namespace {

// Starts and stops nothing, so SiteRunner gets a controller but no project process is launched.
class IdleController : public SiteProcessController {
public:
    Result<void, QString> startSite(const SiteSnapshot&) override { return {}; }
    Result<void, QString> startSite(const SiteSnapshot&, const ProjectProcess&) override { return {}; }
    void stopSite(const SiteSnapshot&) override {}
};

// The real site manager and certificate generator over a running Caddy in the temporary home.
struct EditSiteCertificatesTest : ::testing::Test, test::EditSiteFixture {
    // Members are initialized in the order declared, and each is handed earlier ones: runner needs
    // paths, hosts needs runner, generator needs all three. Keep that order.
    ServingPaths paths = test::servingPaths(home);
    PrivilegedRunner runner{test::sandboxedRunner(paths), home.executor()};
    HostsFileManager hosts{paths.system.hostsFile, runner};
    ProcessCommandExecutor executor;
    SSLCertificateGenerator generator{paths, executor, runner};
    IdleController controller;
    SiteRunner siteRunner{controller, std::chrono::milliseconds(20)};
    std::unique_ptr<CaddyManager> caddy;
    std::unique_ptr<sites::SiteManager> manager;
    std::unique_ptr<EditSiteCertificates> certificates;

    EditSiteCertificatesTest() {
        test::writeFile(paths.system.hostsFile, "127.0.0.1 localhost\n");
        caddy = std::make_unique<CaddyManager>(paths, ServingSettings{}, executor, hosts);
        manager = std::make_unique<sites::SiteManager>(*caddy, siteRunner, hosts, generator);
        certificates = std::make_unique<EditSiteCertificates>(*context, *manager, generator);
        // startCaddy() below needs a binary at the sandboxed path, so the link comes first. The
        // tests therefore need Caddy installed at /usr/bin/caddy.
        EXPECT_TRUE(QFile::link(u"/usr/bin/caddy"_s, paths.caddyBinary));
        std::optional<CaddyOutcome> started;
        caddy->startCaddy([&](const CaddyOutcome& o) { started = o; });
        EXPECT_TRUE(test::waitUntil([&] { return started.has_value(); }, std::chrono::seconds(20)));
    }
    // Goes from user to used: certificates was given the manager, and the manager was given Caddy.
    ~EditSiteCertificatesTest() override {
        certificates.reset();
        manager.reset();
        caddy.reset(); // stops Caddy and waits for it
    }
    // The ASSERT leaves only this helper when the wait runs out, so the calling test goes on to
    // its own checks.
    void apply(const SslChange& change) {
        bool done = false;
        certificates->apply(*site, change, [&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }, std::chrono::seconds(60)));
    }
    // For shop.test this looks for velmora-shop.test.crt.
    bool trusted(const QString& domain) {
        return QFileInfo::exists(paths.system.caCertificatesDir + u"/velmora-"_s + domain + u".crt"_s);
    }
};

} // namespace

TEST_F(EditSiteCertificatesTest, TheNewDomainGetsTheCertificateAndThePreviousOneLosesIt) {
    LogCapture log;
    // The values are: SSL wanted, new domain, whether the domain changed, previous domain. Here
    // the domain stays, so both names are equal.
    apply({true, u"shop.test"_s, false, u"shop.test"_s});
    EXPECT_TRUE(site->hasSSL());
    EXPECT_TRUE(trusted(u"shop.test"_s));
    EXPECT_EQ(stored(u"SELECT has_ssl FROM project_sites"_s).toInt(), 1);
    EXPECT_TRUE(log.contains(u"🔐 Generating SSL certificate for edited site: shop.test"_s));

    // SSL stays on under a new domain: made for the new one, removed for the previous one.
    site->setDomain(u"market.test"_s);
    apply({true, u"market.test"_s, true, u"shop.test"_s});
    EXPECT_TRUE(trusted(u"market.test"_s));
    EXPECT_FALSE(trusted(u"shop.test"_s));

    apply({false, u"market.test"_s, false, u"market.test"_s});
    EXPECT_FALSE(site->hasSSL());
    EXPECT_FALSE(trusted(u"market.test"_s));
    EXPECT_EQ(stored(u"SELECT has_ssl FROM project_sites"_s).toInt(), 0);
    EXPECT_TRUE(log.contains(u"🔓 Removing SSL certificate for edited site: market.test"_s));
}

TEST_F(EditSiteCertificatesTest, ASiteDeletedMeanwhileIsLeftAlone) {
    bool done = false;
    // Called directly because the fixture's apply() would not return until the work was done,
    // leaving no moment to delete the site.
    certificates->apply(*site, {true, u"shop.test"_s, false, u"shop.test"_s}, [&] { done = true; });
    QPointer<ProjectSite> guard(site);
    context->remove(site);
    ASSERT_TRUE(context->save().ok());
    site = nullptr;
    {
        QEventLoop loop; // the store's deleteLater runs as the application's loop would run it
        // Deletion is deferred to the event loop, so the site still exists here and can be
        // connected to. The timer ends the loop after five seconds if it never goes.
        QObject::connect(guard.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Counting starts after the test's own save, so only a save made by the certificate work would
    // show up.
    int saves = 0;
    QObject::connect(context, &ModelContext::saved, context, [&] { ++saves; });
    // The certificate is still made; what follows it must not reach for the site or save, and the
    // certificate, with no site to use it, is not left trusted.
    ASSERT_TRUE(test::waitUntil([&] { return done; }, std::chrono::seconds(60)));
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(test::waitUntil([&] { return !trusted(u"shop.test"_s); }, std::chrono::seconds(30)));
    EXPECT_EQ(saves, 0);
}
