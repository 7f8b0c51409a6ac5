/*
 * Runs the search for build tools and a package manager against the machine itself, then against
 * probe paths in a temporary home, where an absent file or a small bash script takes the place of
 * a tool. What checkAllDependencies finds feeds the next steps: missingDependencies goes into the
 * install calls and missingPackages into the suggested command. Version parsing is tested on fixed
 * strings without starting a process. Asynchronous calls answer through a receiver object, so
 * their tests wait for the answer before reading it.
 */
#include "runtimes/SystemDependencyChecker.h"

#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "support/TempHome.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::runtimes;
using namespace velmora::test;
using Dep = SystemDependencyChecker::SystemDependency;

// The default probes look at the host, so this passes only on a machine with a C tool chain and
// apt-get. The fields named after Xcode and Homebrew carry the results for those two.
TEST(SystemDependencyChecker, FindsThisMachinesToolChainAndPackageManager) {
    ProcessCommandExecutor executor;
    SystemDependencyChecker checker(executor);
    // Created before the check, because the summary line is logged while the check runs.
    LogCapture log;
    const auto result = checker.checkAllDependencies();
    EXPECT_TRUE(result.isXcodeCommandLineToolsInstalled);
    EXPECT_TRUE(result.xcodeCommandLineToolsVersion.has_value());
    EXPECT_TRUE(result.isHomebrewInstalled);
    // The path is an optional: an empty one never equals a string, so this also proves that a path
    // was found.
    EXPECT_EQ(result.homebrewPath, QStringLiteral("/usr/bin/apt-get"));
    EXPECT_TRUE(result.homebrewVersion.has_value());
    EXPECT_TRUE(result.missingDependencies.isEmpty());
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_TRUE(log.contains(
        QStringLiteral("SystemDependencyChecker: Dependency check complete. Missing: 0, Warnings: 0")));
}

TEST(SystemDependencyChecker, ReportsBothMissingInOrder) {
    TempHome home;
    ProcessCommandExecutor executor;
    SystemDependencyChecker::Probes probes;
    // home.file only names a path here and nothing is written to it, so the compiler is absent
    // while make and the header keep their system paths. One absent part is enough to report the
    // whole tool chain as missing.
    probes.compilers = {home.file(QStringLiteral("cc"))};
    probes.make = QStringLiteral("/usr/bin/make");
    probes.header = QStringLiteral("/usr/include/stdio.h");
    probes.packageManagers = {home.file(QStringLiteral("brew"))};
    SystemDependencyChecker checker(executor, probes);
    const auto result = checker.checkAllDependencies();
    // List equality depends on order: build tools come before the package manager.
    EXPECT_EQ(result.missingDependencies, (QList<Dep>{Dep::XcodeCommandLineTools, Dep::Homebrew}));
    // An absent tool is reported as missing and not as a warning; warnings are for tools that are
    // present without a readable version.
    EXPECT_TRUE(result.warnings.isEmpty());
    EXPECT_FALSE(result.homebrewPath.has_value());
    EXPECT_FALSE(result.xcodeCommandLineToolsVersion.has_value());

    // A compiler without the C headers is no tool chain either.
    probes.compilers = {QStringLiteral("/usr/bin/cc")};
    probes.header = home.file(QStringLiteral("stdio.h"));
    EXPECT_FALSE(SystemDependencyChecker(executor, probes).checkBuildTools().isInstalled);
}

