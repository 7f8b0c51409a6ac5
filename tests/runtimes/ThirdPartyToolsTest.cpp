// The real ruby-install and NVM releases (their sources in ../shared/third-party beside the source
// tree) fetched, checked and run by the application on loopback stand-ins for the internet.
#include "runtimes/RuntimeInstallation.h"

#include "RealToolsFixture.h"


#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;


// The defaults file is new and empty, so readSetting falls back to the built-in addresses. Address
// and digest belong together: if only one of them is changed, the download no longer matches its
// pin and is refused, as the next test shows.
TEST(PinnedReleases, TheDefaultsAreTheReleasesTheDigestsBelongTo) {
    TempHome home;
    UserDefaults defaults{home.file(QStringLiteral("defaults.conf"))};
    EXPECT_EQ(settings::readSetting(defaults, keys::rubyInstallArchiveUrl),
              QStringLiteral("https://github.com/postmodern/ruby-install/releases/download/v0.10.2/"
                             "ruby-install-0.10.2.tar.gz"));
    EXPECT_EQ(settings::readSetting(defaults, keys::nvmArchiveUrl),
              QStringLiteral("https://github.com/nvm-sh/nvm/archive/refs/tags/v0.40.3.tar.gz"));
    EXPECT_EQ(pinned::kRubyInstallSha256, QByteArray("65836158b8026992b2e96ed344f3d888112b2b105d0166ecb08ba3b4a0d91bf6"));
    EXPECT_EQ(pinned::kNvmSha256, QByteArray("5f4d6aaa04a177dc93c985e31dbc411ab6b8c6e1e21d8015dbc1372625fcd1d0"));
}

