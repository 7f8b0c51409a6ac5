/*
 * Tests how package.json scripts are loaded, classed by type, turned into a command line and run.
 * The early tests call the parsing and command functions directly. The ScriptRunTest cases write a
 * package.json into a temporary home and start real npm on it, so they need npm and a POSIX shell,
 * and the stop test also needs /proc. The tail tests first check the line and byte limits on the
 * buffer alone, then on the output of a real script that floods.
 */
#include "node/PackageScripts.h"
#include "node/OutputTail.h"
#include "node/ScriptRun.h"
#include "support/TempHome.h"

#include <QDir>
#include <QRegularExpression>

#include <thread>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::node;

namespace {

QStringList strings(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

QStringList names(const QList<PackageScript>& scripts) {
    QStringList list;
    for (const PackageScript& script : scripts)
        list.append(script.name);
    return list;
}

} // namespace

// The type comes from the name and the command together, and the order of the keyword groups
// decides ties. "test:lint" running eslint is Test and not Lint, and "dev" running vite is Build
// and not Development. Changing the order of the groups changes these results.
TEST(ScriptTypes, FirstMatchingKeywordWins) {
    struct Case {
        const char* name;
        const char* command;
        ScriptType type;
    };
    const Case cases[] = {
        {"dev", "vite", ScriptType::Build},          {"start", "webpack serve", ScriptType::Build},
        {"test:lint", "eslint .", ScriptType::Test}, {"pretest", "x", ScriptType::Test},
        {"prebuild", "x", ScriptType::Build},        {"predeploy", "x", ScriptType::Deploy},
        {"devbuild", "x", ScriptType::Build},        {"Lint", "x", ScriptType::Lint},
        {"clean", "rm -rf dist", ScriptType::Custom}, {"unit", "JEST --ci", ScriptType::Test},
        {"serve", "nodemon app.js", ScriptType::Development}, {"pretty", "prettier -w .", ScriptType::Format},
    };
    for (const Case& c : cases)
        EXPECT_EQ(determineScriptType(QString::fromUtf8(c.name), QString::fromUtf8(c.command)), c.type) << c.name;
    // Each listed type must survive a round trip through its raw value.
    for (ScriptType type : allScriptTypes())
        EXPECT_EQ(scriptTypeFromRaw(rawValue(type)), type);
}

TEST(PackageScriptsLoading, ReadsSortsAndFilters) {
    test::TempHome home;
    test::writeFile(home.file(QStringLiteral("package.json")),
                    R"({"name":"x","scripts":{"b":"echo b","B":"echo B","a":"jest --watch"}})");
    const auto loaded = loadPackageScripts(home.path());
    ASSERT_TRUE(loaded.ok());
    // The order is by character code, so capitals come first: B (66), a (97), b (98). A sort that
    // ignored case would put "a" at the front.
    EXPECT_EQ(names(loaded.value()), (strings({"B", "a", "b"})));
    // The match comes from the command "jest --watch", since the name "a" does not hold the filter
    // text. This shows that commands are searched too and that case is ignored.
    EXPECT_EQ(names(filterScripts(loaded.value(), QStringLiteral("JEST"))), (strings({"a"})));
    EXPECT_EQ(filterScripts(loaded.value(), QString()).size(), 3);
    // Ids are made anew on each load, so an id kept from before a reload does not find the same
    // script again.
    EXPECT_NE(loaded.value()[0].id, loadPackageScripts(home.path()).value()[0].id);
}

TEST(PackageScriptsLoading, FaultsAndEmptyLists) {
    test::TempHome home;
    const QString file = home.file(QStringLiteral("package.json"));
    auto missing = loadPackageScripts(home.path());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), QString::fromLatin1(kPackageJsonNotFound));
    // An empty file and JSON that is cut off are errors. Valid JSON without usable scripts, as in
    // the next loop, is a success with an empty list.
    for (const QByteArray& broken : {QByteArray(), QByteArray("{\"scripts\": ")}) {
        test::writeFile(file, broken);
        EXPECT_FALSE(loadPackageScripts(home.path()).ok()) << broken.toStdString();
    }
    // In the third input the number under "b" voids the whole scripts object, so the valid entry
    // "a" is not listed either.
    for (const QByteArray& empty : {QByteArray("[1,2]"), QByteArray("{\"name\":\"x\"}"),
                                    QByteArray(R"({"scripts":{"a":"x","b":3}})"), QByteArray(R"({"scripts":[]})")}) {
        test::writeFile(file, empty);
        const auto loaded = loadPackageScripts(home.path());
        ASSERT_TRUE(loaded.ok()) << empty.toStdString();
        EXPECT_TRUE(loaded.value().isEmpty()) << empty.toStdString();
    }
}

