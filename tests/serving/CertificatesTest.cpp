/*
 * Runs the certificate code against real tools such as openssl and Caddy, with its files in a
 * temporary home. Some tests deal with an authority that keeps one root and signs site
 * certificates with it; others with a generator that makes a certificate for one domain, adds it
 * to the system store and asks through a callback for Caddy to be reloaded. The fixture supplies
 * the paths, the runner for privileged steps and the command executor they share. The last test
 * counts how often elevation is used when the store changes.
 */
#include "ServingTestSupport.h"
#include "models/ProjectSite.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "serving/CaddyManager.h"
#include "serving/HostsFileManager.h"
#include "serving/SSLCertificateGenerator.h"
#include "serving/SSLManager.h"
#include "serving/TrustStore.h"
#include "support/LoopbackHttpServer.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::serving;

namespace {
// home is declared first because members are built in declaration order: paths is made from it,
// and runner from both. runner takes home's executor, as the fixture's own is declared after it
// and doesn't exist yet at that point.
class CertificatesTest : public ::testing::Test {
protected:
    CertificatesTest()
        : paths(test::servingPaths(home))
        , runner(test::sandboxedRunner(paths), home.executor()) {}

    // Joins exit code and output into one value, so a test can check for success by the prefix "0
    // " and search the same bytes for text.
    QByteArray openssl(const QStringList& arguments) {
        const test::ToolRun run = test::runTool(QStringLiteral("openssl"), arguments);
        return QByteArray::number(run.exitCode) + ' ' + run.output;
    }
    QFileDevice::Permissions mode(const QString& path) { return QFileInfo(path).permissions() & 0x7777; }

    test::TempHome home;
    ServingPaths paths;
    PrivilegedRunner runner;
    ProcessCommandExecutor executor;
};

// Qt reports rights both for a file's owner and for the current user, so a file of mode 0600 owned
// by whoever runs the test sets both pairs. Comparing for equality also shows that group and
// others have no rights.
const auto kOwnerFile =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
const auto kOwnerDir = kOwnerFile | QFileDevice::ExeOwner | QFileDevice::ExeUser;
} // namespace

