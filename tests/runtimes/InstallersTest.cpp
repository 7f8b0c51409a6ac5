/*
 * Runs the Ruby and Node.js installers end to end against a loopback HTTP server and a temporary
 * home, so that fixture tools stand in for the real ruby-install and nvm. The fixture packs each
 * tool into an archive, serves it and hands its URL and digest to a manager; install() then
 * fetches, checks and unpacks the tool if the install root lacks it, and runs it for the requested
 * version. Tests judge the result by the progress messages, the error code and texts, and what is
 * left in the root and work folders. The last test needs none of this and checks how tool output
 * is mapped to status messages.
 */
#include "runtimes/NodeBinaryManager.h"
#include "runtimes/RubyBinaryManager.h"
#include "runtimes/SystemDependencyChecker.h"

#include "RuntimeTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "support/LoopbackHttpServer.h"
#include "support/LogCapture.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;

namespace {

// Declaration order matters here: root and tmp are computed from home, and checker is bound to
// executor, so home and executor must come first. The two archive fields are filled in SetUp and
// may be changed by a test, but only before it calls ruby() or node(), which copy them into the
// configuration.
struct InstallFixture : ::testing::Test {
    TempHome home;
    ProcessCommandExecutor executor;
    SystemDependencyChecker checker{executor};
    LoopbackHttpServer server;
    QString root = home.file(QStringLiteral("root"));
    QString tmp = home.file(QStringLiteral("tmp"));
    PinnedArchive rubyInstallArchive;
    PinnedArchive nvmArchive;

    void SetUp() override {
        QDir().mkpath(tmp);
        rubyInstallArchive =
            serve(QStringLiteral("ruby-install-0.0.1"), QStringLiteral("/ruby-install.tar.gz"));
        nvmArchive = serve(QStringLiteral("nvm-0.0.1"), QStringLiteral("/nvm.tar.gz"));
    }
    // Packs the fixture folder named top and returns the digest of exactly the file being served,
    // so URL and digest agree unless a test breaks one of them. Calling it again for the same name
    // repacks the same archive path, and a digest taken earlier should then be replaced by the new
    // one.
    PinnedArchive serve(const QString& top, const QString& path) {
        const QString archive = home.file(top + QStringLiteral(".tar.gz"));
        const QByteArray digest = packArchive(fixturePath(QStringLiteral("runtimes")), top, archive);
        server.route("GET", path, HttpResponse::file(archive));
        return {server.url(path), digest};
    }
    RubyBinaryManager ruby(QStringList elsewhere = {}) {
        RubyBinaryManager::Config config;
        // The root is passed as a callback that captures this, so the manager must not outlive the
        // fixture.
        config.installRoot = [this] { return root; };
        config.home = HomePaths(home.path());
        config.rubyInstallArchive = rubyInstallArchive;
        config.extraRubyInstallLocations = elsewhere;
        config.temporaryDir = tmp;
        // A short poll keeps the tests quick, since waiting for a child process to finish or a
        // cancel to be noticed can cost up to one interval.
        config.pollInterval = std::chrono::milliseconds(20);
        return RubyBinaryManager(executor, checker, nullptr, config);
    }
    NodeBinaryManager node() {
        NodeBinaryManager::Config config;
        config.installRoot = [this] { return root; };
        config.nvmArchive = nvmArchive;
        config.nodeMirror = server.url(QStringLiteral("/dist")).toString();
        config.temporaryDir = tmp;
        config.pollInterval = std::chrono::milliseconds(20);
        return NodeBinaryManager(executor, nullptr, config);
    }
};

} // namespace