TEST(SystemDependencyChecker, FoundWithoutVersionWarns) {
    TempHome home;
    ProcessCommandExecutor executor;
    // The script prints nothing and exits with 3, so the file is found as a program but yields no
    // version.
    writeFile(home.file(QStringLiteral("brew")), "#!/bin/bash\nexit 3\n");
    // Qt's permission flags are hexadecimal digits, not octal: 7 for owner, 7 for user, 5 for
    // group and 5 for others, which is rwxr-xr-x on disk.
    QFile::setPermissions(home.file(QStringLiteral("brew")), QFileDevice::Permissions(0x7755));
    SystemDependencyChecker::Probes probes;
    probes.packageManagers = {home.file(QStringLiteral("brew"))};
    const auto result = SystemDependencyChecker(executor, probes).checkAllDependencies();
    EXPECT_TRUE(result.isHomebrewInstalled);
    EXPECT_EQ(result.homebrewPath, home.file(QStringLiteral("brew")));
    // The whole list is compared, so the host's own compiler, still found by the default probes,
    // must not add a second warning.
    EXPECT_EQ(result.warnings,
              QStringList{QStringLiteral("Homebrew is installed but version could not be determined")});
}

TEST(SystemDependencyChecker, ParsesVersionTexts) {
    using C = SystemDependencyChecker;
    // The number after "clang version" counts, not the build number 1500.3.9.4 in the brackets.
    EXPECT_EQ(
        C::parseClangVersion(QStringLiteral("Apple clang version 15.0.0 (clang-1500.3.9.4)\nTarget: arm64")),
        QStringLiteral("15.0.0"));
    EXPECT_EQ(C::parseClangVersion(QStringLiteral("Debian clang version 14.0.6\n")),
              QStringLiteral("14.0.6"));
    // A gcc banner holds a version number too, but without the clang wording there is no result.
    EXPECT_EQ(C::parseClangVersion(QStringLiteral("gcc (Debian 12.2.0-14) 12.2.0")), std::nullopt);
    // The package revision is left out: 12.2.0-14 in the brackets does not turn the answer into
    // anything but 12.2.0.
    EXPECT_EQ(C::parseCompilerVersion(QStringLiteral("cc (Debian 12.2.0-14) 12.2.0\nCopyright")),
              QStringLiteral("12.2.0"));
    // The commit count and hash after the release are cut off, so 4.2.21-12-gabc1234 gives 4.2.21.
    EXPECT_EQ(C::parseHomebrewVersion(QStringLiteral("Homebrew 4.2.21-12-gabc1234\nHomebrew/homebrew-core")),
              QStringLiteral("4.2.21"));
    // The number alone is not enough; the text has to carry the name Homebrew.
    EXPECT_EQ(C::parseHomebrewVersion(QStringLiteral("brew 1.0")), std::nullopt);
    EXPECT_EQ(C::parsePackageManagerVersion(QStringLiteral("/usr/bin/apt-get"),
                                            QStringLiteral("apt 2.6.1 (amd64)\n")),
              QStringLiteral("2.6.1"));
    // Raw values match by exact case, so the display spelling in the next check finds nothing.
    EXPECT_EQ(C::fromRaw(QStringLiteral("homebrew")), Dep::Homebrew);
    EXPECT_EQ(C::fromRaw(QStringLiteral("Homebrew")), std::nullopt);
    EXPECT_EQ(C::rawValue(Dep::XcodeCommandLineTools), QStringLiteral("xcode-command-line-tools"));
}

