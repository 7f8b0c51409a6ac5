// A Ruby and a Node.js installation from start to end: fixture archives served on 127.0.0.1, the
// real executor, tar, bash and shell integration, a temporary HOME and a real store.
#include "RuntimeHomeFixture.h"
#include "runtimes/RuntimeSettings.h"

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;

namespace {

// Prepares a complete installation against the loopback server. SetUp fills the settings, packs
// both installer tools into archives, points the download addresses at them and only then creates
// the runtimes. The tests add an environment, call install() and look at the files left under
// root().
struct EndToEnd : RuntimeHomeFixture {
    void SetUp() override {
        // Comes first, because the lists of default packages are stored through the settings
        // object it creates.
        createSettings();
        settings->setDefaultRubyGems({QStringLiteral("bundler"), QStringLiteral("rake")});
        settings->setDefaultNodePackages({QStringLiteral("yarn")});
        // Packs one fixture folder into an archive, serves that file at the path and returns the
        // digest made while packing. The digest and the download therefore belong to the same
        // bytes.
        const auto pin = [&](const QString& top, const QString& path) {
            const QString archive = home.file(top + QStringLiteral(".tar.gz"));
            const QByteArray digest = packArchive(fixturePath(QStringLiteral("runtimes")), top, archive);
            server.route("GET", path, HttpResponse::file(archive));
            return digest;
        };
        const QByteArray rubyInstall =
            pin(QStringLiteral("ruby-install-0.0.1"), QStringLiteral("/ruby-install.tar.gz"));
        const QByteArray nvm = pin(QStringLiteral("nvm-0.0.1"), QStringLiteral("/nvm.tar.gz"));
        defaults.set(keys::rubyInstallArchiveUrl.key,
                     server.url(QStringLiteral("/ruby-install.tar.gz")).toString());
        defaults.set(keys::nvmArchiveUrl.key, server.url(QStringLiteral("/nvm.tar.gz")).toString());
        // API requests go to the local server as well, so the tests need no public host.
        defaults.set(keys::apiBaseUrl.key, server.url(QStringLiteral("/api/v1")).toString());
        // Last, since it takes the digests of the archives just packed, and by now the addresses
        // in the defaults lead to the local server.
        createRuntimes(rubyInstall, nvm);
    }
};

// Keeps the order of the steps, which the tests rely on for the first and last message.
QStringList messages(const QList<InstallationStep>& steps) {
    QStringList list;
    for (const auto& s : steps)
        list.append(s.message);
    return list;
}

} // namespace

TEST_F(EndToEnd, RubyInstallsWithDefaultGemsAndRehash) {
    auto* env =
        new RuntimeEnvironment(QStringLiteral("Ruby 3.3.0"), RuntimeType::Ruby, QStringLiteral("3.3.0"));
    install(env);
    InstallationTask* task = runtimes->installations().activeTask(env->id());
    // Once install() is back, the manager no longer counts the task as active, though its record
    // is still in the store for a short while.
    EXPECT_EQ(task, nullptr);
    // The stored error is added to the failure text; without it a broken installation would show
    // only two differing status values.
    ASSERT_EQ(env->installationStatus(), InstallationStatus::Installed)
        << env->installationError().value_or(QString()).toStdString();
    // Has to be read soon after the installation, while the finished task is still in the store.
    const auto tasks = store->mainContext().fetch<InstallationTask>();
    ASSERT_EQ(tasks.size(), 1);
    const QStringList steps = messages(tasks.first()->steps());
    EXPECT_EQ(steps.first(), QStringLiteral("Checking system dependencies..."));
    EXPECT_TRUE(steps.contains(QStringLiteral("Installing gem: bundler...")));
    EXPECT_TRUE(steps.contains(QStringLiteral("Installing gem: rake...")));
    EXPECT_EQ(steps.last(), QStringLiteral("Default Ruby gems installed successfully"));
    EXPECT_DOUBLE_EQ(tasks.first()->progress(), 1.0);
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/versions/ruby/3.3.0/bin/ruby")));
    // The file holds one line for each gem command with its arguments. It shows that both gems
    // from the settings were installed, in the order of the list and without documentation.
    EXPECT_EQ(readFile(root() + QStringLiteral("/versions/ruby/3.3.0/gem-calls")),
              "install bundler --no-document\ninstall rake --no-document\n");
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/bin/velmora-rehash")));
    // Two seconds after success the task leaves the store.
    EXPECT_TRUE(waitUntil([&] { return store->mainContext().fetch<InstallationTask>().isEmpty(); },
                          std::chrono::seconds(5)));
}

TEST_F(EndToEnd, ActiveNodeInstallsWithPackagesAndWritesItsEnvironmentFile) {
    auto* env =
        new RuntimeEnvironment(QStringLiteral("Node 20"), RuntimeType::NodeJs, QStringLiteral("20.11.0"));
    EnvironmentConfiguration config;
    // The configured package manager only decides the PACKAGE_MANAGER line. The default packages
    // still go through npm, as the npm-calls file shows.
    config.nodejs = NodeConfiguration{PackageManager::Pnpm, std::nullopt, std::nullopt, {}};
    env->setConfiguration(config);
    // Set before the installation, so that writing the environment file is part of the run being
    // tested.
    env->setIsActive(true);
    install(env);
    ASSERT_EQ(env->installationStatus(), InstallationStatus::Installed)
        << env->installationError().value_or(QString()).toStdString();
    const QString version = root() + QStringLiteral("/versions/node/20.11.0");
    EXPECT_EQ(readFile(version + QStringLiteral("/npm-calls")), "install -g yarn\n");
    // Compares the whole file, so the order of the lines, the quotes and the missing newline at
    // the end all count. The paths are built from the version folder: NODE_BIN_PATH, for example,
    // is that folder plus /bin.
    EXPECT_EQ(QString::fromUtf8(readFile(root() + QStringLiteral("/node/config/active-environment"))),
              QStringLiteral("NODE_APP_ENVIRONMENT=\"Node 20\"\nNODE_APP_VERSION=\"20.11.0\"\nNODE_ROOT=\"") +
                  version + QStringLiteral("\"\nNODE_BIN_PATH=\"") + version +
                  QStringLiteral("/bin\"\nNPM_GLOBAL_PATH=\"") + version +
                  QStringLiteral("/lib/node_modules\"\nNPM_GLOBAL_BIN_PATH=\"") + version +
                  QStringLiteral("/lib/node_modules/bin\"\nPACKAGE_MANAGER=\"pnpm\""));
}

TEST_F(EndToEnd, AFailingPackageFailsTheInstallationWithItsOutput) {
    // Replaces the list from SetUp. The failing package stands in the middle, with one name before
    // it to succeed and one after it to be skipped.
    settings->setDefaultNodePackages(
        {QStringLiteral("yarn"), QStringLiteral("broken-package"), QStringLiteral("later")});
    auto* env =
        new RuntimeEnvironment(QStringLiteral("Node 22"), RuntimeType::NodeJs, QStringLiteral("22.12.0"));
    install(env);
    EXPECT_EQ(env->installationStatus(), InstallationStatus::Failed);
    // The error names the package and carries npm's output unchanged, down to its final newline.
    EXPECT_EQ(env->installationError(),
              QStringLiteral("Failed to install package broken-package: npm ERR! 404 broken-package\n"));
    // There is no line for "later": the first failure ends the list, and what was installed before
    // it stays.
    EXPECT_EQ(readFile(root() + QStringLiteral("/versions/node/22.12.0/npm-calls")),
              "install -g yarn\ninstall -g broken-package\n");
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/node/config/active-environment")));
}