TEST(ScriptCommands, WordsPreviewAndPath) {
    EXPECT_EQ(commandPreview(PackageManager::Npm, QStringLiteral("build")), QStringLiteral("npm run build"));
    EXPECT_EQ(commandPreview(PackageManager::Yarn, QStringLiteral("build")), QStringLiteral("yarn build"));
    EXPECT_EQ(commandPreview(PackageManager::Pnpm, QStringLiteral("build")), QStringLiteral("pnpm run build"));
    ScriptRunRequest request{QStringLiteral("/p"), QStringLiteral("my script"), PackageManager::Yarn,
                             QStringLiteral("/node/bin")};
    // The name with a space stays one argument. It needs no quotes because the command is a list
    // of words, not a shell line.
    EXPECT_EQ(runCommand(request), (strings({"yarn", "my script"})));
    EXPECT_EQ(runEnvironment(request, {{QStringLiteral("PATH"), QStringLiteral("/usr/bin")}})
                  .value(QStringLiteral("PATH")),
              QStringLiteral("/node/bin:/usr/bin"));
    // Without an inherited PATH the node folder stands alone, with no colon after it. An empty
    // PATH entry would mean the current folder.
    EXPECT_EQ(runEnvironment(request, {}).value(QStringLiteral("PATH")), QStringLiteral("/node/bin"));
    request.nodeBinPath.reset();
    EXPECT_EQ(runEnvironment(request, {{QStringLiteral("PATH"), QStringLiteral("/usr/bin")}})
                  .value(QStringLiteral("PATH")),
              QStringLiteral("/usr/bin"));
    // The separator line appears between two streams that both have text; with an empty first
    // stream the second is returned as it is.
    EXPECT_EQ(combinedOutput(QStringLiteral("A"), QStringLiteral("B")), QStringLiteral("A\n---\nB"));
    EXPECT_EQ(combinedOutput(QString(), QStringLiteral("B")), QStringLiteral("B"));
}

class ScriptRunTest : public ::testing::Test {
protected:
    // The argument is pasted in as raw JSON, so it must be a complete object with its braces.
    void writePackage(const QByteArray& scripts) {
        test::writeFile(home.file(QStringLiteral("package.json")), "{\"name\":\"fixture\",\"scripts\":" + scripts + "}");
    }
    ScriptRunOutcome run(const QString& name) {
        return runScript({home.path(), name, PackageManager::Npm, std::nullopt});
    }
    test::TempHome home;
};

TEST_F(ScriptRunTest, RunsWithRealNpmAndGathersBothStreams) {
    writePackage(R"({"hello":"echo out-text && echo err-text 1>&2","fail":"echo A && echo B 1>&2 && exit 2",
                     "quiet":"true","big":"node -e \"process.stdout.write('x'.repeat(300000)); process.stderr.write('y'.repeat(200000))\"",
                     "errOnly":"echo only-err 1>&2"})");
    const ScriptRunOutcome hello = run(QStringLiteral("hello"));
    EXPECT_TRUE(hello.success);
    EXPECT_TRUE(hello.text.contains(QStringLiteral("out-text"))) << hello.text.toStdString();
    // Standard error has to start directly after the separator, whatever npm prints before the
    // script's own standard output.
    EXPECT_TRUE(hello.text.contains(QStringLiteral("\n---\nerr-text"))) << hello.text.toStdString();

    const ScriptRunOutcome failed = run(QStringLiteral("fail"));
    EXPECT_FALSE(failed.success);
    // The script's own exit code must come through npm unchanged.
    EXPECT_EQ(failed.exitStatus, 2);
    EXPECT_TRUE(failed.shownText().startsWith(QStringLiteral("Error: ")));
    EXPECT_TRUE(failed.text.contains(QStringLiteral("A\n"))) << failed.text.toStdString();

    // Both streams are far larger than a usual pipe buffer. A runner that waited for the exit
    // before reading, or read one stream to its end before the other, would leave the script
    // blocked on a full pipe.
    const ScriptRunOutcome big = run(QStringLiteral("big"));
    EXPECT_TRUE(big.success);
    // This is a lower bound because npm also prints the package name and the command, and both
    // contain an "x".
    EXPECT_GE(big.text.count(QLatin1Char('x')), 300000);
    EXPECT_TRUE(big.text.contains(QStringLiteral("\n---\n") + QString(200000, QLatin1Char('y'))));

    EXPECT_TRUE(run(QStringLiteral("errOnly")).shownText().contains(QStringLiteral("only-err")));
    // Text on standard error alone does not make a run a failure; the "Error: " prefix belongs to
    // a failed run.
    EXPECT_FALSE(run(QStringLiteral("errOnly")).shownText().startsWith(QStringLiteral("Error: ")));
}