TEST(SystemDependencyChecker, InstallingMissingDependenciesOnlyPointsTheWay) {
    ProcessCommandExecutor executor;
    QList<QUrl> opened;
    // The callback collects addresses instead of opening a browser. No privileged runner is
    // passed, so nothing can be installed and the returned list names what is still missing.
    SystemDependencyChecker checker(
        executor, {}, [&](const QUrl& u) { opened.append(u); }, QUrl(QStringLiteral("https://brew.sh")));
    EXPECT_TRUE(checker.installMissingDependencies({}).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(checker.installMissingDependencies({Dep::XcodeCommandLineTools, Dep::Homebrew}),
              (QList<Dep>{Dep::XcodeCommandLineTools, Dep::Homebrew}));
    // Two dependencies were asked for, yet exactly one page is opened.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://brew.sh"))});
}

TEST(SystemDependencyChecker, AsyncCheckAnswersOnTheReceiver) {
    ProcessCommandExecutor executor;
    SystemDependencyChecker checker(executor);
    QObject receiver;
    std::optional<SystemDependencyChecker::DependencyCheckResult> result;
    // The optional is both result and done flag: it stays empty until the callback has run.
    checker.checkAsync(&receiver, [&](auto r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(result->isXcodeCommandLineToolsInstalled);
}

namespace {
// dpkg-query as Debian's answers "-W -f=${Status} <package>": these two are not installed.
void writeDpkgQuery(const QString& path) {
    // The package is the third argument, after -W and the format. An absent package gives a
    // message on stderr and exit code 1; any other name gives the installed status with no line
    // break.
    writeFile(path, "#!/bin/bash\ncase \"$3\" in\n  libyaml-dev|zlib1g-dev) echo \"dpkg-query: no packages found "
                    "matching $3\" >&2; exit 1 ;;\n  *) printf 'install ok installed' ;;\nesac\n");
    QFile::setPermissions(path, QFileDevice::Permissions(0x7755));
}
} // namespace

TEST(SystemDependencyChecker, NamesTheMissingBuildPackagesAndInstallsThemWithOnePrivilegedRun) {
    TempHome home;
    ProcessCommandExecutor executor;
    SystemDependencyChecker::Probes probes;
    // Only the package query is replaced, so the tool chain counts as missing because of the two
    // packages alone.
    probes.dpkgQuery = home.file(QStringLiteral("dpkg-query"));
    writeDpkgQuery(probes.dpkgQuery);
    const auto result = SystemDependencyChecker(executor, probes).checkAllDependencies();
    EXPECT_FALSE(result.isXcodeCommandLineToolsInstalled);
    EXPECT_EQ(result.missingDependencies, QList<Dep>{Dep::XcodeCommandLineTools});
    EXPECT_EQ(result.missingPackages, (QStringList{QStringLiteral("libyaml-dev"), QStringLiteral("zlib1g-dev")}));
    EXPECT_TRUE(SystemDependencyChecker::recoverySuggestion(result).endsWith(
        QStringLiteral("with: sudo apt-get install -y libyaml-dev zlib1g-dev")));

    // Without a privileged runner nothing is installed: the caller shows the command instead.
    EXPECT_EQ(SystemDependencyChecker(executor, probes).installMissingDependencies(result.missingDependencies),
              QList<Dep>{Dep::XcodeCommandLineTools});

    // With one, apt-get runs once with exactly the missing packages (a stand-in for apt-get here).
    PrivilegedRunner::Options options = home.runnerOptions();
    SystemDependencyChecker::allowPackageInstall(options);
    const QString calls = home.file(QStringLiteral("apt-calls"));
    // Set after allowPackageInstall, so this path is the one that stays for apt-get.
    options.allowedPrograms[QStringLiteral("apt-get")] = home.file(QStringLiteral("apt-get"));
    // Each call appends its arguments as one line. A second run would add a second line and break
    // the exact comparison below.
    writeFile(home.file(QStringLiteral("apt-get")), "#!/bin/bash\necho \"$*\" >> '" + calls.toUtf8() + "'\n");
    QFile::setPermissions(home.file(QStringLiteral("apt-get")), QFileDevice::Permissions(0x7755));
    PrivilegedRunner runner(options, executor);
    SystemDependencyChecker checker(executor, probes, {}, QUrl(), &runner);
    QObject receiver;
    std::optional<QList<Dep>> failed;
    checker.installAsync(&receiver, result.missingDependencies, [&](QList<Dep> f) { failed = f; });
    ASSERT_TRUE(waitUntil([&] { return failed.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(failed->isEmpty());
    QFile file(calls);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("install -y libyaml-dev zlib1g-dev\n"));

    // The allow-list holds the build packages only.
    EXPECT_EQ(runner.runProgram(QStringLiteral("apt-get"), {QStringLiteral("install"), QStringLiteral("-y"),
                                                            QStringLiteral("openssh-server")})
                  .error()
                  .code,
              PrivilegedError::Code::NotAllowed);
}
