/*
 * Runs the Caddy and dnsmasq installers against a loopback HTTP server and a temporary home. A
 * test packs small shell scripts into an archive, serves it at the path the settings point to and
 * pins a digest, so the download, the check, the unpacking and the trial run can each be made to
 * fail. Installers report through callbacks, so tests wait for an optional to be filled before
 * they look at the disk. Later tests use the dnsmasq of the machine: its startup, a taken port,
 * its answers over DNS and the resolver file.
 */
#include "ServingTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "serving/CaddyInstaller.h"
#include "serving/CaddyManager.h"
#include "serving/DNSMasqManager.h"
#include "serving/DnsmasqConfig.h"
#include "serving/HostsFileManager.h"
#include "support/LoopbackHttpServer.h"
#include "support/LogCapture.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QMutex>

#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::serving;

namespace {

// Shared setup in which both downloads lead to the loopback server and no system program is found.
// A test that wants the machine's own Caddy or dnsmasq sets that path again before it creates a
// manager or process.
class InstallersTest : public ::testing::Test {
protected:
    InstallersTest()
        : paths(test::servingPaths(home))
        , runner(test::sandboxedRunner(paths), home.executor())
        , hosts(paths.system.hostsFile, runner) {
        settings.caddyDownloadBase = server.url(QString()).toString();
        settings.dnsmasqDownloadBase = settings.caddyDownloadBase;
        // Names files that don't exist, so that a Caddy or dnsmasq installed on the test machine
        // cannot stand in and hide a failed download.
        paths.systemCaddyBinary = home.file(QStringLiteral("no-system-caddy"));
        paths.systemDnsmasqBinary = home.file(QStringLiteral("no-system-dnsmasq"));
    }

