/*
 * Checks how Rails commands are launched and how their results turn into messages, with no need
 * for Ruby or Rails. The environment and rule cases call functions on literal values, while most
 * of the runner cases start a real process. That process is a shell script named `bundle` in a
 * temporary folder, which is handed over as the bin folder of the site's Ruby. Each runner case
 * builds its own StubProject and writes the script before it runs a command.
 */
#include "RailsFixture.h"

#include "rails/CommandRules.h"
#include "rails/RailsCommand.h"
#include "rails/RailsListings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace velmora;
using namespace velmora::rails;

namespace {

// The gem paths differ from the managed ones in the tests, so an inherited value can be told from
// a replaced one. RAILS_ENV starts as production to show that it is overridden, and LANG is the
// control that must pass through untouched.
const QMap<QString, QString> kInherited{
    {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
    {QStringLiteral("GEM_HOME"), QStringLiteral("/home/u/gems")},
    {QStringLiteral("GEM_PATH"), QStringLiteral("/home/u/gems:/var/lib/gems")},
    {QStringLiteral("RAILS_ENV"), QStringLiteral("production")},
    {QStringLiteral("LANG"), QStringLiteral("C.UTF-8")}};

// A project folder with a stub `bundle` in a bin folder that stands for the site's Ruby.
struct StubProject {
    // The folder is deleted together with this object, so the object must outlive every run that
    // uses its paths.
    QTemporaryDir dir;
    QString bin() const { return dir.filePath(QStringLiteral("ruby/bin")); }
    // The gems folder is never created; only its path is compared, through GEM_HOME.
    RailsSiteValues site() const { return {dir.path(), bin(), dir.filePath(QStringLiteral("gems"))}; }
    // The body must be plain POSIX shell, as it is placed under a `#!/bin/sh` line.
    void bundle(const QString& body) const { test::writeScript(bin(), QStringLiteral("bundle"), body); }
};

} // namespace

TEST(RailsCommandEnvironment, AManagedRubyGoesFirstOnPathAndNamesItsGems) {
    const auto env = commandEnvironment(
        {QStringLiteral("/p"), QStringLiteral("/v/bin"), QStringLiteral("/v/gems")}, kInherited);
    EXPECT_EQ(env.value(QStringLiteral("PATH")), QStringLiteral("/v/bin:/usr/bin:/bin"));
    EXPECT_EQ(env.value(QStringLiteral("GEM_HOME")), QStringLiteral("/v/gems"));
    // GEM_PATH is replaced rather than extended: the inherited /var/lib/gems must be gone, or gems
    // installed for another Ruby could be picked up.
    EXPECT_EQ(env.value(QStringLiteral("GEM_PATH")), QStringLiteral("/v/gems"));
    EXPECT_EQ(env.value(QStringLiteral("RAILS_ENV")), QStringLiteral("development"));
    EXPECT_EQ(env.value(QStringLiteral("LANG")), QStringLiteral("C.UTF-8"));
}

TEST(RailsCommandEnvironment, WithoutAManagedRubyPathAndGemsStayAsInherited) {
    const auto env = commandEnvironment({QStringLiteral("/p"), std::nullopt, std::nullopt}, kInherited);
    EXPECT_EQ(env.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin:/bin"));
    EXPECT_EQ(env.value(QStringLiteral("GEM_HOME")), QStringLiteral("/home/u/gems"));
    EXPECT_EQ(env.value(QStringLiteral("GEM_PATH")), QStringLiteral("/home/u/gems:/var/lib/gems"));
    // Even without a managed Ruby, the inherited production value must not reach the command.
    EXPECT_EQ(env.value(QStringLiteral("RAILS_ENV")), QStringLiteral("development"));
    // With no PATH to extend, the result is the bin folder alone. A trailing colon would add an
    // empty entry, which a POSIX lookup reads as the current folder.
    auto noPath = kInherited;
    noPath.remove(QStringLiteral("PATH"));
    EXPECT_EQ(commandEnvironment({QStringLiteral("/p"), QStringLiteral("/v/bin"), std::nullopt}, noPath)
                  .value(QStringLiteral("PATH")),
              QStringLiteral("/v/bin"));
}

TEST(RailsCommandRunner, BundleIsTakenByAbsolutePathNeverFromAnEmptyOrRelativePathEntry) {
    StubProject project;
    // A `bundle` in the project folder itself must never be run.
    test::writeScript(project.dir.path(), QStringLiteral("bundle"), QStringLiteral("echo planted\n"));
    // This path splits into an empty entry, "." and "bin". None is absolute, so nothing may be
    // found.
    EXPECT_FALSE(findProgram(QStringLiteral("bundle"), QStringLiteral(":.:bin")));
    // One run of this stub shows which file was started, which arguments it got and which GEM_HOME
    // it saw.
    project.bundle(QStringLiteral("echo \"$0 $*\"; echo \"$GEM_HOME\" >&2\n"));
    // The two leading colons make empty entries, which must be passed over without ending the
    // search before the absolute folder.
    const auto found = findProgram(QStringLiteral("bundle"), QStringLiteral("::") + project.bin());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, project.bin() + QStringLiteral("/bundle"));

    // The last argument would create a file x in the project if a shell ever read it. `$*` joins
    // the arguments with spaces, so the expected text shows it unchanged.
    const auto ran = runRailsCommand({QStringLiteral("bundle"), QStringLiteral("exec"),
                                      QStringLiteral("rake"), QStringLiteral("a b;$(touch x)")},
                                     project.site());
    ASSERT_TRUE(ran) << ran.error().toStdString();
    EXPECT_EQ(ran.value().standardOutput,
              project.bin() + QStringLiteral("/bundle exec rake a b;$(touch x)\n"));
    EXPECT_EQ(ran.value().standardError, project.dir.filePath(QStringLiteral("gems")) + QLatin1Char('\n'));
    EXPECT_FALSE(QFile::exists(project.dir.filePath(QStringLiteral("x"))));
}

TEST(RailsCommandRunner, AMegabyteOnStandardOutputAndTextOnStandardErrorBothArrive) {
    StubProject project;
    // A megabyte is more than a pipe normally buffers, so the script can only finish if its output
    // is read while it runs. Status 3 shows that a failing command is still a result, not an
    // error.
    project.bundle(QStringLiteral("head -c 1048576 /dev/zero | tr '\\0' 'a'; echo done >&2; exit 3\n"));
    const auto ran = runRailsCommand({QStringLiteral("bundle")}, project.site());
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran.value().standardOutput.size(), 1048576);
    EXPECT_EQ(ran.value().standardError, QStringLiteral("done\n"));
    EXPECT_EQ(ran.value().exitStatus, 3);
}

