/*
 * Drives the wizard model through creating a new Rails app, with a shell script in place of the
 * ruby binary. createSite checks the input first, then runs the script in the background and, on
 * success, turns the new folder into a stored site. The script logs its arguments and environment
 * to calls.log, which lets the tests compare the exact command or prove that none ran. Files named
 * "fail" and "hold" beside the script steer it into an error or keep it waiting.
 */
#include "AddSiteTestSupport.h"

#include "platform/SystemLog.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::sites::sheets;

namespace {

class RailsGenerationTest : public ::testing::Test {
protected:
    // The wizard on its configuration step for a new Rails app in ~/code.
    void readyToGenerate(AddSiteWizardModel& m, const QString& name) {
        // A new Rails app is the default template, so two steps lead from Template over Framework
        // to Configuration.
        m.goToNextStep();
        m.goToNextStep();
        m.setSiteName(name);
        // The name is set before this call, because choosing a folder fills in an empty name. Ruby
        // is set after it, because a version file in the folder can replace the pick.
        m.handleProjectFolderSelection({world.projects()});
        m.setSelectedRubyEnvironment(world.ruby);
    }
    // Loading ends on success and on failure alike, so callers still have to check the signal or
    // the error message.
    bool waitForEnd() {
        return test::waitUntil([&] { return !model.isLoading(); }, std::chrono::seconds(20));
    }

    test::WizardWorld world;
    // Declared after world, so it is destroyed first, while the services it was given still exist.
    AddSiteWizardModel model{world.services()};
};

} // namespace

TEST_F(RailsGenerationTest, RailsNewRunsWithTheChosenRubyAndTheSiteFollows) {
    LogCapture log;
    QSignalSpy finished(&model, &AddSiteWizardModel::finished);
    readyToGenerate(model, QStringLiteral(" My Blog "));
    model.chooseRailsConfiguration(RailsConfiguration::Minimal);
    model.setInitializeGitRepository(false);
    model.createSite();
    // createSite returns while the script is still running, so only the opening line is in the
    // output so far.
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.commandOutput(), QStringLiteral("🚀 Starting Rails project creation...\n\n"));
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(finished.count(), 1) << model.errorMessage().toStdString();

    const QString bin = world.rubyBin();
    const QString gems = world.installRoot() + QStringLiteral("/versions/ruby/3.3.0/gems/default");
    // The brackets show how the arguments were split: "My Blog" arrives trimmed and as one
    // argument. The run takes place in the parent folder, RUBY_ROOT is the folder above bin, and
    // bin comes before the inherited PATH so that this Ruby is found first.
    const QString expected =
        QStringLiteral(
            "ARGS [-S] [rails] [new] [My Blog] [--minimal] [--css=tailwind] [--javascript=importmap] "
            "[--skip-git]\nPWD ") +
        world.projects() + QStringLiteral("\nRUBY_VERSION 3.3.0\nRUBY_ROOT ") + QFileInfo(bin).path() +
        QStringLiteral("\nRUBY_BIN_PATH ") + bin + QStringLiteral("\nGEM_HOME ") + gems +
        QStringLiteral("\nGEM_PATH ") + gems + QStringLiteral("\nPATH ") + bin + u':' +
        qEnvironmentVariable("PATH") +
        QStringLiteral("\nRUBYOPT -W0\nTERM xterm-256color\nFORCE_COLOR 1\nIRB_USE_AUTOCOMPLETE false\n"
                       "DISABLE_SPRING 1\nEND\n");
    EXPECT_EQ(world.calls(), expected);

    const QString app = world.projects() + QStringLiteral("/My Blog");
    // Standard output follows the opening text, and what was written to standard error is appended
    // under its own heading even though the run succeeded.
    EXPECT_EQ(model.commandOutput(),
              QStringLiteral("🚀 Starting Rails project creation...\n\n\n      create  My Blog\n"
                             "\n--- ERRORS ---\na warning\n"));
    EXPECT_EQ(model.projectPath(), app);
    // value(0) gives a null pointer for an empty list, so a missing site ends the test at the
    // ASSERT instead of crashing it.
    ProjectSite* site = world.siteManager->sites().value(0);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->name(), QStringLiteral("My Blog"));
    EXPECT_EQ(site->projectPath(), app);
    EXPECT_EQ(site->domain(), QStringLiteral("my-blog.test"));
    EXPECT_EQ(world.storedSiteNames(), QStringList{QStringLiteral("My Blog")});
    EXPECT_TRUE(log.contains(QStringLiteral("🚀 Creating Rails project: My Blog with options: --minimal "
                                            "--css=tailwind --javascript=importmap --skip-git")));
    EXPECT_TRUE(log.contains(QStringLiteral("   RUBY_BIN_PATH: ") + bin));
}

