// The real ruby-install and NVM releases (their sources in ../shared/third-party beside the source
// tree) fetched, checked and run by the application on loopback stand-ins for the internet.
#include "runtimes/RuntimeInstallation.h"

#include "RuntimeHomeFixture.h"
#include "runtimes/RuntimeSettings.h"

#include "process/EnvironmentActivation.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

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

namespace {

// Packs `parent`/`top` into an archive with the real tar ("-czf" or "-cJf").
void pack(const char* mode, const QString& parent, const QString& top, const QString& archive) {
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QProcess tar;
    tar.start(QStringLiteral("/usr/bin/tar"), {QString::fromLatin1(mode), archive, QStringLiteral("-C"), parent, top});
    ASSERT_TRUE(tar.waitForFinished(60000));
    ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
}

QByteArray digestOf(const QString& path, QCryptographicHash::Algorithm algorithm) {
    return QCryptographicHash::hash(readFile(path), algorithm).toHex();
}

// A Ruby source stand-in: its configure writes a Makefile with the clean, all and install targets
// that ruby-install runs, installing a bin/ruby that says who it is and a bin/gem that notes calls.
const char* const kConfigure = R"sh(#!/bin/sh
prefix=/usr/local
for a in "$@"; do case "$a" in --prefix=*) prefix="${a#--prefix=}" ;; esac; done
printf 'PREFIX = %s\n' "$prefix" > Makefile
cat >> Makefile <<'MK'
all:
	@echo "compiling stand-in ruby"
clean:
	@true
install:
	mkdir -p $(PREFIX)/bin
	printf '#!/bin/sh\necho "ruby 3.3.0 (stand-in) [x86_64-linux]"\n' > $(PREFIX)/bin/ruby
	printf '#!/bin/sh\necho "$$@" >> "$(PREFIX)/gem-calls"\n' > $(PREFIX)/bin/gem
	chmod 755 $(PREFIX)/bin/ruby $(PREFIX)/bin/gem
MK
echo "checking for a stand-in compiler... yes"
)sh";

// A Node.js binary archive stand-in as NVM fetches it.
const char* const kNode = "#!/bin/bash\ncase \"$1\" in --version|-v) echo v20.11.0 ;; *) echo \"node $*\" ;; esac\n";
const char* const kNpm = "#!/bin/bash\nhere=\"$(cd \"${BASH_SOURCE[0]%/*}/..\" && pwd)\"\n"
                         "case \"$*\" in\n  *\"get prefix\"*) echo \"$here\" ;;\n  --version|-v) echo 10.2.4 ;;\n"
                         "  *) echo \"$*\" >> \"$here/npm-calls\" ;;\nesac\n";

// The application on a fresh home, with the real ruby-install and NVM served from loopback at
// their own digests and loopback mirrors for the Ruby source and the Node.js distribution.
struct RealTools : RuntimeHomeFixture {
    QByteArray previousCache = qgetenv("XDG_CACHE_HOME");

    void SetUp() override {
        SKIP_WITHOUT_THIRD_PARTY();
        qunsetenv("XDG_CACHE_HOME"); // ruby-install's versions cache is the one under HOME
        createSettings();
        settings->setDefaultRubyGems({QStringLiteral("bundler")});
        settings->setDefaultNodePackages({QStringLiteral("yarn")});
        const QString rubyInstall = thirdParty(QStringLiteral("ruby-install-0.10.2.tar.gz"));
        const QString nvm = thirdParty(QStringLiteral("nvm-0.40.3.tar.gz"));
        server.route("GET", QStringLiteral("/ruby-install-0.10.2.tar.gz"), HttpResponse::file(rubyInstall));
        server.route("GET", QStringLiteral("/v0.40.3.tar.gz"), HttpResponse::file(nvm));
        defaults.set(keys::rubyInstallArchiveUrl.key, server.url(QStringLiteral("/ruby-install-0.10.2.tar.gz")).toString());
        defaults.set(keys::nvmArchiveUrl.key, server.url(QStringLiteral("/v0.40.3.tar.gz")).toString());
        defaults.set(keys::rubyBuildsUrl.key, server.url(QStringLiteral("/pub/ruby/")).toString());
        defaults.set(keys::nodeMirror.key, server.url(QStringLiteral("/dist")).toString());
        defaults.set(keys::apiBaseUrl.key, server.url(QStringLiteral("/api/v1")).toString());
        createRuntimes(sha256Of(rubyInstall), sha256Of(nvm));
    }
    void TearDown() override {
        if (!previousCache.isEmpty())
            qputenv("XDG_CACHE_HOME", previousCache);
    }