TEST_F(InstallFixture, RubyFetchesThePinnedToolAndInstallsAVersion) {
    auto manager = ruby();
    ProgressLog progress;
    LogCapture log;
    const auto outcome = manager.install(QStringLiteral("3.3.0"), progress.callback());
    ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString()
                              << outcome.error().recoverySuggestion.toStdString();
    const QStringList messages = progress.messages();
    const QStringList expectedStart{QStringLiteral("Checking system dependencies..."),
                                    QStringLiteral("System dependencies verified"),
                                    QStringLiteral("Preparing installation..."),
                                    QStringLiteral("Installing ruby-install tool..."),
                                    QStringLiteral("Downloading ruby-install from GitHub..."),
                                    QStringLiteral("Extracting ruby-install..."),
                                    QStringLiteral("Installing ruby-install to ~/.velmora..."),
                                    QStringLiteral("ruby-install installation complete"),
                                    QStringLiteral("Installing Ruby 3.3.0 with ruby-install..."),
                                    QStringLiteral("Starting Ruby 3.3.0 installation with ruby-install..."),
                                    QStringLiteral("Preparing to run ruby-install...")};
    // Only the start and the end of the sequence are fixed. What comes between depends on how the
    // tool's output is split into chunks, so it is checked with contains() instead.
    EXPECT_EQ(messages.mid(0, expectedStart.size()), expectedStart);
    EXPECT_EQ(messages.mid(messages.size() - 3),
              (QStringList{QStringLiteral("Ruby 3.3.0 installation completed successfully!"),
                           QStringLiteral("Ruby 3.3.0 installation completed successfully"),
                           QStringLiteral("Installation complete!")}));
    // The tool's output arrives as one chunk whose first matching line is about configuring.
    EXPECT_TRUE(messages.contains(QStringLiteral("Configuring Ruby build settings...")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/bin/ruby-install")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/share/ruby-install/README")));
    EXPECT_TRUE(manager.isVersionInstalled(QStringLiteral("3.3.0")).isInstalled);
    // The work folder must be empty after success as well as after failure; the other tests repeat
    // this check on their error paths.
    EXPECT_EQ(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The fixture tool prints the options it was given, so its line in the log shows which flags
    // the manager really passed on.
    EXPECT_TRUE(
        log.containsPart(QStringLiteral("fixture ruby-install: no-install-deps=1 configure=--enable-shared "
                                        "--disable-install-static-library")));
    // The version is requested as 3.3.0 but listed as 3.3.0+p0, so a listed version cannot be
    // compared with a requested one as plain text.
    EXPECT_EQ(manager.findManagedVersions().first().version, QStringLiteral("3.3.0+p0"));

    // The second installation finds the tool in the install root and fetches nothing.
    server.clearRequests();
    progress.reports.clear();
    ASSERT_TRUE(manager.install(QStringLiteral("3.2.2"), progress.callback()).ok());
    EXPECT_EQ(server.requestCount(), 0);
    // In the first run index 3 was the start of five messages about fetching the tool, and the
    // version's own message came at index 8. With the tool present those five drop out and it
    // moves up to index 3.
    EXPECT_EQ(progress.messages().at(3), QStringLiteral("Installing Ruby 3.2.2 with ruby-install..."));
}

TEST_F(InstallFixture, AFailedBuildIsReportedAndKeepsTheWorkingInstallation) {
    auto manager = ruby();
    ASSERT_TRUE(manager.install(QStringLiteral("3.3.0"), [](const QString&, double) {}).ok());
    // Make 3.3.0 "fail" to rebuild by pointing the tool at the failing version's behaviour.
    const QString tool = root + QStringLiteral("/bin/ruby-install");
    // The first installation left the tool in the install root, where the next one picks it up
    // without fetching, so this edit takes effect. If the fixture script's test were reworded, the
    // replacement would match nothing, the rebuild would succeed and the assertion after it would
    // fail.
    QByteArray script = readFile(tool);
    script.replace("[ \"$version\" = \"9.9.9\" ]",
                   "[ \"$version\" = \"9.9.9\" ] || [ \"$version\" = \"3.3.0\" ]");
    writeScript(tool, script);

    const auto outcome = manager.install(QStringLiteral("3.3.0"), [](const QString&, double) {});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().domain, QStringLiteral("RubyBinaryManager"));
    EXPECT_EQ(outcome.error().code, 15);
    // The suggestion is built from the end of the tool's output followed by the path of the full
    // log. Both ends are checked, so text added before or after them breaks this test.
    EXPECT_TRUE(outcome.error().recoverySuggestion.startsWith(
        QStringLiteral("The last lines of ruby-install's output:\nfixture ruby-install")));
    EXPECT_TRUE(outcome.error().recoverySuggestion.contains(QStringLiteral("Error: compile failed")));
    // The log stays for the user to read; the work folder with the source is gone.
    const QString log = root + QStringLiteral("/logs/ruby-3.3.0-install.log");
    EXPECT_TRUE(outcome.error().recoverySuggestion.endsWith(QStringLiteral("The full log is at ") + log));
    EXPECT_TRUE(readFile(log).contains("Error: compile failed"));
    EXPECT_EQ(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The version that worked before is still there and still answers.
    const auto rows = manager.findManagedVersions();
    // The failed rebuild must leave one row for 3.3.0, neither zero nor a second one for a copy
    // set aside. This is an assertion because first() on an empty list is undefined.
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().version, QStringLiteral("3.3.0+p0"));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/versions/.ruby-3.3.0-previous")));

    // A failed build of a new version leaves nothing behind.
    EXPECT_FALSE(manager.install(QStringLiteral("9.9.9"), [](const QString&, double) {}).ok());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/versions/ruby/9.9.9")));
}

