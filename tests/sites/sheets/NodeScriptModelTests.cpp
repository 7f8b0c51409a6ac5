/*
 * Tests how a choice of package.json scripts becomes a ProjectProcess: a default script is picked,
 * a command line is built for the site's package manager, and both may be edited before
 * createProcess() checks and trims them. The model works from the site and the script map it is
 * given, without a sheet. Since the command is later run by a shell, one test passes it to a real
 * bash with a fake npm and looks at the arguments that arrive.
 */
#include "models/ProjectSite.h"
#include "models/RuntimeEnvironment.h"
#include "sites/sheets/NodeScriptModel.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::sites::sheets;
using namespace Qt::StringLiterals;

namespace {

// The owner is the QObject parent of the site and of each environment, so they are deleted with
// the fixture and need no cleanup of their own.
struct NodeScriptModelTest : ::testing::Test {
    QObject owner;
    ProjectSite* site =
        new ProjectSite(u"Storefront"_s, u"/tmp/storefront"_s, std::nullopt, std::nullopt, &owner);

    // Without a manager the environment gets no configuration at all, which is a different case
    // from one that names npm.
    void useNode(std::optional<PackageManager> manager) {
        auto* node = new RuntimeEnvironment(u"Node"_s, RuntimeType::NodeJs, u"20.11.0"_s);
        node->setParent(&owner);
        if (manager) {
            EnvironmentConfiguration configuration;
            configuration.nodejs = NodeConfiguration{};
            configuration.nodejs->packageManager = *manager;
            node->setConfiguration(configuration);
        }
        site->addEnvironment(node);
    }
};

} // namespace

TEST_F(NodeScriptModelTest, TheDefaultIsAWebScriptElseTheFirstScript) {
    // "dev" wins although "build" sorts before it, so being recognised as a web script outranks
    // the order.
    NodeScriptModel web(*site,
                        {{u"build"_s, u"vite build"_s}, {u"dev"_s, u"vite"_s}, {u"lint"_s, u"eslint ."_s}});
    web.selectDefaultScript();
    EXPECT_EQ(web.selectedScript(), u"dev"_s);
    EXPECT_TRUE(web.isWebProcess());
    EXPECT_EQ(web.customCommand(), u"npm run dev"_s);

    // "lint" is written first, yet "build" is picked: first means first in sorted order, not in
    // the order of the list.
    NodeScriptModel tasks(*site, {{u"lint"_s, u"eslint ."_s}, {u"build"_s, u"vite build"_s}});
    tasks.selectDefaultScript();
    EXPECT_EQ(tasks.selectedScript(), u"build"_s);
    EXPECT_FALSE(tasks.isWebProcess());
    EXPECT_EQ(tasks.customCommand(), u"npm run build"_s);

    // With nothing to select, the web flag keeps its initial true and the command stays empty,
    // which blocks creation.
    NodeScriptModel none(*site, {});
    none.selectDefaultScript();
    EXPECT_TRUE(none.selectedScript().isEmpty());
    EXPECT_TRUE(none.customCommand().isEmpty());
    EXPECT_TRUE(none.isWebProcess());
    EXPECT_FALSE(none.canCreateProcess());
}

TEST_F(NodeScriptModelTest, ThePackageManagerOfTheSitesNodeEnvironmentRunsTheScript) {
    const struct {
        std::optional<PackageManager> manager;
        QString command;
    } cases[] = {{std::nullopt, u"npm run start"_s},
                 {PackageManager::Npm, u"npm run start"_s},
                 {PackageManager::Yarn, u"yarn start"_s},
                 {PackageManager::Pnpm, u"pnpm run start"_s}};
    // The site is not reset between the cases, so the environment added last must decide: yarn is
    // expected in the third case although two npm ones came before.
    for (const auto& c : cases) {
        useNode(c.manager);
        NodeScriptModel model(*site, {{u"start"_s, u"node server.js"_s}});
        model.selectDefaultScript();
        EXPECT_EQ(model.customCommand(), c.command);
    }
}