    // The Ruby 3.3.0 source stand-in on the mirror, and ruby-install's versions cache seeded with
    // its digests (ruby-install would otherwise fetch those lists from the internet).
    void serveRubySource() {
        const QString stage = home.file(QStringLiteral("stage"));
        writeScript(stage + QStringLiteral("/ruby-3.3.0/configure"), kConfigure);
        const QString archive = home.file(QStringLiteral("mirror/ruby-3.3.0.tar.xz"));
        pack("-cJf", stage, QStringLiteral("ruby-3.3.0"), archive);
        server.route("GET", QStringLiteral("/pub/ruby/3.3/ruby-3.3.0.tar.xz"), HttpResponse::file(archive));
        const QString cache = home.file(QStringLiteral(".cache/ruby-install/ruby/"));
        writeFile(cache + QStringLiteral("versions.txt"), "3.3.0\n");
        writeFile(cache + QStringLiteral("stable.txt"), "3.3.0\n");
        const std::pair<const char*, QCryptographicHash::Algorithm> sums[] = {
            {"md5", QCryptographicHash::Md5},
            {"sha1", QCryptographicHash::Sha1},
            {"sha256", QCryptographicHash::Sha256},
            {"sha512", QCryptographicHash::Sha512}};
        for (const auto& [name, algorithm] : sums)
            writeFile(cache + QStringLiteral("checksums.") + QLatin1String(name),
                      digestOf(archive, algorithm) + "  ruby-3.3.0.tar.xz\n");
    }

    // The Node.js 20.11.0 binary stand-in on the mirror with index.tab and SHASUMS256.txt; a
    // tampered mirror lists another digest than the archive's.
    void serveNode(bool tampered) {
        const QString stage = home.file(QStringLiteral("stage"));
        const QString top = QStringLiteral("node-v20.11.0-linux-x64");
        writeScript(stage + u'/' + top + QStringLiteral("/bin/node"), kNode);
        writeScript(stage + u'/' + top + QStringLiteral("/bin/npm"), kNpm);
        QByteArray sums;
        for (const auto& [mode, ext] : {std::pair{"-cJf", ".tar.xz"}, std::pair{"-czf", ".tar.gz"}}) {
            const QString name = top + QLatin1String(ext);
            const QString archive = home.file(QStringLiteral("mirror/") + name);
            pack(mode, stage, top, archive);
            server.route("GET", QStringLiteral("/dist/v20.11.0/") + name, HttpResponse::file(archive));
            const QByteArray digest = tampered ? QByteArray(64, 'a') : digestOf(archive, QCryptographicHash::Sha256);
            sums += digest + "  " + name.toUtf8() + '\n';
        }
        server.route("GET", QStringLiteral("/dist/v20.11.0/SHASUMS256.txt"), HttpResponse::text(sums));
        server.route("GET", QStringLiteral("/dist/index.tab"),
                     HttpResponse::text("version\tdate\tfiles\tnpm\tv8\tuv\tzlib\topenssl\tmodules\tlts\tsecurity\n"
                                        "v20.11.0\t2024-01-09\tlinux-x64,src\t10.2.4\t11.3\t1.46.0\t1.2.13\t3.0.12\t115\t"
                                        "Iron\t-\n"));
    }