TEST(RailsCommandRunner, ATimeOutStopsTheWholeGroupEvenWhenTheCommandIgnoresTerm) {
    StubProject project;
    const QString marker = project.dir.filePath(QStringLiteral("child-alive"));
    // The command ignores SIGTERM and leaves a child that holds the pipes open.
    project.bundle(QStringLiteral("trap '' TERM\n(sleep 30; touch '%1') &\nsleep 30\n").arg(marker));
    // The limit is 300 ms against sleeps of 30 seconds. An ignored SIGTERM is inherited by the
    // child, so that signal alone ends neither process.
    const auto ran = runRailsCommand({QStringLiteral("bundle")}, project.site(),
                                     RunLimits{std::chrono::milliseconds(300), nullptr});
    ASSERT_TRUE(ran);
    EXPECT_TRUE(ran.value().timedOut);
    EXPECT_FALSE(ran.value().cancelled);
    EXPECT_EQ(routesFailureMessage(QString(), QString()), QStringLiteral("Unable to load Rails routes."));
    // The child would write the marker after 30 seconds, so its absence shows that the run did not
    // wait for the child to let go of the pipes.
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(RailsCommandRunner, ACancelledRunStopsAndSaysSo) {
    StubProject project;
    const QString started = project.dir.filePath(QStringLiteral("started"));
    project.bundle(QStringLiteral(": > '%1'\nsleep 30\n").arg(started));
    // Shared ownership keeps the flag alive for both the thread and the run, and it is atomic
    // because one writes while the other reads.
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::thread canceller([flag, started] {
        // Once the command runs (it marks its start), the user cancels.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The bound lets this thread end even if the script never starts, so the join below cannot
        // hang.
        while (!QFileInfo::exists(started) && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        *flag = true;
    });
    // With no time limit set, only the flag can end this run before the script's own 30 seconds
    // are over.
    const auto listed = listNotes(project.site(), RunLimits{std::nullopt, flag});
    // The join comes before any ASSERT, because a failed ASSERT returns at once and destroying a
    // joinable thread terminates the program.
    canceller.join();
    ASSERT_FALSE(listed);
    // A listing reports cancelling as an error with code -1, which no exit status uses.
    EXPECT_EQ(listed.error(), (RailsCommandError{QStringLiteral("RailsNotesError"), -1,
                                                 QStringLiteral("The command was cancelled.")}));
}

TEST(RailsCommandRunner, AMissingProjectFolderIsALaunchError) {
    StubProject project;
    project.bundle(QStringLiteral("exit 0\n"));
    RailsSiteValues site = project.site();
    // Only the project path is wrong. The stub still exists and would exit with 0, so the error
    // must come from the folder.
    site.projectPath = project.dir.filePath(QStringLiteral("gone"));
    const auto listed = listStats(site);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().code, -1);
    EXPECT_TRUE(listed.error().message.contains(QStringLiteral("gone")))
        << listed.error().message.toStdString();
}

TEST(RailsCommandRules, ListingFailuresFollowTheirOrder) {
    const QString err500 = QString(500, QLatin1Char('e'));
    // The first case contains both known phrases, so it fixes the order: uncompiled gems are
    // reported before missing ones. The third shows that unknown text is cut from 500 to 200
    // characters after the "Error: " prefix.
    struct Case {
        QString standardError;
        QString message;
    } cases[] = {
        {QStringLiteral("Could not find x\nextensions are not built"),
         QStringLiteral(
             "Some gems need to be compiled. Please run 'bundle install' in your project directory first.")},
        {QStringLiteral("Could not find gem 'pg'"),
         QStringLiteral("Missing gems detected. Please run 'bundle install' in your project directory.")},
        {err500, QStringLiteral("Error: ") + QString(200, QLatin1Char('e'))},
        {QString(), QStringLiteral("Unable to load rake tasks.")},
    };
    for (const Case& c : cases) {
        // The exit status, here 1, is carried over as the error code.
        const auto error = listingFailure({1, {}, c.standardError}, QStringLiteral("RakeTasksError"),
                                          QStringLiteral("Unable to load rake tasks."));
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.code, 1);
    }
}