    // A gzip tar archive of the given files (path relative to the archive root, content).
    QByteArray archive(const QList<QPair<QString, QByteArray>>& files) {
        // The counter gives each archive a folder of its own, fixture-1, fixture-2 and so on;
        // otherwise a caddy file from one archive could end up in the next.
        const QString root = home.file(QStringLiteral("fixture-%1").arg(++m_fixtures));
        for (const auto& [path, content] : files) {
            test::writeFile(root + QLatin1Char('/') + path, content);
            // tar records the mode, so the script is still executable after unpacking.
            QFile::setPermissions(root + QLatin1Char('/') + path,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // Lies beside the packed folder, not in it, so tar doesn't try to pack its own output.
        const QString out = root + QStringLiteral(".tar.gz");
        EXPECT_EQ(test::runTool(QStringLiteral("tar"), {QStringLiteral("-czf"), out, QStringLiteral("-C"),
                                                        root, QStringLiteral(".")})
                      .exitCode,
                  0);
        return test::readFile(out);
    }
    static QString sha256(const QByteArray& data) {
        return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    }
    // Body and pin are separate so that a test can serve an archive that doesn't match its digest,
    // or pin none at all. The pin goes to the field for this machine's architecture, the same one
    // the route's path is made from.
    void serveCaddy(const QByteArray& body, const QString& pin) {
        const QString arch = CaddyInstaller::detectArchitecture();
        server.route("GET", QUrl(settings.caddyArchiveUrl(arch)).path(), test::HttpResponse{200, {}, body});
        (arch == QStringLiteral("arm64") ? settings.caddySha256Arm64 : settings.caddySha256Amd64) = pin;
    }
    CaddyOutcome installCaddy(QStringList* progress = nullptr) {
        // A new manager for each call, so a second installation can learn of the first only from
        // the disk.
        CaddyManager manager(paths, settings, executor, hosts);
        std::optional<CaddyOutcome> outcome;
        QMutex mutex;
        manager.installCaddy(
            [&](const QString& message, double) {
                // Messages may arrive from a thread other than the test's, so the list is changed
                // under a lock.
                QMutexLocker lock(&mutex);
                if (progress)
                    progress->append(message);
            },
            [&](const CaddyOutcome& o) { outcome = o; });
        // EXPECT is needed here, as ASSERT would return without a value from a function that must
        // give one.
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
        if (outcome && *outcome) {
            EXPECT_EQ(manager.caddyBinaryPath(), paths.caddyBinary);
        }
        // With no outcome in time the caller gets a failure, so its own assertion stops the test
        // instead of reading an empty optional.
        return outcome.value_or(CaddyOutcome::failure({}));
    }

    // Members are built in this order, which the constructor relies on: paths need home, runner
    // needs paths, and hosts needs both. The server exists too by the time the constructor body
    // asks for its address.
    test::TempHome home;
    ServingPaths paths;
    ServingSettings settings;
    PrivilegedRunner runner;
    HostsFileManager hosts;
    ProcessCommandExecutor executor;
    test::LoopbackHttpServer server;
    int m_fixtures = 0;
};

// Succeeds only when its first argument is version; any other call exits with 1.
const QByteArray kGoodCaddy = "#!/bin/sh\n[ \"$1\" = version ] && echo v2.8.4 && exit 0\nexit 1\n";

} // namespace

TEST_F(InstallersTest, CaddyIsDownloadedCheckedAndInstalled) {
    const QByteArray body = archive({{QStringLiteral("caddy"), kGoodCaddy}});
    serveCaddy(body, sha256(body));
    QStringList progress;
    ASSERT_TRUE(installCaddy(&progress));
    EXPECT_EQ(test::readFile(paths.caddyBinary), kGoodCaddy);
    EXPECT_TRUE(QFileInfo(paths.caddyBinary).isExecutable());
    EXPECT_EQ(progress.first(), QStringLiteral("Preparing Caddy installation..."));
    EXPECT_EQ(progress.last(), QStringLiteral("Caddy installation complete!"));
    // The archive and what was unpacked from it must be gone after a success too.
    EXPECT_TRUE(QDir(paths.tempDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // The program is in place now, so the second run ends after its first message, with no
    // download or unpacking reported.
    progress.clear();
    ASSERT_TRUE(installCaddy(&progress));
    EXPECT_EQ(progress, QStringList{QStringLiteral("Preparing Caddy installation...")});
}

// Each case breaks a different step: the digest check, the missing pin, the search for the program
// and its trial run. All four go through the same folders in turn, so a leftover from one would
// show up in its check of the bin folder.
TEST_F(InstallersTest, NothingUncheckedIsLeftAtTheManagedPath) {
    struct Case {
        const char* name;
        QByteArray body;
        bool pinBody;
        QString expected;
    };
    const QByteArray noBinary = archive({{QStringLiteral("README"), "x"}});
    const QByteArray broken = archive({{QStringLiteral("caddy"), "#!/bin/sh\nexit 3\n"}});
    const QList<Case> cases{
        {"error page in place of the archive", "<html>not found</html>", false,
         QStringLiteral("SHA-256 mismatch")},
        {"no pinned digest", noBinary, false, QStringLiteral("no SHA-256 digest is pinned")},
        {"archive without the program", noBinary, true,
         QStringLiteral("Caddy binary not found in extracted archive")},
        {"program that does not run", broken, true, QStringLiteral("Caddy binary verification failed")},
    };
    for (const Case& c : cases) {
        // Picks one of three pins. With pinBody set it is the body's true digest; for the README
        // archive without it, none; for the HTML page, the digest of the unrelated text "other",
        // which gives the mismatch.
        serveCaddy(c.body, c.pinBody ? sha256(c.body) : (c.body == noBinary ? QString() : sha256("other")));
        const CaddyOutcome outcome = installCaddy();
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_TRUE(outcome.error().message().startsWith(QStringLiteral("Failed to install Caddy: ")))
            << c.name;
        EXPECT_TRUE(outcome.error().message().contains(c.expected))
            << c.name << outcome.error().message().toStdString();
        // Hidden files are listed as well, so a partial file under a dotted name would also be
        // caught.
        EXPECT_TRUE(QDir(paths.binDir).entryList(QDir::Files | QDir::Hidden).isEmpty()) << c.name;
    }
}

// Needs a real Caddy at /usr/bin/caddy. No digest is pinned, so the served bytes can't be
// accepted, yet the installation succeeds with the system program.
TEST_F(InstallersTest, DistributionCaddyStandsInWhenTheDownloadCannotBeChecked) {
    paths.systemCaddyBinary = QStringLiteral("/usr/bin/caddy");
    serveCaddy("not an archive", QString());
    ASSERT_TRUE(installCaddy());
    // QFileInfo follows links, so the sizes agree whether the managed path holds a copy or a link.
    EXPECT_EQ(QFileInfo(paths.caddyBinary).size(), QFileInfo(QStringLiteral("/usr/bin/caddy")).size());
}

TEST_F(InstallersTest, ArchitectureNames) {
    LogCapture log;
    EXPECT_EQ(CaddyInstaller::architectureFor(QStringLiteral("arm64e")), QStringLiteral("arm64"));
    EXPECT_EQ(CaddyInstaller::architectureFor(QStringLiteral("x86_64")), QStringLiteral("x86_64"));
    // An unknown machine name falls back to x86_64 and leaves a line in the log instead of
    // failing.
    EXPECT_EQ(CaddyInstaller::architectureFor(QStringLiteral("riscv64")), QStringLiteral("x86_64"));
    EXPECT_TRUE(log.contains(QStringLiteral("Unknown architecture: riscv64, defaulting to x86_64")));
    // The release files say amd64 where the architecture is called x86_64, so the settings must
    // translate it. Only the end is compared because the address begins with the loopback
    // server's.
    EXPECT_TRUE(settings.caddyArchiveUrl(QStringLiteral("x86_64"))
                    .endsWith(QStringLiteral(
                        "/caddyserver/caddy/releases/download/v2.8.4/caddy_2.8.4_linux_amd64.tar.gz")));
}

TEST_F(InstallersTest, DnsmasqIsBuiltFromItsCheckedSourceArchive) {
    // Stands in for the real build: make writes a shell script as src/dnsmasq that prints a
    // version line. The doubled backslashes leave \n for printf to turn into line ends, and the
    // tabs are required by make.
    const QByteArray makefile =
        "all:\n\tmkdir -p src && printf '#!/bin/sh\\necho \"Dnsmasq version 2.91  Copyright\"\\n' "
        "> src/dnsmasq && chmod +x src/dnsmasq\nclean:\n\trm -f src/dnsmasq\n";
    const QByteArray body = archive({{QStringLiteral("dnsmasq-2.91/Makefile"), makefile}});
    server.route("GET", QStringLiteral("/dnsmasq/dnsmasq-2.91.tar.gz"), test::HttpResponse{200, {}, body});
    settings.dnsmasqSha256 = sha256(body);
    DNSMasqManager manager(paths, settings, executor, runner);
    EXPECT_FALSE(manager.isInstalled());
    std::optional<DNSMasqOutcome> outcome;
    manager.install([&](const DNSMasqOutcome& o) { outcome = o; });
    // Called while the first installation is still running. It must be ignored, so its callback
    // fails the test if it is ever reached.
    manager.install([&](const DNSMasqOutcome&) { ADD_FAILURE() << "a second installation started"; });
    EXPECT_TRUE(manager.isInstalling());
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    ASSERT_TRUE(*outcome) << outcome->error().message().toStdString();
    EXPECT_TRUE(manager.isInstalled());
    EXPECT_EQ(manager.installationProgress(), QStringLiteral("Installation completed successfully!"));
    std::optional<QString> version;
    // A failure stores an empty string, so the wait ends in either case and the comparison below
    // reports it.
    manager.getVersion([&](const auto& v) { version = v ? v.value() : QString(); });
    ASSERT_TRUE(test::waitUntil([&] { return version.has_value(); }));
    EXPECT_EQ(*version, QStringLiteral("Dnsmasq version 2.91  Copyright"));
    ASSERT_TRUE(manager.uninstall());
    EXPECT_FALSE(QFileInfo::exists(paths.dnsmasqBinary));
}

// No route is set up for the source archive, so the installation has to fail. Afterwards the flag
// must be cleared, the reason kept in the progress text, and both the managed path and the
// temporary folder left empty.
TEST_F(InstallersTest, DnsmasqFailuresKeepNothingAndSayWhy) {
    DNSMasqManager manager(paths, settings, executor, runner);
    settings.dnsmasqSha256 = sha256("the real archive");
    std::optional<DNSMasqOutcome> outcome;
    manager.install([&](const DNSMasqOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().code, DNSMasqError::Code::InstallationFailed);
    EXPECT_TRUE(manager.installationProgress().startsWith(
        QStringLiteral("Installation failed: Failed to install dnsmasq: ")));
    EXPECT_FALSE(manager.isInstalling());
    EXPECT_FALSE(QFileInfo::exists(paths.dnsmasqBinary));
    EXPECT_TRUE(QDir(paths.tempDir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    std::optional<QString> error;
    // Here success stores the empty string, so an unexpected version fails the comparison instead
    // of blocking the wait.
    manager.getVersion([&](const auto& v) { error = v ? QString() : v.error().message(); });
    ASSERT_TRUE(test::waitUntil([&] { return error.has_value(); }));
    EXPECT_EQ(*error, QStringLiteral("dnsmasq is not installed"));
    // Nothing is running at this point; cancelling still replaces the failure text.
    manager.cancelInstallation();
    EXPECT_EQ(manager.installationProgress(), QStringLiteral("Installation cancelled"));
}

// The distribution's dnsmasq is used as it is, as Caddy's is: installing downloads nothing, and
// no digest needs pinning for it.
TEST_F(InstallersTest, TheSystemDnsmasqIsUsedWithoutADownload) {
    paths.systemDnsmasqBinary = QStringLiteral("/usr/sbin/dnsmasq");
    ASSERT_TRUE(QFileInfo(paths.systemDnsmasqBinary).isExecutable()) << "dnsmasq is in scripts/install-deps.sh";
    ASSERT_TRUE(settings.dnsmasqSha256.isEmpty());
    DNSMasqManager manager(paths, settings, executor, runner);
    // True before install() is called, because the system program counts as an installation.
    EXPECT_TRUE(manager.isInstalled());
    std::optional<DNSMasqOutcome> outcome;
    manager.install([&](const DNSMasqOutcome& o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    ASSERT_TRUE(*outcome) << outcome->error().message().toStdString();
    EXPECT_EQ(manager.installationProgress(), QStringLiteral("Using dnsmasq at /usr/sbin/dnsmasq"));
    EXPECT_FALSE(QFileInfo::exists(paths.dnsmasqBinary));
    std::optional<QString> version;
    manager.getVersion([&](const auto& v) { version = v ? v.value() : QString(); });
    ASSERT_TRUE(test::waitUntil([&] { return version.has_value(); }));
    // Compares the beginning only, since the version depends on the distribution.
    EXPECT_TRUE(version->startsWith(QStringLiteral("Dnsmasq version"))) << version->toStdString();
    EXPECT_EQ(DnsmasqProcess(paths).programPath(), QStringLiteral("/usr/sbin/dnsmasq"));
}

// A dnsmasq whose port is taken ends at once: that start is a failure with dnsmasq's reason.
TEST_F(InstallersTest, ADnsmasqThatExitsAtOnceIsAFailureWithItsReason) {
    paths.systemDnsmasqBinary = QStringLiteral("/usr/sbin/dnsmasq");
    // Holds the UDP port until the test ends, so dnsmasq cannot bind it.
    QUdpSocket taken;
    ASSERT_TRUE(taken.bind(QHostAddress::LocalHost, quint16(paths.dnsPort)));
    DnsmasqProcess process(paths);
    auto started = test::startDnsmasq(process);
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().contains(QStringLiteral("Address already in use"))) << started.error().toStdString();
    EXPECT_FALSE(process.isRunning());
}

TEST(DnsmasqConfig, Texts) {
    const QString config = dnsmasq::configurationText();
    // Size and line count guard the whole text against accidental edits. With 38 line feeds and
    // none at the end, it has 39 lines. A deliberate change to the configuration has to update
    // both numbers.
    EXPECT_EQ(config.size(), 865);
    EXPECT_EQ(config.count(u'\n'), 38);
    EXPECT_TRUE(config.endsWith(QStringLiteral("log-facility=-")));
    EXPECT_EQ(dnsmasq::resolverText().size(), 139);
    // The tilde makes systemd-resolved use the domain for routing only: names under test go to
    // this server, and test is not added as a search suffix.
    EXPECT_EQ(
        dnsmasq::resolvedDropInText(),
        QStringLiteral(
            "# .test domain resolver for Velmora DNSMasq\n# This tells systemd-resolved to use our DNSMasq "
            "server for .test domains\n\n[Resolve]\nDNS=127.0.0.1:15353\nDomains=~test\n"));
}

// The real dnsmasq answers every .test name with the loopback address.
TEST_F(InstallersTest, RealDnsmasqAnswersTestNames) {
    paths.systemDnsmasqBinary = QStringLiteral("/usr/sbin/dnsmasq");
    DnsmasqProcess process(paths);
    ASSERT_TRUE(test::startDnsmasq(process));
    const QString port = QString::number(paths.dnsPort);
    QByteArray answer;
    // dnsmasq may not answer yet right after its start, so the query is repeated, each try limited
    // to one second. The result of the wait is ignored because the check below also shows the last
    // answer.
    test::waitUntil([&] {
        answer =
            test::runTool(QStringLiteral("dig"), {QStringLiteral("+short"), QStringLiteral("+time=1"),
                                                  QStringLiteral("+tries=1"), QStringLiteral("@127.0.0.1"),
                                                  QStringLiteral("-p"), port, QStringLiteral("x.test")})
                .output.trimmed();
        return answer == "127.0.0.1";
    });
    EXPECT_EQ(answer, QByteArray("127.0.0.1"));
    // pgrep exits with 0 when at least one command line matches, which proves that the pattern
    // finds the process just started on this port.
    EXPECT_EQ(
        test::runTool(QStringLiteral("pgrep"), {QStringLiteral("-f"), dnsmasq::processPattern(paths.dnsPort)})
            .exitCode,
        0);
    // The written file must carry the port of this test, not the default one.
    EXPECT_EQ(QString::fromUtf8(test::readFile(paths.dnsmasqConfig)),
              dnsmasq::configurationText(paths.dnsPort));
    process.stop();
    EXPECT_TRUE(test::waitUntil([&] { return !process.isRunning(); }));

    DNSMasqManager manager(paths, settings, executor, runner);
    std::optional<DNSMasqOutcome> configured;
    manager.configureSystemResolver([&](const DNSMasqOutcome& o) { configured = o; });
    // The resolver text is compared with the test's port as well, so the server and the file that
    // points to it agree.
    ASSERT_TRUE(test::waitUntil([&] { return configured.has_value(); }));
    EXPECT_TRUE(*configured);
    EXPECT_EQ(QString::fromUtf8(test::readFile(paths.system.resolverFile)),
              dnsmasq::resolvedDropInText(paths.dnsPort));
}