    // Activates the environment as the screens do, then runs a command line in bash after its
    // start-up file, the way a terminal of the user's would.
    QString throughShims(RuntimeEnvironment& environment, const QString& commandLine) {
        EnvironmentActivation activation(*shell, [this] { return runtimes->installRoot(); });
        std::optional<Result<void, QString>> activated;
        QObject receiver;
        activation.activateEnvironment(store->mainContext(), environment, &receiver,
                                       [&](const Result<void, QString>& r) { activated = r; });
        EXPECT_TRUE(waitUntil([&] { return activated.has_value(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(activated && activated->ok());
        ExecutionConfig config;
        config.logOutput = false;
        config.timeout = 60;
        config.environment = QMap<QString, QString>{{QStringLiteral("HOME"), home.path()},
                                                    {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
        const auto outcome = executor.execute(
            {QStringLiteral("/bin/bash"), QStringLiteral("-c"), QStringLiteral("source ~/.bashrc; ") + commandLine}, config);
        return outcome.ok() ? outcome.value().standardOutput : outcome.error().message();
    }

    QStringList stepMessages() {
        QStringList list;
        for (InstallationTask* task : store->mainContext().fetch<InstallationTask>())
            for (const auto& step : task->steps())
                list.append(step.message);
        return list;
    }
};

} // namespace

TEST_F(RealTools, RubyInstallsWithTheRealRubyInstallThroughTheQueueAndRunsThroughItsShims) {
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
    EXPECT_EQ(readFile(version + QStringLiteral("/gem-calls")), "install bundler --no-document\n");
    // The task followed ruby-install's own steps.
    const QStringList steps = stepMessages();
    EXPECT_EQ(steps.value(0), QStringLiteral("Checking system dependencies..."));
    qsizetype at = 0;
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

    EXPECT_EQ(throughShims(*env, QStringLiteral("ruby --version; command -v ruby")),
              QStringLiteral("ruby 3.3.0 (stand-in) [x86_64-linux]\n") + root() + QStringLiteral("/shims/ruby\n"));
}

TEST_F(RealTools, NodeInstallsWithTheRealNvmFromTheMirrorAndRunsThroughItsShims) {
    serveNode(false);
    auto* env = new RuntimeEnvironment(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    EnvironmentConfiguration configuration;
    configuration.nodejs = NodeConfiguration{PackageManager::Npm, std::nullopt, std::nullopt, {}};
    env->setConfiguration(configuration);
    env->setIsActive(true);
    install(env, std::chrono::seconds(180));
    ASSERT_EQ(env->installationStatus(), InstallationStatus::Installed)
        << env->installationError().value_or(QString()).toStdString();
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/nvm/nvm.sh")));
    const QString version = root() + QStringLiteral("/versions/node/20.11.0");
    EXPECT_TRUE(QFileInfo(version + QStringLiteral("/bin/node")).isExecutable());
    EXPECT_EQ(readFile(version + QStringLiteral("/npm-calls")), "install -g yarn\n");
    EXPECT_TRUE(stepMessages().contains(QStringLiteral("Downloading Node.js binary...")));
    EXPECT_EQ(QDir(home.file(QStringLiteral("tmp"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    EXPECT_EQ(throughShims(*env, QStringLiteral("node --version; command -v node")),
              QStringLiteral("v20.11.0\n") + root() + QStringLiteral("/node/shims/node\n"));
}

TEST_F(RealTools, NvmRefusesANodeArchiveWhoseChecksumDoesNotMatch) {
    serveNode(true);
    auto* env = new RuntimeEnvironment(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    install(env, std::chrono::seconds(180));
    ASSERT_EQ(env->installationStatus(), InstallationStatus::Failed);
    const QString error = env->installationError().value_or(QString());
    EXPECT_TRUE(error.startsWith(QStringLiteral("NVM installation failed\n"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Checksums do not match"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Velmora.app: refused node-v20.11.0-linux-x64.tar.xz"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("Now using node"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/versions/node/20.11.0")));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/nvm/versions/node/v20.11.0/bin/node")));
}
