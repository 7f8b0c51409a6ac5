/*
 * Runs the Bundler and Node package commands against stub programs and checks the arguments they
 * receive and what becomes of their output and exit status. writeStub() places a shell script in
 * the runtime's bin folder, the command under test finds it there by name, and recordedArguments()
 * reads back what the script noted. Two tests call the real bundle and npm instead, and so need
 * these installed. The last test takes no process at all and feeds JSON straight to the parsers.
 */
#include "packages/Bundler.h"
#include "packages/NodePackages.h"
#include "platform/ChildProcess.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::packages;

namespace {

// A program in `bin` that records its arguments, one a line, in `<bin>/<name>.args`, prints a
// captured output and exits with `status`.
void writeStub(const QString& bin, const QString& name, const QString& outputFile, int status,
               const QByteArray& standardError = {}) {
    // The redirection empties the file first, so it holds the arguments of the latest run only.
    // Paths go into the script inside single quotes and must not contain one themselves.
    QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (bin + QLatin1Char('/') + name).toUtf8() +
                        ".args'\n";
    if (!outputFile.isEmpty())
        script += "cat '" + outputFile.toUtf8() + "'\n";
    // The text is passed as an argument to '%s', so percent signs and backslashes in it are
    // printed unchanged, and no newline is added.
    if (!standardError.isEmpty())
        script += "printf '%s' '" + standardError + "' >&2\n";
    script += "exit " + QByteArray::number(status) + "\n";
    const QString path = bin + QLatin1Char('/') + name;
    test::writeFile(path, script);
    // The program is started as an executable file, so the owner needs the execute bit on top of
    // the permissions it was written with.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

QStringList recordedArguments(const QString& bin, const QString& name) {
    // Skipping empty parts drops the piece after the last newline; an empty argument would vanish
    // from the list as well.
    return QString::fromUtf8(test::readFile(bin + QLatin1Char('/') + name + QStringLiteral(".args")))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString output(const char* name) {
    return test::fixturePath(QStringLiteral("packages/outputs/") + QString::fromLatin1(name));
}

class CommandTest : public ::testing::Test {
protected:
    QString bin() const { return home.file(QStringLiteral("runtime/bin")); }
    QString project() const { return home.file(QStringLiteral("project")); }
    RubyProject ruby() const { return {project(), bin(), home.file(QStringLiteral("runtime/gems/default"))}; }
    NodeProject node(PackageManager manager) const { return {project(), manager, bin()}; }

    // Creates the project folder alone; the bin folder is left to the tests that need it.
    void SetUp() override { QDir().mkpath(project()); }

    // GoogleTest builds a new fixture object for each test, so stubs and argument files do not
    // carry over from one test to the next.
    test::TempHome home;
};

} // namespace

TEST_F(CommandTest, BundlerCommandsRunWithTheRuntimesFoldersAndTheNameAfterADoubleDash) {
    writeStub(bin(), QStringLiteral("bundle"), output("bundle-outdated.txt"), 1);
    auto report = runBundleOutdated(ruby());
    ASSERT_TRUE(report) << report.error().toStdString();
    EXPECT_EQ(report.value().size(), 4); // exit status 1 is a report, not a failure
    EXPECT_EQ(recordedArguments(bin(), QStringLiteral("bundle")),
              (QStringList{QStringLiteral("outdated"), QStringLiteral("--parseable")}));

    // Replaces the first stub under the same name: this one prints nothing and succeeds.
    writeStub(bin(), QStringLiteral("bundle"), {}, 0);
    ASSERT_TRUE(runBundleUpdate(ruby(), QStringLiteral("puma")));
    EXPECT_EQ(recordedArguments(bin(), QStringLiteral("bundle")),
              (QStringList{QStringLiteral("update"), QStringLiteral("--conservative"), QStringLiteral("--"),
                           QStringLiteral("puma")}));
    // A name that is not a gem name never reaches the command line.
    QFile::remove(bin() + QStringLiteral("/bundle.args"));
    EXPECT_FALSE(runBundleUpdate(ruby(), QStringLiteral("--gemfile=/etc/passwd")));
    // The stub writes this file whenever it runs, and the old one was just removed, so its absence
    // shows that no process was started.
    EXPECT_FALSE(QFile::exists(bin() + QStringLiteral("/bundle.args")));

    // The runtime's bin folder goes in front of the PATH handed in, so its programs win over
    // system ones, and both gem variables point to the same folder.
    const QMap<QString, QString> environment =
        bundleEnvironment(ruby(), {{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}});
    EXPECT_EQ(environment.value(QStringLiteral("PATH")), bin() + QStringLiteral(":/usr/bin:/bin"));
    EXPECT_EQ(environment.value(QStringLiteral("GEM_HOME")), ruby().gemHome);
    EXPECT_EQ(environment.value(QStringLiteral("GEM_PATH")), ruby().gemHome);
}

TEST_F(CommandTest, BundlerFailuresCarryTheirOutput) {
    // For outdated, status 1 means gems were found, but 2 is a real failure; with no output to
    // show, the message is built from the exit code.
    writeStub(bin(), QStringLiteral("bundle"), {}, 2);
    auto outdated = runBundleOutdated(ruby());
    ASSERT_FALSE(outdated);
    EXPECT_EQ(outdated.error(), QStringLiteral("Bundle outdated failed with exit code 2"));
    // When the program wrote to standard error, that text becomes the error and the exit code is
    // not mentioned.
    writeStub(bin(), QStringLiteral("bundle"), {}, 5, "Could not find gem nope");
    auto install = runBundleInstall(ruby());
    ASSERT_FALSE(install);
    EXPECT_EQ(install.error(), QStringLiteral("Could not find gem nope"));
    // The bytes FF and FE never occur in UTF-8, so this output cannot be decoded and the fixed
    // text takes its place. Status 1 is a failure for install, unlike for outdated.
    test::writeFile(home.file(QStringLiteral("bad.txt")), "\xff\xfe broken");
    writeStub(bin(), QStringLiteral("bundle"), home.file(QStringLiteral("bad.txt")), 1);
    EXPECT_EQ(runBundleInstall(ruby()).error(), QStringLiteral("Unknown error"));
}

TEST_F(CommandTest, RealBundlerListsTheSystemGemsOfTheFixtureOffline) {
    const QString site = test::fixturePath(QStringLiteral("packages/rails_site"));
    // With neither a bin folder nor a gem folder given, bundle is found through the environment of
    // the test process itself.
    auto ran = runTool({site, {QStringLiteral("bundle"), QStringLiteral("list")},
                        bundleEnvironment({site, std::nullopt, std::nullopt}, currentEnvironment())});
    ASSERT_TRUE(ran) << ran.error().toStdString();
    EXPECT_EQ(ran.value().exitStatus, 0) << ran.value().combined.value_or(QString()).toStdString();
    EXPECT_TRUE(ran.value().standardOutput->contains(QStringLiteral("rack (2.2.22)")));
}

TEST_F(CommandTest, PackageManagerCommandsAndTheirOutdatedReports) {
    struct Case {
        PackageManager manager;
        const char* program;
        const char* report;
        const char* outdatedWords;
        const char* updateWords;
        // How many packages the parsed report must contain.
        int marked;
    };
    // The managers differ in wording: yarn says "upgrade" where the others say "update", and pnpm
    // asks for JSON with "--format json". npm and pnpm share one report, while yarn's comes as
    // JSON lines.
    const Case cases[] = {
        {PackageManager::Npm, "npm", "npm-outdated.json", "outdated --json", "update -- left-pad", 1},
        {PackageManager::Yarn, "yarn", "yarn1-outdated.jsonl", "outdated --json", "upgrade -- left-pad", 2},
        {PackageManager::Pnpm, "pnpm", "npm-outdated.json", "outdated --format json", "update -- left-pad", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        const QString program = QString::fromLatin1(c.program);
        // Exit status 1 goes with a report here too, and must not be taken for a failure.
        writeStub(bin(), program, output(c.report), 1);
        auto report = runOutdatedCheck(node(c.manager));
        ASSERT_TRUE(report) << report.error().toStdString();
        EXPECT_EQ(report.value().size(), c.marked);
        EXPECT_EQ(report.value().value(QStringLiteral("local-greeting")).latestVersion, QStringLiteral("0.2.0"));
        // Splitting at spaces works because none of the expected arguments contains one.
        EXPECT_EQ(recordedArguments(bin(), program), QString::fromLatin1(c.outdatedWords).split(QLatin1Char(' ')));
        writeStub(bin(), program, {}, 0);
        ASSERT_TRUE(runPackageUpdate(node(c.manager), QStringLiteral("left-pad")));
        EXPECT_EQ(recordedArguments(bin(), program), QString::fromLatin1(c.updateWords).split(QLatin1Char(' ')));
    }
    // A name that starts with a dash is refused although "--" would precede it, while a scoped
    // name with @ and a slash is accepted.
    EXPECT_FALSE(runPackageUpdate(node(PackageManager::Npm), QStringLiteral("-g")));
    EXPECT_TRUE(isValidPackageName(QStringLiteral("@scope/left-pad")));
}

TEST_F(CommandTest, AManagerThatIsNotThereSaysSo) {
    // PATH holds this empty folder and nothing else, so a pnpm installed on the machine cannot be
    // found by accident.
    QDir().mkpath(bin());
    auto ran = runTool({project(), outdatedArguments(PackageManager::Pnpm), {{QStringLiteral("PATH"), bin()}}});
    ASSERT_FALSE(ran);
    EXPECT_TRUE(ran.error().contains(QStringLiteral("\"pnpm\" was not found"))) << ran.error().toStdString();
}

TEST_F(CommandTest, RealNpmInstallsTheFixturesLocalPackage) {
    // The fixture is copied to the temporary home because npm writes node_modules into the project
    // folder, which must not happen in the source tree.
    const QString site = home.file(QStringLiteral("node_site"));
    for (const char* file : {"package.json", "vendor/local-greeting/package.json", "vendor/local-greeting/index.js"})
        test::writeFile(site + QLatin1Char('/') + QString::fromLatin1(file),
                        test::readFile(test::fixturePath(QStringLiteral("packages/node_site/") + QString::fromLatin1(file))));
    auto installed = runPackageInstall({site, PackageManager::Npm, std::nullopt});
    ASSERT_TRUE(installed) << installed.error().toStdString();
    EXPECT_TRUE(QFileInfo::exists(site + QStringLiteral("/node_modules/local-greeting/index.js")));
    auto packages = readProjectPackages(site);
    ASSERT_TRUE(packages);
    ASSERT_EQ(packages.value().size(), 1);
    // The version is the text that package.json gives for the dependency, not the number of the
    // package that was installed.
    EXPECT_EQ(packages.value()[0].version, QStringLiteral("file:vendor/local-greeting"));
}

TEST(PackageJson, SectionsShapesAndOrder) {
    const QJsonDocument document = QJsonDocument::fromJson(
        R"({"dependencies":{"react":"^18","Zed":"1","@babel/core":"7","both":"1"},
            "devDependencies":{"both":"2","jest":"29"},"peerDependencies":{"x":"1"}})");
    QStringList shown;
    for (const PackageInfo& package : packagesOf(document))
        shown.append(package.name + (package.isDevDependency ? QStringLiteral(":dev") : QString()));
    // Names sort by character code: @ comes before capitals and capitals before small letters, so
    // "Zed" precedes "both". A name in both sections is listed twice, the normal dependency first,
    // and peerDependencies are left out.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("@babel/core"), QStringLiteral("Zed"), QStringLiteral("both"),
                                  QStringLiteral("both:dev"), QStringLiteral("jest:dev"), QStringLiteral("react")}));
    const QJsonDocument mixed = QJsonDocument::fromJson(R"({"dependencies":{"a":"1","b":2},"devDependencies":{"c":"1"}})");
    // One version is a number instead of a string. Skipping just that entry would leave a and c,
    // two packages, but a single one is expected.
    ASSERT_EQ(packagesOf(mixed).size(), 1);
    EXPECT_TRUE(packagesOf(QJsonDocument::fromJson("[1,2]")).isEmpty());
    // Two objects on two lines are not one JSON document, so the result is empty and the first
    // object is not used on its own.
    EXPECT_TRUE(parseOutdatedJson(QStringLiteral("{\"a\":{\"current\":\"1\",\"latest\":\"2\"}}\n"
                                                 "{\"b\":{\"current\":\"1\",\"latest\":\"2\"}}"))
                    .isEmpty());
}