TEST_F(RailsGenerationTest, AFailedRunKeepsTheWizardOpenWithoutASite) {
    test::writeFile(world.rubyBin() + QStringLiteral("/fail"), "");
    readyToGenerate(model, QStringLiteral("shop"));
    model.createSite();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Failed to create Rails project: Command '") +
                                        world.rubyBin() +
                                        QStringLiteral("/ruby -S rails new shop --css=tailwind "
                                                       "--javascript=importmap' failed with exit code 3: "
                                                       "rails exploded\n"));
    // The script's error text goes into the error message only; the output pane keeps just its
    // opening line.
    EXPECT_EQ(model.commandOutput(), QStringLiteral("🚀 Starting Rails project creation...\n\n"));
    // The path is still the parent folder and not the app folder, so another try starts from the
    // same input.
    EXPECT_EQ(model.projectPath(), world.projects());
    EXPECT_TRUE(model.canCreateSite());
    EXPECT_TRUE(world.siteManager->sites().isEmpty());
    EXPECT_TRUE(world.storedSiteNames().isEmpty());
}

TEST_F(RailsGenerationTest, NothingRunsWhenTheTargetOrTheNameIsWrong) {
    // A plain file of that name blocks the target just as a folder would.
    test::writeFile(world.projects() + QStringLiteral("/taken"), "a file, not a folder");
    struct Case {
        QString name;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("taken"),
         QStringLiteral("A directory with this name already exists at the selected location")},
        {QStringLiteral("--skip-bundle"), QStringLiteral("Invalid project name: --skip-bundle")},
        {QStringLiteral("../escape"), QStringLiteral("Invalid project name: ../escape")},
    };
    for (const Case& c : cases) {
        AddSiteWizardModel m(world.services());
        readyToGenerate(m, c.name);
        m.createSite();
        EXPECT_EQ(m.errorMessage(), c.message);
        // Checked right after createSite: a refused input never leaves the model loading.
        EXPECT_FALSE(m.isLoading());
    }
    AddSiteWizardModel nodeAsRuby(world.services());
    readyToGenerate(nodeAsRuby, QStringLiteral("fresh"));
    // Replaces the Ruby that readyToGenerate picked with a Node.js environment, for which no Ruby
    // binary folder can be found.
    nodeAsRuby.setSelectedRubyEnvironment(world.node);
    nodeAsRuby.createSite();
    EXPECT_EQ(nodeAsRuby.errorMessage(),
              QStringLiteral("Ruby binary path not found for selected environment"));
    EXPECT_TRUE(nodeAsRuby.commandOutput().isEmpty());
    // The script writes its log before doing anything else, so a missing file proves that it was
    // not run in any of the cases above.
    EXPECT_FALSE(QFile::exists(world.rubyBin() + QStringLiteral("/calls.log")));
}

TEST_F(RailsGenerationTest, AWizardClosedDuringTheRunCreatesNoSite) {
    // The script logs its call and then waits while this file exists, so the model is certain to
    // be destroyed in the middle of the run.
    test::writeFile(world.rubyBin() + QStringLiteral("/hold"), "");
    auto closing = std::make_unique<AddSiteWizardModel>(world.services());
    readyToGenerate(*closing, QStringLiteral("later"));
    closing->createSite();
    ASSERT_TRUE(closing->isLoading());
    closing.reset();
    QFile::remove(world.rubyBin() + QStringLiteral("/hold"));
    // END is written last, after the app folder has been made, so the checks below see a finished
    // run.
    ASSERT_TRUE(test::waitUntil([&] { return world.calls().contains(QStringLiteral("END")); }));
    // The finished run has handed its result to the main thread, and that has been delivered.
    ASSERT_TRUE(world.executor.waitIdle(std::chrono::seconds(30)));
    ASSERT_TRUE(test::deliverPostedEvents());
    // The generated folder stays on disk; what must not appear is a site, neither in the manager
    // nor in the context.
    EXPECT_TRUE(QDir(world.projects() + QStringLiteral("/later")).exists());
    EXPECT_TRUE(world.siteManager->sites().isEmpty());
    EXPECT_TRUE(world.context().fetch<ProjectSite>().isEmpty());
}