TEST_F(CertificatesTest, AuthorityIsConstrainedToTestAndSignsLeafCertificates) {
    SSLManager authority(paths.authorityDir, executor, runner, paths.userNssDb);
    auto issued = authority.generateCertificate(QStringLiteral("shop.test"));
    ASSERT_TRUE(issued) << issued.error().message().toStdString();
    const auto [crt, key] = issued.value();
    EXPECT_EQ(mode(key), kOwnerFile);
    EXPECT_EQ(mode(authority.rootCAKeyPath()), kOwnerFile);
    EXPECT_EQ(mode(paths.authorityDir), kOwnerDir);
    EXPECT_FALSE(QFileInfo::exists(paths.authorityDir + QStringLiteral("/shop.test.csr")));
    EXPECT_FALSE(QFileInfo::exists(paths.authorityDir + QStringLiteral("/shop.test.conf")));

    EXPECT_TRUE(openssl({QStringLiteral("verify"), QStringLiteral("-CAfile"), authority.rootCAPath(), crt})
                    .startsWith("0 "));
    const QByteArray leaf = openssl({QStringLiteral("x509"), QStringLiteral("-in"), crt,
                                     QStringLiteral("-noout"), QStringLiteral("-text")});
    EXPECT_TRUE(leaf.contains("CA:FALSE"));
    EXPECT_TRUE(leaf.contains("DNS:shop.test, DNS:*.shop.test"));
    const QByteArray root = openssl({QStringLiteral("x509"), QStringLiteral("-in"), authority.rootCAPath(),
                                     QStringLiteral("-noout"), QStringLiteral("-text")});
    EXPECT_TRUE(root.contains("X509v3 Name Constraints: critical"));
    EXPECT_TRUE(root.simplified().contains("Permitted: DNS:test"));
    EXPECT_TRUE(root.contains("CN = Velmora.app Root CA"));

    // Whatever the root's key signs outside .test does not verify.
    const QString evil = home.file(QStringLiteral("evil"));
    // The alternative name is put in this file because openssl x509 -req reads the extensions from
    // it. The root permits names under test, so shop.test and *.shop.test fit and bank.com
    // doesn't. The steps that make the certificate are asserted, so that a missing file can't pass
    // for a refusal in the last verify.
    test::writeFile(evil + QStringLiteral(".cnf"), "[v3]\nsubjectAltName=DNS:bank.com\n");
    ASSERT_TRUE(openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                         evil + QStringLiteral(".key"), QStringLiteral("-out"), evil + QStringLiteral(".csr"),
                         QStringLiteral("-subj"), QStringLiteral("/CN=bank.com")})
                    .startsWith("0 "));
    ASSERT_TRUE(
        openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                 evil + QStringLiteral(".csr"), QStringLiteral("-CA"), authority.rootCAPath(),
                 QStringLiteral("-CAkey"), authority.rootCAKeyPath(), QStringLiteral("-CAcreateserial"),
                 QStringLiteral("-out"), evil + QStringLiteral(".crt"), QStringLiteral("-extfile"),
                 evil + QStringLiteral(".cnf"), QStringLiteral("-extensions"), QStringLiteral("v3")})
            .startsWith("0 "));
    EXPECT_FALSE(openssl({QStringLiteral("verify"), QStringLiteral("-CAfile"), authority.rootCAPath(),
                          evil + QStringLiteral(".crt")})
                     .startsWith("0 "));

    // Domains outside .test are refused before anything runs.
    for (const QString& bad :
         {QStringLiteral("bank.com"), QStringLiteral("a\"b.test"), QStringLiteral("x y.test")}) {
        // Two of these do end in .test and are refused for a quote and a space, so the right
        // suffix alone isn't enough.
        auto refused = authority.generateCertificate(bad);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(),
                  QStringLiteral("Failed to generate certificate for domain: ") + bad);
    }
}

TEST_F(CertificatesTest, AuthorityListsIssuedCertificatesAndTrustsItsRoot) {
    SSLManager authority(paths.authorityDir, executor, runner, paths.userNssDb);
    EXPECT_EQ(authority.installRootCA().error().message(), QStringLiteral("Root CA certificate not found"));
    ASSERT_TRUE(authority.generateCertificate(QStringLiteral("a.test")));
    // Capture starts after the first certificate, so the message comes from the second call, which
    // finds the root already made.
    LogCapture log;
    ASSERT_TRUE(authority.generateCertificate(QStringLiteral("b.test")));
    EXPECT_TRUE(log.contains(QStringLiteral("Root CA already exists")));
    // A certificate without its key isn't listed, which leaves a.test as the one entry.
    QFile::remove(paths.authorityDir + QStringLiteral("/b.test.key"));
    const QList<SSLCertificate> listed = authority.listCertificates();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].domain, QStringLiteral("a.test"));
    EXPECT_TRUE(listed[0].isValid);
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().daysTo(listed[0].expiryDate), 365, 1);
    ASSERT_TRUE(authority.installRootCA());
    EXPECT_EQ(test::readFile(paths.system.caCertificatesDir + QStringLiteral("/velmora-root-ca.crt")),
              test::readFile(authority.rootCAPath()));
    // openssl pads a one-digit day with a second space, which the parser must accept. Text without
    // a date gives an empty optional.
    EXPECT_EQ(SSLManager::parseEndDate(QStringLiteral("notAfter=Dec  5 10:00:00 2027 GMT\n")),
              QDateTime(QDate(2027, 12, 5), QTime(10, 0), Qt::UTC));
    EXPECT_FALSE(SSLManager::parseEndDate(QStringLiteral("garbage")).has_value());
}