TEST_F(InstallFixture, DownloadedCodeMustMatchThePinnedDigestAndFailuresSayWhy) {
    // The digest is swapped before ruby() copies the archive into its configuration; afterwards
    // the change would have no effect on that manager.
    rubyInstallArchive.sha256 = QByteArray(64, '0');
    auto manager = ruby();
    const auto outcome = manager.install(QStringLiteral("3.3.0"), [](const QString&, double) {});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().code, 13);
    EXPECT_EQ(outcome.error().description, QStringLiteral("The downloaded ruby-install is not the pinned release"));
    EXPECT_TRUE(outcome.error().recoverySuggestion.contains(QStringLiteral(" is not the pinned 0000")));
    EXPECT_TRUE(outcome.error().localizedDescription().contains(QStringLiteral("Nothing from it was run")));
    // The digest is compared before anything is unpacked into the root, so a refused archive
    // leaves no tool that a later installation could find and run.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/bin/ruby-install")));
    // The work folder with the refused archive is gone.
    EXPECT_EQ(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    server.route("GET", QStringLiteral("/ruby-install.tar.gz"), HttpResponse::text("gone", 404));
    const auto missing = ruby().install(QStringLiteral("3.3.0"), [](const QString&, double) {});
    // A failed download and a digest mismatch share code 13, and only the description tells them
    // apart. The digest is still the wrong one here, but the 404 ends the attempt before it is
    // compared.
    EXPECT_EQ(missing.error().code, 13);
    EXPECT_EQ(missing.error().description, QStringLiteral("Failed to download ruby-install"));
    EXPECT_TRUE(missing.error().recoverySuggestion.contains(QStringLiteral("404"))) << missing.error().recoverySuggestion.toStdString();
    EXPECT_EQ(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

TEST_F(InstallFixture, ADownloadFromAServerThatNeverAnswersCanBeCancelled) {
    // The kernel accepts the connection into the backlog; nothing ever answers it.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    rubyInstallArchive.url = QUrl(QStringLiteral("http://127.0.0.1:%1/ruby-install.tar.gz").arg(silent.serverPort()));
    auto manager = ruby();
    // install() blocks the test's own thread until it ends, so the cancel has to come from a
    // second one.
    std::thread canceller([&] {
        // Once curl runs (its log is in the work folder), the user cancels.
        QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!QDirIterator(tmp, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories).hasNext() &&
               !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // When the deadline passes this records a failure but goes on to cancel, so that install()
        // can still return and the test does not hang.
        EXPECT_FALSE(deadline.hasExpired());
        manager.cancelRunningInstallation();
    });
    const auto outcome = manager.install(QStringLiteral("3.3.0"), [](const QString&, double) {});
    // The join must come before the assertion. A failed ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole process.
    canceller.join();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().description, QStringLiteral("Installation cancelled"));
    EXPECT_EQ(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The next installation is not cancelled by the last one's cancel.
    rubyInstallArchive.url = server.url(QStringLiteral("/ruby-install.tar.gz"));
    // Serving the archive again packs it anew, so the digest is taken from that call. The ruby()
    // on the next line then copies the restored URL and digest.
    rubyInstallArchive.sha256 = serve(QStringLiteral("ruby-install-0.0.1"), QStringLiteral("/ruby-install.tar.gz")).sha256;
    EXPECT_TRUE(ruby().install(QStringLiteral("3.3.0"), [](const QString&, double) {}).ok());
}

// curl's own limits end a download from a server that never answers, or one larger than allowed
// (the application's limits are a minute and 64 MiB; here a second and a few bytes).
TEST_F(InstallFixture, DownloadsEndAtCurlsLimits) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The digest only fills the field: the transfer ends before there is a file to compare it
    // with.
    const PinnedArchive stalled{QUrl(QStringLiteral("http://127.0.0.1:%1/a.tar.gz").arg(silent.serverPort())),
                                QByteArray(64, '0')};
    FetchLimits limits;
    limits.lowSpeedSeconds = 1;
    const auto slow = fetchPinnedArchive(executor, stalled, tmp + QStringLiteral("/a.tar.gz"), tmp, nullptr, limits);
    ASSERT_FALSE(slow.ok());
    EXPECT_EQ(slow.error().kind, FetchFailure::Download);
    // 28 is curl's exit code for a timeout, which it also uses when a transfer stays below the
    // low-speed limit for the set time.
    EXPECT_TRUE(slow.error().message.contains(QStringLiteral("curl: (28)"))) << slow.error().message.toStdString();

    // Starting from default limits keeps the one-second stall limit out of the size case.
    limits = FetchLimits{};
    // A gzip file has at least 10 bytes of header and 8 of trailer, so 16 is below the size of any
    // archive. The digest is right this time, which leaves the size as the reason for failing; 63
    // is curl's code for a file over the maximum.
    limits.maxBytes = 16;
    const auto large = fetchPinnedArchive(executor, rubyInstallArchive, tmp + QStringLiteral("/b.tar.gz"), tmp, nullptr, limits);
    ASSERT_FALSE(large.ok());
    EXPECT_TRUE(large.error().message.contains(QStringLiteral("curl: (63)"))) << large.error().message.toStdString();
}

TEST_F(InstallFixture, UnsafeVersionTextsAreRefusedBeforeAnythingRuns) {
    auto manager = ruby();
    ProgressLog progress;
    // The three texts stand for a path that climbs out of the versions folder, an extra argument
    // after a space, and a text a command would read as an option.
    for (const QString& bad :
         {QStringLiteral("../../etc"), QStringLiteral("3.3.0 --foo"), QStringLiteral("-x")}) {
        EXPECT_EQ(manager.install(bad, progress.callback()).error().code, 16);
        EXPECT_EQ(node().install(bad, progress.callback()).error().code, 6);
    }
    // Both managers share this log, so an empty one shows that each refused the text before its
    // first progress message.
    EXPECT_TRUE(progress.reports.isEmpty());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(InstallFixture, RubyInstallFoundElsewhereIsUsedAsItIs) {
    const QString elsewhere = home.file(QStringLiteral("local/bin/ruby-install"));
    writeScript(elsewhere,
                readFile(fixturePath(QStringLiteral("runtimes/ruby-install-0.0.1/bin/ruby-install"))));
    auto manager = ruby({elsewhere});
    EXPECT_EQ(manager.findRubyInstallPath(), elsewhere);
    writeScript(root + QStringLiteral("/bin/ruby-install"), "#!/bin/bash\n");
    // The same manager now gives a different answer, so the lookup is made afresh on each call,
    // and the tool in the install root wins over the extra locations.
    EXPECT_EQ(manager.findRubyInstallPath(), root + QStringLiteral("/bin/ruby-install"));
}

TEST_F(InstallFixture, NodeSetsUpNvmAndInstallsAVersion) {
    auto manager = node();
    ProgressLog progress;
    const auto outcome = manager.install(QStringLiteral("20.11.0"), progress.callback());
    ASSERT_TRUE(outcome.ok()) << outcome.error().recoverySuggestion.toStdString();
    const auto& r = progress.reports;
    ASSERT_GE(r.size(), 10);
    EXPECT_EQ(r.at(0), qMakePair(QStringLiteral("Preparing Node.js installation..."), 0.0));
    EXPECT_EQ(r.at(1), qMakePair(QStringLiteral("Installing NVM first..."), 0.1));
    EXPECT_EQ(r.at(2).first, QStringLiteral("Downloading NVM from GitHub..."));
    // This fraction is compared with a tolerance because it may come from a multiplication. It is
    // also lower than the 0.1 reported just before, so a caller cannot rely on progress only
    // rising.
    EXPECT_NEAR(r.at(2).second, 0.03, 1e-9);
    EXPECT_EQ(r.last(), qMakePair(QStringLiteral("Node.js 20.11.0 installation complete!"), 1.0));
    EXPECT_TRUE(progress.messages().contains(QStringLiteral("Installing Node.js files...")));
    EXPECT_TRUE(manager.isVersionInstalled(QStringLiteral("20.11.0")).isInstalled);
    const QString wrapper = QString::fromUtf8(readFile(root + QStringLiteral("/bin/nvm")));
    EXPECT_TRUE(wrapper.contains(QStringLiteral("export NVM_DIR='") + root + QStringLiteral("/nvm'")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/bin/nvm")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(tmp + QStringLiteral("/install-node-20.11.0.sh")));

    // NVM present: straight to the version.
    progress.reports.clear();
    writeFile(root + QStringLiteral("/nvm/use-default-dir"), "");
    ASSERT_TRUE(manager.install(QStringLiteral("18.20.0"), progress.callback()).ok());
    EXPECT_EQ(progress.reports.at(1).first, QStringLiteral("Installing Node.js 18.20.0 via NVM..."));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/versions/node/18.20.0/bin/node")));
    // Wherever nvm puts its files, the version has to end up under versions/node without the
    // leading v, and no second copy may stay in nvm's own tree.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/nvm/versions/node/v18.20.0")));
}

TEST_F(InstallFixture, NodeFailuresCarryNvmsOutput) {
    auto manager = node();
    auto outcome = manager.install(QStringLiteral("9.9.9"), [](const QString&, double) {});
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().code, 5);
    EXPECT_TRUE(outcome.error().recoverySuggestion.startsWith(QStringLiteral("NVM error: ")));
    EXPECT_TRUE(outcome.error().recoverySuggestion.contains(QStringLiteral("version 9.9.9 not found")));

    // The failed installation above had already set up nvm, so there is a script to remove.
    // Calling installWithNVM directly passes by the setup that install() would do first, and the
    // missing script is reported as code 3.
    QFile::remove(root + QStringLiteral("/nvm/nvm.sh"));
    EXPECT_EQ(manager.installWithNVM(QStringLiteral("20.0.0"), [](const QString&, double) {}).error().code,
              3);
}

TEST(InstallerStatusMessages, FirstMatchingLineAndRuleDecide) {
    // A null second entry means no message. The first pair shows that blank lines and indentation
    // before the text are skipped, the second that the word Downloading alone is not enough for
    // Ruby.
    const std::pair<const char*, const char*> ruby[] = {
        {"\n  Downloading https://cache/ruby-3.3.0.tar.gz", "Downloading Ruby source code..."},
        {"Downloading something", nullptr},
        {"installing bin/ruby", "Installing Ruby files..."},
        {"install -m 755 ruby bin/", "Installing Ruby binaries..."},
        {"checking for make with gcc", "Checking system dependencies..."},
        {"\n \n", nullptr},
    };
    for (const auto& [text, expected] : ruby)
        EXPECT_EQ(RubyBinaryManager::statusMessage(QString::fromUtf8(text)),
                  expected ? std::optional<QString>(QString::fromUtf8(expected)) : std::nullopt)
            << text;
    // Line order decides first: the second line would also suit a download message, but the first
    // line already matches a rule.
    EXPECT_EQ(NodeBinaryManager::statusMessage(QStringLiteral("installing x\nDownloading node-v20")),
              QStringLiteral("Installing Node.js files..."));
    // Within one line the order of the rules decides, and the one for errors wins although the
    // line begins with Downloading.
    EXPECT_EQ(NodeBinaryManager::statusMessage(QStringLiteral("Downloading error")),
              QStringLiteral("Installation error encountered..."));
    EXPECT_EQ(NodeBinaryManager::statusMessage(QStringLiteral("  \n")), std::nullopt);
}