TEST_F(NodeScriptModelTest, PickingARowReplacesTheCommandAndNamesSortByCharacterCode) {
    NodeScriptModel model(*site, {{u"assets"_s, u"a"_s}, {u"Build"_s, u"b"_s}, {u"serve"_s, u"s"_s}});
    // Capitals come before small letters by character code, 'B' being 66 and 'a' 97, so "Build"
    // leads where a sort that ignores case would put "assets" first.
    EXPECT_EQ(model.sortedScriptNames(), (QStringList{u"Build"_s, u"assets"_s, u"serve"_s}));
    model.selectDefaultScript();
    model.setCustomCommand(u"npm run serve -- --port 4000"_s);
    model.setWebProcess(false);
    // Picking a row discards the command edited by hand, including its extra arguments. The second
    // argument sets the web flag, as the later call with true shows after it was switched off.
    model.selectScript(u"assets"_s, false);
    EXPECT_EQ(model.customCommand(), u"npm run assets"_s);
    model.selectScript(u"serve"_s, true);
    EXPECT_TRUE(model.isWebProcess());
}

TEST_F(NodeScriptModelTest, CreatingAProcessChecksTheChoiceAndTrimsTheCommand) {
    NodeScriptModel model(*site, {{u"dev"_s, u"vite"_s}});
    // The script is checked before the command, so with both missing the message is about the
    // script.
    EXPECT_EQ(model.createProcess(), std::nullopt);
    EXPECT_EQ(model.errorMessage(), u"Please select a script"_s);
    model.selectDefaultScript();
    model.setCustomCommand(u" \t "_s);
    EXPECT_FALSE(model.canCreateProcess());
    EXPECT_EQ(model.createProcess(), std::nullopt);
    EXPECT_EQ(model.errorMessage(), u"Command cannot be empty"_s);
    // Only the outer spaces and the tab go; the spacing inside the command is kept.
    model.setCustomCommand(u"  npm run dev -- --watch\t"_s);
    model.setWebProcess(false);
    const auto process = model.createProcess();
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(*process,
              (ProjectProcess{u"dev"_s, u"npm run dev -- --watch"_s, false, std::nullopt, std::nullopt}));
    // A successful call also clears the message left by the failed one before it.
    EXPECT_TRUE(model.errorMessage().isEmpty());
}

// The command line runs through bash when the site starts: a script name from package.json must
// arrive at the package manager as one argument and never run as shell text.
TEST_F(NodeScriptModelTest, AHostileScriptNameReachesThePackageManagerAsOneArgument) {
    test::TempHome home;
    // This file can appear only if part of the name is run as a command, so its absence is checked
    // after each run.
    const QString marker = home.file(u"PWNED"_s);
    // Combines a semicolon, command substitution in both notations and both kinds of quote, so
    // quoting that handles only some of them fails here.
    const QString hostile = u"dev; touch "_s + marker + u" $(touch "_s + marker + u") 'x' \"y\" `id`"_s;
    // The fake npm prints one argument per line, so a name split at its spaces would show up as
    // extra lines.
    test::writeFile(home.file(u"bin/npm"_s), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    QFile::setPermissions(home.file(u"bin/npm"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // "-x" covers a name that looks like an option, and "build:css" an ordinary one with a colon.
    for (const QString& name : {hostile, u"-x"_s, u"build:css"_s}) {
        NodeScriptModel model(*site, {{name, u"whatever"_s}});
        model.selectDefaultScript();
        QProcess bash;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The fake's folder comes first, so bash finds it before an installed npm.
        environment.insert(u"PATH"_s, home.file(u"bin"_s) + u":/usr/bin:/bin"_s);
        bash.setProcessEnvironment(environment);
        bash.start(u"/bin/bash"_s, {u"-c"_s, model.customCommand()});
        ASSERT_TRUE(bash.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(bash.readAllStandardOutput()), u"run\n"_s + name + u"\n"_s);
        EXPECT_FALSE(QFile::exists(marker));
    }
    NodeScriptModel plain(*site, {{u"build:css"_s, u"x"_s}});
    plain.selectDefaultScript();
    EXPECT_EQ(plain.customCommand(), u"npm run build:css"_s); // plain names stay readable
}