TEST_F(ScriptRunTest, ANameThatReadsAsAnOptionIsRefusedAndNothingRuns) {
    // The script would leave a file named "ran" in the package folder, so the missing file at the
    // end proves that it did not run. Passed on to npm, "-v" would be read as an option and not as
    // a script name.
    writePackage(R"({"-v":"touch ran"})");
    const ScriptRunOutcome refused = run(QStringLiteral("-v"));
    EXPECT_FALSE(refused.success);
    EXPECT_TRUE(refused.text.contains(QStringLiteral("begins with \"-\""))) << refused.text.toStdString();
    EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("ran"))));
}

TEST_F(ScriptRunTest, AMissingFolderFailsToLaunch) {
    // The folder is never created, so the run has no valid working directory. The outcome must
    // still carry some text to show.
    const ScriptRunOutcome outcome = runScript({home.file(QStringLiteral("nope")), QStringLiteral("x")});
    EXPECT_FALSE(outcome.success);
    EXPECT_FALSE(outcome.text.isEmpty());
}

TEST(ScriptOutputTail, KeepsTheLastLinesAndBytesAndCountsWhatWasDropped) {
    struct Case {
        const char* label;
        qsizetype lines;
        qsizetype bytes;
        QList<QByteArray> chunks;
        QByteArray kept;
        qint64 droppedLines;
    };
    // An ended last line does not open another one: five lines with a limit of 2 keep "4\n5\n" and
    // drop 3. In the last case the final 3 of 5 bytes would begin with the second half of an "é",
    // so that byte goes too and 2 bytes are kept.
    const QList<Case> cases{
        {"under the limits", 3, 100, {"a\nb\n", "c"}, "a\nb\nc", 0},
        {"the oldest lines go", 2, 100, {"1\n2\n", "3\n4\n5\n"}, "4\n5\n", 3},
        {"an unended last line counts", 2, 100, {"1\n2\n3"}, "2\n3", 1},
        {"one long line is cut to the bytes", 5, 4, {"abcdefgh"}, "efgh", 0},
        {"never inside a character", 5, 3, {"a\xc3\xa9\xc3\xa9"}, "\xc3\xa9", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OutputTail tail(c.lines, c.bytes);
        for (const QByteArray& chunk : c.chunks)
            tail.append(chunk);
        EXPECT_EQ(tail.bytes(), c.kept);
        EXPECT_EQ(tail.droppedLines(), c.droppedLines);
        // The note is empty exactly when no byte was lost. A long line cut to "efgh" therefore has
        // a note although its count of dropped lines is 0.
        EXPECT_EQ(tail.droppedNote().isEmpty(), c.kept.size() == c.chunks.join().size());
    }
}

TEST_F(ScriptRunTest, AScriptThatPrintsWithoutEndKeepsTheLastLinesAfterANote) {
    writePackage(R"({"flood":"yes line | head -n 25000; echo last"})");
    const ScriptRunOutcome outcome = run(QStringLiteral("flood"));
    ASSERT_TRUE(outcome.success) << outcome.text.left(300).toStdString();
    // The script prints 25,001 lines and the last 10,000 stay, so at least 15,001 are dropped. The
    // two open digits leave room for the few lines npm prints first.
    static const QRegularExpression note(QStringLiteral(
        "^\\[15,0\\d\\d earlier lines \\(\\d+\\.\\d kB\\) dropped; the last 10,000 lines follow\\.\\]\n"));
    EXPECT_TRUE(note.match(outcome.text).hasMatch()) << outcome.text.left(200).toStdString();
    EXPECT_TRUE(outcome.text.endsWith(QStringLiteral("line\nlast\n")));
    // That is 10,000 kept lines and one for the note.
    EXPECT_LE(outcome.text.count(QLatin1Char('\n')), 10001);
}

TEST_F(ScriptRunTest, AStoppedScriptThatIgnoresTerminateIsKilledWithItsGroup) {
    // The shell ignores the terminate signal and writes its own process id to a file, so the test
    // can watch that very process and not npm.
    writePackage(R"({"stubborn":"trap '' TERM; echo $$ > pid; while :; do sleep 0.2; done"})");
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // runScript blocks until the script has ended, so it runs on a second thread while this one
    // sets the shared flag.
    std::thread worker([&] {
        EXPECT_EQ(runScript({home.path(), QStringLiteral("stubborn"), PackageManager::Npm, std::nullopt}, cancelled).text,
                  QStringLiteral("Script stopped"));
    });
    pid_t pid = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        // Text that is not yet a number gives 0, which keeps the wait going until the id has been
        // written.
        pid = pid_t(test::readFile(home.file(QStringLiteral("pid"))).trimmed().toInt());
        return pid > 0;
    }, std::chrono::seconds(60)));
    cancelled->store(true);
    worker.join(); // the run returns once the group is gone
    EXPECT_TRUE(test::waitUntil([&] {
        const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
        // The process name stands in brackets and may hold a ")" itself, so the search starts from
        // the end. In "123 (sh) S 1" the last bracket is at 7 and the state letter at 9.
        return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z"; // gone, or only its record
    }, std::chrono::seconds(10)));
}