TEST(RailsCommandRules, WarningsAloneAreNoFailureForNotesAndStats) {
    const QString lastResort = QStringLiteral("Unable to load Rails notes.");
    // The status is 1, yet once blank and warning lines are set aside nothing is left, so there is
    // no failure.
    EXPECT_FALSE(warningTolerantFailure({1, {}, QStringLiteral("warning: x\n\n  warning: y\n")},
                                        QStringLiteral("RailsNotesError"), lastResort));
    // The first line is dropped although "warning:" stands in its middle. The indent of the trace
    // line is kept and the final line break is trimmed.
    const auto mixed = warningTolerantFailure(
        {2, {}, QStringLiteral("a.rb: warning: already initialized constant X\nboom\n  trace\n")},
        QStringLiteral("RailsNotesError"), lastResort);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->message, QStringLiteral("Error: boom\n  trace"));
    // Unlike warnings alone, a failing status with no text at all does count as a failure.
    EXPECT_EQ(warningTolerantFailure({2, {}, {}}, QStringLiteral("RailsNotesError"), lastResort)->message,
              lastResort);
}

TEST(RailsCommandRules, CharactersAreCountedAsTheUserSeesThem) {
    // Three emoji and two zero-width joiners make 8 UTF-16 units but one visible character, so the
    // first two characters are the family and "a".
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(firstCharacters(family + QStringLiteral("ab"), 2), family + QStringLiteral("a"));
    EXPECT_EQ(characterCount(family + QStringLiteral("e\u0301")), 2);
    EXPECT_EQ(firstCharacters(QStringLiteral("ab"), 200), QStringLiteral("ab"));
    // The carriage return and the line feed each end a line, which leaves an empty line between
    // them.
    EXPECT_EQ(splitLines(QStringLiteral("a\r\nb")),
              (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
}

TEST(RailsCommandRules, TaskRunsJoinBothStreams) {
    // The dashes appear only between two texts; with one stream empty, the other is returned
    // alone.
    EXPECT_EQ(combinedOutput(QStringLiteral("out"), QStringLiteral("err")), QStringLiteral("out\n---\nerr"));
    EXPECT_EQ(combinedOutput(QString(), QStringLiteral("err")), QStringLiteral("err"));
}