// The Caddy manager is the Caddyfile's one writer: the generator never writes the file, it asks the
// manager (as the application wires it), which serves the secure site with the new certificate in
// one block however often the certificate is made.
TEST_F(CertificatesTest, SiteCertificateIsServedByCaddyAfterTheManagersReload) {
    test::writeFile(paths.system.hostsFile, "");
    HostsFileManager hosts(paths.system.hostsFile, runner);
    CaddyManager caddy(paths, ServingSettings{}, executor, hosts);
    std::optional<CaddyOutcome> started;
    // The outcome arrives through a callback, so an empty optional means there is no answer yet.
    // Waiting on it first keeps a start that takes too long apart from one that failed.
    caddy.startCaddy([&](const CaddyOutcome& o) { started = o; });
    ASSERT_TRUE(test::waitUntil([&] { return started.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(*started);
    test::LoopbackHttpServer backend;
    backend.route("GET", QStringLiteral("/"), test::HttpResponse::text("secure site"));
    ProjectSite site(QStringLiteral("secure"), home.file(QStringLiteral("secure")), QStringLiteral("secure.test"));
    site.setHttpPort(backend.port());
    site.setHasSSL(true);
    site.setStatus(SiteStatus::Running);
    std::optional<CaddyOutcome> added;
    caddy.addSite(&site, [&](const CaddyOutcome& o) { added = o; });
    ASSERT_TRUE(test::waitUntil([&] { return added.has_value(); }));

    SSLCertificateGenerator generator(paths, executor, runner);
    // No reload request is set yet, so making the certificate must leave the Caddyfile byte for
    // byte as it was, though the key and the system store's copy are already in place.
    const QByteArray before = test::readFile(paths.caddyfile);
    auto made = generator.generateCertificate(QStringLiteral("secure.test"), backend.port());
    ASSERT_TRUE(made) << made.error().message().toStdString();
    EXPECT_EQ(test::readFile(paths.caddyfile), before); // no second writer
    EXPECT_EQ(mode(made.value().keyPath), kOwnerFile);
    EXPECT_EQ(mode(paths.sslDir), kOwnerDir);
    EXPECT_TRUE(
        QFileInfo::exists(paths.system.caCertificatesDir + QStringLiteral("/velmora-secure.test.crt")));
    EXPECT_TRUE(
        openssl({QStringLiteral("x509"), QStringLiteral("-in"), made.value().certPath,
                 QStringLiteral("-noout"), QStringLiteral("-ext"), QStringLiteral("basicConstraints")})
            .contains("CA:FALSE"));

    int asked = 0;
    generator.setCaddyReloadRequest([&] {
        ++asked;
        // Queued, so the reload runs from a later turn of the event loop and not inside
        // generateCertificate. asked has therefore gone up when that call returns, while the new
        // configuration still has to be waited for.
        QMetaObject::invokeMethod(&caddy, [&] { caddy.reloadConfiguration({}, true); }, Qt::QueuedConnection);
    });
    const QString port = QString::number(paths.httpsPort);
    // --resolve sends the name to the loopback address without a lookup, and --cacert names the
    // site's own certificate as the one to trust. made is read at each call, so the second round
    // uses that round's certificate. The result is the body, a newline and the status.
    const auto fetchSecure = [&] {
        return test::fetch({QStringLiteral("--cacert"), made.value().certPath, QStringLiteral("--resolve"),
                            QStringLiteral("secure.test:") + port + QStringLiteral(":127.0.0.1"),
                            QStringLiteral("https://secure.test:") + port + QStringLiteral("/")});
    };
    // The second round shows that a repeat doesn't add another block for the site: its address
    // with the port must still occur once.
    for (int round = 0; round < 2; ++round) {
        made = generator.generateCertificate(QStringLiteral("secure.test"), backend.port());
        ASSERT_TRUE(made) << made.error().message().toStdString();
        EXPECT_EQ(asked, round + 1);
        EXPECT_TRUE(test::waitUntil([&] { return fetchSecure() == QByteArray("secure site\n200"); }))
            << fetchSecure().toStdString();
        EXPECT_EQ(QString::fromUtf8(test::readFile(paths.caddyfile)).count(QStringLiteral("secure.test:") + port), 1);
    }

    ASSERT_TRUE(generator.removeCertificate(QStringLiteral("secure.test")));
    EXPECT_FALSE(QFileInfo::exists(made.value().certPath));
    EXPECT_FALSE(
        QFileInfo::exists(paths.system.caCertificatesDir + QStringLiteral("/velmora-secure.test.crt")));
}

TEST_F(CertificatesTest, GeneratorRefusesBadDomainsAndNeedsNoCaddy) {
    // Points to a path with no file before the generator is built, so the success further down
    // can't come from a Caddy binary found there.
    paths.systemCaddyBinary = home.file(QStringLiteral("no-caddy-here"));
    SSLCertificateGenerator generator(paths, executor, runner);
    for (const QString& bad : {QStringLiteral("site.com"), QStringLiteral("a'b.test"),
                               QStringLiteral("a$b.test"), QStringLiteral("a/b.test")}) {
        auto refused = generator.generateCertificate(bad);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, SSLGeneratorError::Code::InvalidDomain);
    }
    EXPECT_EQ(generator.generateCertificate(QStringLiteral("site.com")).error().message(),
              QStringLiteral("Invalid domain: Domain must end with .test"));
    // This also holds when the folder hasn't been made, since listing a missing folder gives an
    // empty list.
    EXPECT_TRUE(QDir(paths.sslDir).entryList(QDir::Files).isEmpty());

    LogCapture log;
    ASSERT_TRUE(generator.generateCertificate(QStringLiteral("nocaddy.test")));
    EXPECT_TRUE(QFileInfo::exists(paths.certificatePath(QStringLiteral("nocaddy.test"))));
    // The log names this system's certificate store.
    EXPECT_TRUE(log.contains(QStringLiteral("🔑 Adding certificate to the system certificate store...")));
    EXPECT_TRUE(log.contains(QStringLiteral("✅ Added certificate to the system certificate store")));
    EXPECT_TRUE(log.contains(QStringLiteral("The certificate is now trusted by the system and ready for use!")));
    EXPECT_FALSE(log.lines().join(u'\n').contains(QStringLiteral("macOS")));
    EXPECT_FALSE(QFileInfo::exists(paths.caddyfile));
}

// Trusting a certificate in the system store and removing it again ask once each: the file and
// the store's refresh go through one elevation.
TEST_F(CertificatesTest, SystemTrustTakesOneAuthorisationPerChange) {
    const QString elevator = home.file(QStringLiteral("bin/elevate"));
    // The script adds its first argument, the program to run, as a line to a file beside itself
    // and then becomes that command through exec. One line in bin/elevations is therefore one
    // elevation.
    test::writeFile(elevator, "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/elevations\"\nexec \"$@\"\n");
    QFile::setPermissions(elevator, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    auto options = test::sandboxedRunner(paths);
    options.elevate = true;
    options.elevator = elevator;
    PrivilegedRunner elevating(options, executor);
    const QString certificate = home.file(QStringLiteral("site.crt"));
    const QByteArray pem = "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----\n";
    test::writeFile(certificate, pem);
    ASSERT_TRUE(trust::addToSystemStore(elevating, QStringLiteral("velmora-site.test"), certificate));
    const QString installed = paths.system.caCertificatesDir + QStringLiteral("/velmora-site.test.crt");
    EXPECT_EQ(test::readFile(installed), pem);
    // One /bin/sh line covers both the copy and the store's refresh; run apart, they would leave
    // two. The file isn't reset afterwards, so the removal brings the total to two lines.
    EXPECT_EQ(test::readFile(home.file(QStringLiteral("bin/elevations"))), "/bin/sh\n");
    ASSERT_TRUE(trust::removeFromSystemStore(elevating, QStringLiteral("velmora-site.test")));
    EXPECT_FALSE(QFileInfo::exists(installed));
    EXPECT_EQ(test::readFile(home.file(QStringLiteral("bin/elevations"))), "/bin/sh\n/bin/sh\n");
}
