#pragma once

// The real ruby-install and NVM releases (their sources in ../shared/third-party beside the source
// tree), served on loopback with stand-ins for the Ruby source and the Node.js distribution.

#include "RuntimeHomeFixture.h"
#include "process/EnvironmentActivation.h"
#include "runtimes/RuntimeSettings.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace velmora::test {

inline QString thirdParty(const QString& name) {
    return QStringLiteral(VELMORA_THIRD_PARTY_DIR "/") + name;
}

#define SKIP_WITHOUT_THIRD_PARTY()                                                                        \
    if (!QFileInfo::exists(thirdParty(QStringLiteral("README.md"))))                                     \
    GTEST_SKIP() << "../shared/third-party is not beside the source tree (" VELMORA_THIRD_PARTY_DIR ")"

inline QByteArray sha256Of(const QString& path) {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}


// Packs `parent`/`top` into an archive with the real tar ("-czf" or "-cJf").
inline void pack(const char* mode, const QString& parent, const QString& top, const QString& archive) {
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QProcess tar;
    tar.start(QStringLiteral("/usr/bin/tar"), {QString::fromLatin1(mode), archive, QStringLiteral("-C"), parent, top});
    ASSERT_TRUE(tar.waitForFinished(60000));
    ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();
}

inline QByteArray digestOf(const QString& path, QCryptographicHash::Algorithm algorithm) {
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
	printf '#!/bin/sh\necho "ruby @VERSION@ (stand-in) [x86_64-linux]"\n' > $(PREFIX)/bin/ruby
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
struct RealToolsFixture : RuntimeHomeFixture {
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
        defaults.set(velmora::runtimes::keys::rubyInstallArchiveUrl.key, server.url(QStringLiteral("/ruby-install-0.10.2.tar.gz")).toString());
        defaults.set(velmora::runtimes::keys::nvmArchiveUrl.key, server.url(QStringLiteral("/v0.40.3.tar.gz")).toString());
        defaults.set(velmora::runtimes::keys::rubyBuildsUrl.key, server.url(QStringLiteral("/pub/ruby/")).toString());
        defaults.set(velmora::runtimes::keys::nodeMirror.key, server.url(QStringLiteral("/dist")).toString());
        defaults.set(velmora::runtimes::keys::apiBaseUrl.key, server.url(QStringLiteral("/api/v1")).toString());
        createRuntimes(sha256Of(rubyInstall), sha256Of(nvm));
    }
    void TearDown() override {
        if (!previousCache.isEmpty())
            qputenv("XDG_CACHE_HOME", previousCache);
    }


    // The Ruby source stand-in of this version on the mirror, and ruby-install's versions cache
    // seeded with its digests (ruby-install would otherwise fetch those lists from the internet).
    void serveRubySource(const QString& version = QStringLiteral("3.3.0")) {
        const QString stage = home.file(QStringLiteral("stage"));
        const QString top = QStringLiteral("ruby-") + version;
        writeScript(stage + u'/' + top + QStringLiteral("/configure"), QByteArray(kConfigure).replace("@VERSION@", version.toUtf8()));
        const QString name = top + QStringLiteral(".tar.xz");
        const QString archive = home.file(QStringLiteral("mirror/") + name);
        pack("-cJf", stage, top, archive);
        server.route("GET", QStringLiteral("/pub/ruby/") + version.section(u'.', 0, 1) + u'/' + name, HttpResponse::file(archive));
        const QString cache = home.file(QStringLiteral(".cache/ruby-install/ruby/"));
        writeFile(cache + QStringLiteral("versions.txt"), version.toUtf8() + '\n');
        writeFile(cache + QStringLiteral("stable.txt"), version.toUtf8() + '\n');
        const std::pair<const char*, QCryptographicHash::Algorithm> sums[] = {
            {"md5", QCryptographicHash::Md5},
            {"sha1", QCryptographicHash::Sha1},
            {"sha256", QCryptographicHash::Sha256},
            {"sha512", QCryptographicHash::Sha512}};
        for (const auto& [sum, algorithm] : sums)
            writeFile(cache + QStringLiteral("checksums.") + QLatin1String(sum),
                      digestOf(archive, algorithm) + "  " + name.toUtf8() + '\n');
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
        return inBash(commandLine);
    }

    // A command line in bash after the user's start-up file, as a terminal of the user's runs it.
    QString inBash(const QString& commandLine) {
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


} // namespace velmora::test