// With the application's own pins, an archive of other bytes from the download address (here the
// test copy of the release, whose digest differs from the published one) is refused and not run.
TEST(PinnedReleases, AnArchiveThatIsNotThePinnedReleaseIsRefusedAndNothingRuns) {
    SKIP_WITHOUT_THIRD_PARTY();
    TempHome home;
    NotificationCenter notifications;
    UserDefaults defaults{home.file(QStringLiteral("defaults.conf"))};
    SimplifiedAppSettings settings(defaults, notifications, HomePaths(home.path()));
    ProcessCommandExecutor executor;
    ShellManager shell(HomePaths(home.path()), executor, QStringLiteral("/bin/bash"), shell::Platform::Linux);
    LoopbackHttpServer server;
    const QString archive = thirdParty(QStringLiteral("ruby-install-0.10.2.tar.gz"));
    // Guards the test itself: if this copy had the pinned digest, it would be accepted and the
    // refusal below could not be seen.
    ASSERT_NE(sha256Of(archive), pinned::kRubyInstallSha256);
    server.route("GET", QStringLiteral("/ruby-install-0.10.2.tar.gz"), HttpResponse::file(archive));
    // Only the address is redirected to the loopback server. The expected digest stays the
    // built-in one, which the error text below confirms by naming it.
    defaults.set(keys::rubyInstallArchiveUrl.key, server.url(QStringLiteral("/ruby-install-0.10.2.tar.gz")).toString());
    // The installation gets a temporary folder of its own, so that whatever it leaves behind can
    // be seen in the listing at the end.
    const QString tmp = home.file(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    RuntimeInstallation runtimes({defaults, settings, executor, shell, HomePaths(home.path()), {}, std::nullopt,
                                  std::nullopt, tmp});
    // This call returns its outcome directly, without the queue, so no waiting is needed. The
    // progress values are ignored.
    const auto outcome = runtimes.ruby().installRubyInstall([](const QString&, double) {});
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().recoverySuggestion.contains(
        QStringLiteral("is not the pinned 65836158b8026992b2e96ed344f3d888112b2b105d0166ecb08ba3b4a0d91bf6")))
        << outcome.error().recoverySuggestion.toStdString();
    // Exactly one request shows that the refusal came after a real download and that the archive
    // was not fetched again.
    EXPECT_EQ(server.requestCount(), 1);
    // Neither the launcher nor its script folder may exist, so the archive was refused before
    // anything was put into the install root.
    EXPECT_FALSE(QFileInfo::exists(runtimes.installRoot() + QStringLiteral("/bin/ruby-install")));
    EXPECT_FALSE(QFileInfo::exists(runtimes.installRoot() + QStringLiteral("/share/ruby-install")));
    EXPECT_EQ(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}


TEST_F(RealToolsFixture, RubyInstallsWithTheRealRubyInstallThroughTheQueueAndRunsThroughItsShims) {
    // The source has to be on offer before install starts, since ruby-install fetches it during
    // the run.
    serveRubySource();
    auto* env = new RuntimeEnvironment(QStringLiteral("Ruby 3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    EnvironmentConfiguration configuration;
    configuration.ruby = RubyConfiguration{};
    env->setConfiguration(configuration);
    install(env, std::chrono::seconds(180));
    ASSERT_EQ(env->installationStatus(), InstallationStatus::Installed)
        << env->installationError().value_or(QString()).toStdString();
    // ruby-install itself was fetched, checked and unpacked into the install root.
    EXPECT_TRUE(QFileInfo(root() + QStringLiteral("/bin/ruby-install")).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/share/ruby-install/ruby-install.sh")));
    const QString version = root() + QStringLiteral("/versions/ruby/3.3.0");
    EXPECT_TRUE(QFileInfo(version + QStringLiteral("/bin/ruby")).isExecutable());
    // The file holds the arguments of the gem calls made for this version. Comparing the whole
    // text proves a single call, with bundler as the only gem.
    EXPECT_EQ(readFile(version + QStringLiteral("/gem-calls")), "install bundler --no-document\n");
    // The task followed ruby-install's own steps.
    const QStringList steps = stepMessages();
    // value(0) gives an empty string when no step was reported, so the check fails cleanly instead
    // of reading past the list.
    EXPECT_EQ(steps.value(0), QStringLiteral("Checking system dependencies..."));
    qsizetype at = 0;
    // Each search starts at the position of the step found before, and other messages may lie
    // between. If "Extracting" came before "Verifying", the search from "Verifying" onwards would
    // give -1 and fail. The maximum then keeps the old position, so the remaining steps are still
    // checked from there.
    for (const char* step : {"Preparing the Ruby build...", "Downloading Ruby source code...",
                             "Verifying Ruby source code...", "Extracting Ruby source code...",
                             "Configuring Ruby build settings...", "Compiling Ruby (this may take 15-30 minutes)...",
                             "Installing Ruby files...", "Default Ruby gems installed successfully"}) {
        const qsizetype found = steps.indexOf(QString::fromLatin1(step), at);
        EXPECT_GE(found, at) << step << " in order among\n" << steps.join(u'\n').toStdString();
        at = std::max(at, found);
    }
    // Nothing is left in the temporary folder, and the source was not put under ~/src.
    EXPECT_EQ(QDir(home.file(QStringLiteral("tmp"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("src"))));

    // The version line proves that the installed Ruby runs. The path from command -v proves that
    // the shell found it in the shims folder and not a Ruby of the host.
    EXPECT_EQ(throughShims(*env, QStringLiteral("ruby --version; command -v ruby")),
              QStringLiteral("ruby 3.3.0 (stand-in) [x86_64-linux]\n") + root() + QStringLiteral("/shims/ruby\n"));
}

TEST_F(RealToolsFixture, NodeInstallsWithTheRealNvmFromTheMirrorAndRunsThroughItsShims) {
    // With false the served checksums fit the archive; the test below passes true to make them
    // differ.
    serveNode(false);
    auto* env = new RuntimeEnvironment(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    EnvironmentConfiguration configuration;
    configuration.nodejs = NodeConfiguration{PackageManager::Npm, std::nullopt, std::nullopt, {}};
    env->setConfiguration(configuration);
    env->setIsActive(true);
    install(env, std::chrono::seconds(180));
    ASSERT_EQ(env->installationStatus(), InstallationStatus::Installed)
        << env->installationError().value_or(QString()).toStdString();
    // NVM's own script lives under nvm in the install root, apart from the Node versions it
    // installs.
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/nvm/nvm.sh")));
    // The folder name has no leading v, unlike NVM's own v20.11.0 folder that the next test looks
    // at.
    const QString version = root() + QStringLiteral("/versions/node/20.11.0");
    EXPECT_TRUE(QFileInfo(version + QStringLiteral("/bin/node")).isExecutable());
    // Yarn is installed globally although npm is the chosen package manager.
    EXPECT_EQ(readFile(version + QStringLiteral("/npm-calls")), "install -g yarn\n");
    EXPECT_TRUE(stepMessages().contains(QStringLiteral("Downloading Node.js binary...")));
    EXPECT_EQ(QDir(home.file(QStringLiteral("tmp"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // Node's shims have their own folder, node/shims, while Ruby's sit directly in shims. The v in
    // the output comes from node itself.
    EXPECT_EQ(throughShims(*env, QStringLiteral("node --version; command -v node")),
              QStringLiteral("v20.11.0\n") + root() + QStringLiteral("/node/shims/node\n"));
}

TEST_F(RealToolsFixture, NvmRefusesANodeArchiveWhoseChecksumDoesNotMatch) {
    serveNode(true);
    auto* env = new RuntimeEnvironment(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    install(env, std::chrono::seconds(180));
    ASSERT_EQ(env->installationStatus(), InstallationStatus::Failed);
    // The stored error starts with a fixed first line, followed by output of the run. The checks
    // below look for the checksum message and the refused archive in it.
    const QString error = env->installationError().value_or(QString());
    EXPECT_TRUE(error.startsWith(QStringLiteral("NVM installation failed\n"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Checksums do not match"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Velmora.app: refused node-v20.11.0-linux-x64.tar.xz"))) << error.toStdString();
    // NVM prints this once it has switched to a version, so its absence shows that the run stopped
    // before that point.
    EXPECT_FALSE(error.contains(QStringLiteral("Now using node"))) << error.toStdString();
    // Both places are checked: the application's version folder and the folder in which NVM keeps
    // its own installs.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/versions/node/20.11.0")));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/nvm/versions/node/v20.11.0/bin/node")));
}
