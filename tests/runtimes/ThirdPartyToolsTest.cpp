// The real ruby-install and NVM releases (their sources in ../shared/third-party beside the source
// tree) fetched, checked and run by the application on loopback stand-ins for the internet.
#include "runtimes/RuntimeInstallation.h"

#include "RuntimeTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/UserDefaults.h"
#include "platform/NotificationCenter.h"
#include "process/ShellManager.h"
#include "runtimes/RuntimeSettings.h"
#include "settings/SimplifiedAppSettings.h"
#include "support/LoopbackHttpServer.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;

namespace {

QString thirdParty(const QString& name) {
    return QStringLiteral(VELMORA_THIRD_PARTY_DIR "/") + name;
}

#define SKIP_WITHOUT_THIRD_PARTY()                                                                        \
    if (!QFileInfo::exists(thirdParty(QStringLiteral("README.md"))))                                     \
    GTEST_SKIP() << "../shared/third-party is not beside the source tree (" VELMORA_THIRD_PARTY_DIR ")"

QByteArray sha256Of(const QString& path) {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

} // namespace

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
    ASSERT_NE(sha256Of(archive), pinned::kRubyInstallSha256);
    server.route("GET", QStringLiteral("/ruby-install-0.10.2.tar.gz"), HttpResponse::file(archive));
    defaults.set(keys::rubyInstallArchiveUrl.key, server.url(QStringLiteral("/ruby-install-0.10.2.tar.gz")).toString());
    const QString tmp = home.file(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    RuntimeInstallation runtimes({defaults, settings, executor, shell, HomePaths(home.path()), {}, std::nullopt,
                                  std::nullopt, tmp});
    const auto outcome = runtimes.ruby().installRubyInstall([](const QString&, double) {});
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error().recoverySuggestion.contains(
        QStringLiteral("is not the pinned 65836158b8026992b2e96ed344f3d888112b2b105d0166ecb08ba3b4a0d91bf6")))
        << outcome.error().recoverySuggestion.toStdString();
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_FALSE(QFileInfo::exists(runtimes.installRoot() + QStringLiteral("/bin/ruby-install")));
    EXPECT_FALSE(QFileInfo::exists(runtimes.installRoot() + QStringLiteral("/share/ruby-install")));
    EXPECT_EQ(QDir(tmp).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}
