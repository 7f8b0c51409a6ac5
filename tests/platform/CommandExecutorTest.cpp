/*
 * Runs real child processes through an executor and checks the outcome, the log lines and what
 * becomes of the processes. Most tests share a fixture with one executor and one log capture,
 * while the lifetime tests build their own executor because they have to destroy it at a chosen
 * moment. Scripts report back through files, for example with a process id, and the tests poll for
 * these with a deadline. One test covers a fake executor with prepared answers, and another calls
 * the process group check directly on children it spawns and reaps itself.
 */
#include "platform/ChildProcess.h"
#include "platform/ProcessCommandExecutor.h"
#include "platform/SystemLog.h"
#include "support/QtPrinters.h"
#include "support/LogCapture.h"
#include "support/RecordingCommandExecutor.h"
#include "support/TempHome.h"
#include <QThread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

// The script stays one argument, so quoting, redirection and expansion in it are the shell's work
// and not the executor's.
QStringList sh(const QString& script) {
    return {QStringLiteral("sh"), QStringLiteral("-c"), script};
}

// With no prefix given, the tests expect log lines that begin with "[CommandExecutor]"; with "Git"
// they expect "[Git]".
ExecutionConfig config(std::optional<QString> prefix = std::nullopt) {
    ExecutionConfig c;
    c.logPrefix = std::move(prefix);
    return c;
}

// The process id a script wrote into the file, once it is there.
pid_t pidFrom(const QString& path) {
    pid_t pid = 0;
    test::waitUntil([&] {
        QFile file(path);
        // The shell creates the file before echo fills it, so an empty file can be seen here. It
        // converts to 0 and the polling goes on.
        pid = file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().trimmed().toInt()) : 0;
        return pid > 0;
    }, std::chrono::seconds(10));
    // This is 0 if nothing came within ten seconds. Callers assert a value above 0 before they use
    // it, because kill() with 0 would signal the test's own process group.
    return pid;
}

// Running and not a zombie: what is left of a process after a kill signal is only its record.
bool runs(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // With no stat file the process has been reaped or never existed.
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or a ')', so the state is
    // looked up from the last one. In "12 (sleep) S 1" the offset of 2 skips the parenthesis and
    // the space and lands on "S".
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// GoogleTest builds a new fixture for each test, so checks on exact log lines don't meet lines
// kept by another test's capture.
class CommandExecutorTest : public ::testing::Test {
protected:
    ProcessCommandExecutor executor;
    LogCapture log;
};

TEST_F(CommandExecutorTest, EmptyCommandIsInvalidAndLogsNothing) {
    const auto outcome = executor.execute({}, config());
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, ExecutionError::Kind::InvalidCommand);
    EXPECT_EQ(outcome.error().message(), QStringLiteral("Invalid command: Empty command"));
    // The command has to be refused before the header block is written.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(CommandExecutorTest, RunsInTheWorkingDirectoryAndLogsTheHeaderBlock) {
    QTemporaryDir dir;
    ExecutionConfig c = config(QStringLiteral("Git"));
    c.workingDirectory = dir.path();
    // PATH is set here so that the program lookup has a known answer: /usr/bin comes first, which
    // gives the /usr/bin/pwd expected in the log.
    c.environment = QMap<QString, QString>{{QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                                           {QStringLiteral("GEM_HOME"), QStringLiteral("/g h")}};
    const auto outcome = executor.execute({QStringLiteral("pwd")}, c);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
    // The program prints the resolved directory, which differs from dir.path() if the temporary
    // folder is reached through a link. The header shows the path as it was configured.
    EXPECT_EQ(outcome.value().standardOutput, QDir(dir.path()).canonicalPath() + QLatin1Char('\n'));
    EXPECT_EQ(outcome.value().exitCode, 0);
    EXPECT_TRUE(outcome.value().success);

    // QMap sorts its keys, which would put GEM_HOME first; the log is expected to name PATH ahead
    // of it. The last line is the program's own output, logged after the header.
    QStringList expected{
        QStringLiteral("[Git] === COMMAND EXECUTION START ==="),
        QStringLiteral("[Git] Command: pwd"),
        QStringLiteral("[Git] Working Directory: ") + dir.path(),
        QStringLiteral("[Git] Executable: ") + QFileInfo(QStringLiteral("/usr/bin/pwd")).absoluteFilePath(),
        QStringLiteral("[Git] Arguments: none"),
        QStringLiteral("[Git] Environment Variables:"),
        QStringLiteral("[Git]   PATH=/usr/bin:/bin"),
        QStringLiteral("[Git]   GEM_HOME=/g h"),
        QStringLiteral("[Git] === COMMAND EXECUTION START ==="),
        QStringLiteral("[Git] ") + QDir(dir.path()).canonicalPath(),
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(CommandExecutorTest, CallerVariablesWinOverTheApplicationsOwn) {
    qputenv("VELMORA_EXECUTOR_PROBE", "application");
    ExecutionConfig c = config();
    c.environment =
        QMap<QString, QString>{{QStringLiteral("VELMORA_EXECUTOR_PROBE"), QStringLiteral("caller")}};
    const auto outcome = executor.execute(sh(QStringLiteral("printf %s \"$VELMORA_EXECUTOR_PROBE\"")), c);
    // Unset before the first assertion, since a failing ASSERT leaves the test at once and the
    // variable would stay set for later tests.
    qunsetenv("VELMORA_EXECUTOR_PROBE");
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value().standardOutput, QStringLiteral("caller"));
    EXPECT_TRUE(log.contains(QStringLiteral("[CommandExecutor] Working Directory: current")));
}

TEST_F(CommandExecutorTest, NonZeroExitCarriesStatusAndUntrimmedStandardError) {
    const QStringList command = sh(QStringLiteral("echo oops >&2; exit 3"));
    const auto outcome = executor.execute(command, config());
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, ExecutionError::Kind::CommandFailed);
    EXPECT_EQ(outcome.error().exitCode, 3);
    // The message joins the arguments with spaces and adds no quotes, and it keeps the line break
    // that echo wrote.
    EXPECT_EQ(outcome.error().message(),
              QStringLiteral("Command 'sh -c echo oops >&2; exit 3' failed with exit code 3: oops\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("[CommandExecutor ERROR] oops")));
}

TEST_F(CommandExecutorTest, UnknownProgramFailsWithTheNotFoundStatus) {
    const auto outcome = executor.execute({QStringLiteral("velmora-no-such-program")}, config());
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, ExecutionError::Kind::CommandFailed);
    // 127 is the status shells use for a command that was not found. A missing program is thus
    // reported as a failed command, unlike a missing working directory, which is a failure to
    // start.
    EXPECT_EQ(outcome.error().exitCode, 127);
    EXPECT_TRUE(outcome.error().standardError.contains(QStringLiteral("velmora-no-such-program")));
    EXPECT_TRUE(log.contains(QStringLiteral("[CommandExecutor] Executable: unknown")));
}

// An executable file at `path` that appends its arguments, one a line, to `record`.
void writeRecorder(const QString& path, const QString& record) {
    // A failing ASSERT returns from this helper only; the calling test goes on and fails later on
    // the missing record.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The record file comes into being only when the script runs, so its absence proves that the
    // program was not started. One line for each argument also shows whether an argument was
    // split.
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.toUtf8() + "'\n");
    // Linux refuses to execute a file that is still open for writing, so it is closed before any
    // test runs it.
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

TEST_F(CommandExecutorTest, AProgramPathWithAnEqualsSignRunsThatProgramNotItsArgument) {
    QTemporaryDir dir;
    // The '=' is the point of this path. A launcher such as `env` reads a leading word with '=' as
    // a variable assignment and would run the next word, victim.sh, as the program.
    const QString editor = dir.path() + QStringLiteral("/x/a=b/editor");
    const QString victim = dir.path() + QStringLiteral("/victim.sh");
    writeRecorder(editor, dir.filePath(QStringLiteral("editor.txt")));
    writeRecorder(victim, dir.filePath(QStringLiteral("victim.txt")));

    const auto outcome = executor.execute({editor, victim}, config());
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
    QFile record(dir.filePath(QStringLiteral("editor.txt")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // The editor ran with the victim's path as its single argument, and the victim itself was not
    // run.
    EXPECT_EQ(record.readAll(), (victim + QLatin1Char('\n')).toUtf8());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("victim.txt"))));
}

TEST_F(CommandExecutorTest, ABareNameIsFoundOnThePathTheChildGets) {
    QTemporaryDir dir;
    writeRecorder(dir.filePath(QStringLiteral("only-here/velmora-probe-tool")),
                  dir.filePath(QStringLiteral("ran.txt")));
    ExecutionConfig c = config();
    c.environment = QMap<QString, QString>{
        {QStringLiteral("PATH"), dir.filePath(QStringLiteral("only-here")) + QStringLiteral(":/usr/bin:/bin")}};
    const auto outcome = executor.execute({QStringLiteral("velmora-probe-tool"), QStringLiteral("a b")}, c);
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().toStdString();
    QFile record(dir.filePath(QStringLiteral("ran.txt")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    // "a b" arrived as one argument; had it been split at the space, the record would hold two
    // lines.
    EXPECT_EQ(record.readAll(), QByteArray("a b\n"));
    // Not on the application's own PATH.
    EXPECT_TRUE(executor.execute({QStringLiteral("velmora-probe-tool")}, config()).error().exitCode == 127);
}

TEST_F(CommandExecutorTest, MissingWorkingDirectoryIsALaunchFailure) {
    ExecutionConfig c = config(QStringLiteral("T"));
    c.workingDirectory = QStringLiteral("/nonexistent/velmora");
    // The program itself exists, so the directory is what makes the launch fail.
    const auto outcome = executor.execute({QStringLiteral("true")}, c);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, ExecutionError::Kind::ProcessStartFailed);
    EXPECT_TRUE(outcome.error().message().startsWith(QStringLiteral("Failed to start process: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("[T] ERROR: ") + outcome.error().message()));
}

TEST_F(CommandExecutorTest, TimeoutEndsTheProgramWithTerminateSignal) {
    ExecutionConfig c = config();
    c.timeout = 1;
    QElapsedTimer timer;
    timer.start();
    // sleep does not handle the terminate signal, so it ends at once when the timeout of 1 second
    // sends it. The limit of 10 seconds leaves room for a busy machine but is far below the 30
    // seconds of a full run.
    const auto outcome = executor.execute({QStringLiteral("sleep"), QStringLiteral("30")}, c);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, ExecutionError::Kind::Timeout);
    EXPECT_EQ(outcome.error().message(), QStringLiteral("Command timed out after 1.0 seconds"));
    EXPECT_LT(timer.elapsed(), 10000);
}

TEST_F(CommandExecutorTest, TimeoutKillsAProgramThatIgnoresTerminate) {
    ExecutionConfig c = config();
    c.timeout = 0.5;
    QElapsedTimer timer;
    timer.start();
    // An ignored signal stays ignored in the programs a shell starts, so both sleeps outlive the
    // terminate signal as well. The expected end is at about 0.5 + 2 = 2.5 seconds, and the upper
    // limit of 15 is half of one sleep.
    const auto outcome = executor.execute(sh(QStringLiteral("trap '' TERM; sleep 30 & wait; sleep 30")), c);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, ExecutionError::Kind::Timeout);
    EXPECT_EQ(outcome.error().message(), QStringLiteral("Command timed out after 0.5 seconds"));
    EXPECT_GE(timer.elapsed(), 2000); // the kill comes 2 s after the terminate signal
    EXPECT_LT(timer.elapsed(), 15000);
}

TEST_F(CommandExecutorTest, WithoutCaptureTheResultIsEmptyAndNothingIsLoggedAfterTheHeader) {
    ExecutionConfig c = config();
    c.captureOutput = false;
    const auto outcome = executor.execute(sh(QStringLiteral("true")), c);
    ASSERT_TRUE(outcome.ok());
    EXPECT_TRUE(outcome.value().standardOutput.isEmpty());
    EXPECT_TRUE(outcome.value().standardError.isEmpty());
    // The "Git" test above expects nine header lines with two variables; with one variable there
    // are eight.
    EXPECT_EQ(log.lines().size(), 8); // the header block (PATH set) and nothing after it
}

TEST_F(CommandExecutorTest, OutputIsReturnedAsItCameAndLoggedTrimmed) {
    const auto outcome =
        executor.execute(sh(QStringLiteral("printf '\\n\\n  h\\303\\251llo\\n\\n'")), config());
    ASSERT_TRUE(outcome.ok());
    // The octal escapes are the two UTF-8 bytes of one character. The result keeps the blank lines
    // and the leading spaces, while the log line below has lost both.
    EXPECT_EQ(outcome.value().standardOutput, QStringLiteral("\n\n  h\u00e9llo\n\n"));
    EXPECT_EQ(log.lines().last(), QStringLiteral("[CommandExecutor] h\u00e9llo"));
}

TEST_F(CommandExecutorTest, OutputThatIsNotUtf8IsDecodedWithReplacementsFlaggedAndKeptRaw) {
    // `raw` is what the result should keep of the undecoded standard output. It is empty when that
    // output was valid UTF-8, even if standard error was not.
    struct Case {
        const char* script;
        QString out;
        QString err;
        bool notUtf8;
        QByteArray raw;
    };
    // In the first case the byte \377 becomes U+FFFD and the zero byte is kept; the length 5 is
    // given because QByteArray would otherwise stop at that zero. In the second, standard error
    // ends in the middle of a character, so the flag is set although standard output is intact.
    const Case cases[] = {
        {"printf 'a\\377b\\0c'", u"a\ufffdb"_s + QChar(0) + u"c"_s, {}, true, QByteArray("a\377b\0c", 5)},
        {"printf 'ok'; printf 'e\\303' >&2", u"ok"_s, u"e\ufffd"_s, true, {}},
        {"printf 'h\\303\\251'", u"h\u00e9"_s, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const auto outcome = executor.execute(sh(QString::fromUtf8(c.script)), config());
        ASSERT_TRUE(outcome.ok());
        const ExecutionResult& result = outcome.value();
        EXPECT_EQ(result.standardOutput, c.out);
        EXPECT_EQ(result.standardError, c.err);
        EXPECT_EQ(result.notUtf8, c.notUtf8);
        EXPECT_EQ(result.rawStandardOutput, c.raw);
        // Encoding the text again gives back the original bytes only if nothing was replaced:
        // U+FFFD would turn into three bytes where \377 was one. The raw bytes are therefore used
        // when they are present.
        EXPECT_EQ(result.standardOutputBytes(), c.raw.isEmpty() ? c.out.toUtf8() : c.raw);
    }
    // A failed run's error text is decoded the same way rather than lost.
    const auto failed = executor.execute(sh(u"printf 'bad \\377' >&2; exit 2"_s), config());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().standardError, u"bad \ufffd"_s);
}

TEST_F(CommandExecutorTest, StandardInputIsWrittenAndClosed) {
    ExecutionConfig c = config();
    c.logOutput = false;
    // 4 MiB is far more than a pipe holds, so cat blocks on its output unless that is read while
    // the input is still being written. cat also ends only at the end of its input, so a pipe left
    // open would keep the run from finishing, and the "end" mark shows that the tail arrived.
    QByteArray input(4 * 1024 * 1024, 'x');
    input.append("end");
    c.standardInput = input;
    const auto outcome = executor.execute({QStringLiteral("cat")}, c);
    ASSERT_TRUE(outcome.ok());
    EXPECT_EQ(outcome.value().standardOutput.toUtf8(), input);
}

TEST_F(CommandExecutorTest, LargeOutputOnBothPipesDoesNotStall) {
    // Standard error fills first: a reader that waited on standard output alone would hang here.
    ExecutionConfig c = config();
    c.logOutput = false;
    // Turns a stall into a failed run after a minute instead of a test that never returns.
    c.timeout = 60;
    const auto outcome = executor.execute(
        sh(QStringLiteral(
            "head -c 8000000 /dev/zero | tr '\\0' e >&2; head -c 8000000 /dev/zero | tr '\\0' o")),
        c);
    // The message of a failed command carries its standard error, here up to eight million
    // characters, so only the start is printed.
    ASSERT_TRUE(outcome.ok()) << outcome.error().message().left(200).toStdString();
    EXPECT_EQ(outcome.value().standardOutput.size(), 8000000);
    EXPECT_EQ(outcome.value().standardError.size(), 8000000);
    EXPECT_EQ(outcome.value().standardError.back(), QLatin1Char('e'));
}

TEST_F(CommandExecutorTest, AsyncResultArrivesOnTheReceiversThread) {
    QObject receiver;
    std::optional<CommandExecutor::Outcome> result;
    Qt::HANDLE thread = nullptr;
    executor.executeAsync({QStringLiteral("echo"), QStringLiteral("hi")}, config(), &receiver,
                          [&](CommandExecutor::Outcome outcome) {
                              thread = QThread::currentThreadId();
                              result = std::move(outcome);
                          });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    // The receiver was created on the test's thread, so the callback has to run there and not on
    // the thread that waited for the program.
    EXPECT_EQ(thread, QThread::currentThreadId());
    ASSERT_TRUE(result->ok());
    EXPECT_EQ(result->value().standardOutput, QStringLiteral("hi\n"));
}

TEST_F(CommandExecutorTest, AsyncResultIsDroppedWhenTheReceiverIsGone) {
    auto receiver = std::make_unique<QObject>();
    bool called = false;
    executor.executeAsync(sh(QStringLiteral("sleep 0.2")), config(), receiver.get(),
                          [&](CommandExecutor::Outcome) { called = true; });
    // The receiver goes while the script still sleeps. The wait of 800 ms lasts well past the
    // script's 200 ms, so a result delivered anyway would be noticed.
    receiver.reset();
    EXPECT_FALSE(test::waitUntil([&] { return called; }, std::chrono::milliseconds(800)));
}

TEST(RecordingCommandExecutorTest, AnswersByLongestPrefixAndRecordsCalls) {
    test::RecordingCommandExecutor fake;
    fake.answerOutput({QStringLiteral("git")}, QStringLiteral("any"));
    fake.answerOutput({QStringLiteral("git"), QStringLiteral("status")}, QStringLiteral("clean"));
    fake.answerFailure({QStringLiteral("bundle")}, 1, QStringLiteral("no Gemfile"));
    // "git status" matches both prepared answers and gets the longer one; "git log" matches only
    // "git" and gets "any".
    EXPECT_EQ(fake.execute({QStringLiteral("git"), QStringLiteral("status")}, {}).value().standardOutput,
              QStringLiteral("clean"));
    EXPECT_EQ(fake.execute({QStringLiteral("git"), QStringLiteral("log")}, {}).value().standardOutput,
              QStringLiteral("any"));
    EXPECT_EQ(fake.execute({QStringLiteral("bundle"), QStringLiteral("install")}, {}).error().exitCode, 1);
    // With no prepared answer the fake fails with 127, the status the real executor gives for an
    // unknown program.
    EXPECT_EQ(fake.execute({QStringLiteral("rails")}, {}).error().exitCode, 127);
    // Calls that failed or had no prepared answer are recorded too.
    EXPECT_EQ(fake.commands().size(), 4);
    EXPECT_EQ(fake.commands().first(), (QStringList{QStringLiteral("git"), QStringLiteral("status")}));
}

// A child that ignores the terminate signal is killed with its group while its run still holds it,
// and destroying the executor waits for that run.
TEST(ProcessCommandExecutorLifetime, DestroyingTheExecutorKillsAGroupItStillHolds) {
    test::TempHome home;
    const QString pidFile = home.file(QStringLiteral("leader"));
    auto executor = std::make_unique<ProcessCommandExecutor>();
    QObject receiver;
    ExecutionConfig c = config();
    c.captureOutput = false;
    executor->executeAsync(sh(QStringLiteral("trap '' TERM; echo $$ > '%1'; while :; do sleep 1; done").arg(pidFile)),
                           c, &receiver, [](CommandExecutor::Outcome) {});
    // The script sets its trap before it writes the id, so once the id is there the terminate
    // signal is already ignored. Destroying the executor earlier could end the shell without any
    // kill.
    const pid_t leader = pidFrom(pidFile);
    ASSERT_GT(leader, 0);
    executor.reset();
    // There is no polling here: the process must be gone by the time the destructor returns.
    EXPECT_FALSE(runs(leader));
}

// Once a group's leader has ended and been reaped, its group id may be handed out again: the
// executor sends no late kill signal to it. Here a member that ignores the terminate signal
// outlives its leader, and nothing of the executor's kills it afterwards.
TEST(ProcessCommandExecutorLifetime, NoSignalReachesAGroupWhoseLeaderWasReaped) {
    test::TempHome home;
    const QString memberFile = home.file(QStringLiteral("member"));
    // A kill delay long enough for the leader to be reaped within it however busy the machine is:
    // the destructor returns once it has been, and any kill it sends has been sent by then.
    auto executor = std::make_unique<ProcessCommandExecutor>(std::chrono::seconds(60));
    QObject receiver;
    ExecutionConfig c = config();
    c.captureOutput = false;
    // The text ends up inside double quotes of the outer shell, so the dollar signs are escaped to
    // let the inner shell write its own id. exec then keeps that id for sleep, and the terminate
    // signal stays ignored.
    const QString member = QStringLiteral("trap '' TERM; echo \\$\\$ > '%1'; exec sleep 30").arg(memberFile);
    // The outer shell sets no trap and waits for the member, so it lives until the terminate
    // signal ends it while the member goes on.
    executor->executeAsync(sh(QStringLiteral("sh -c \"%1\" & wait").arg(member)), c, &receiver,
                           [](CommandExecutor::Outcome) {});
    const pid_t memberPid = pidFrom(memberFile);
    ASSERT_GT(memberPid, 0);
    executor.reset(); // the leader ends on the terminate signal and is reaped
    // The member must still run, not just have a record. The test then kills it, as it would
    // otherwise sleep on for up to 30 seconds.
    EXPECT_TRUE(runs(memberPid));
    ::kill(memberPid, SIGKILL);
}

// A group is alive while any of its processes runs, whether its leader runs, or has ended (not yet
// reaped) while a member it started still runs; a zombie counts for nothing.
TEST(ProcessGroupAlive, CountsEveryRunningMemberAndNoZombie) {
    test::TempHome home;
    const QString memberFile = home.file(QStringLiteral("member"));
    const auto spawn = [](const QString& script) {
        auto spawned = spawnChild({QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, currentEnvironment(),
                                   {}, false, false, true});
        EXPECT_TRUE(spawned.ok());
        // A failed spawn gives -1, and the tests assert a value above 0 before the id reaches
        // kill(), where -1 would address every process the user may signal.
        return spawned.ok() ? spawned.value().pid : pid_t(-1);
    };
    const auto waitForExit = [](pid_t pid) { // the leader ends and stays a zombie, not reaped
        siginfo_t info{};
        // WNOWAIT leaves the ended child in place to be waited for again, which is what lets
        // reap() collect it later.
        return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) == 0;
    };
    const auto reap = [](pid_t pid) {
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid;
    };

    // The leader runs; once it has been killed it is a zombie until reaped, and the group is gone.
    const pid_t lone = spawn(QStringLiteral("exec sleep 30"));
    ASSERT_GT(lone, 0);
    EXPECT_TRUE(processGroupAlive(lone));
    ::kill(lone, SIGKILL);
    ASSERT_TRUE(waitForExit(lone));
    EXPECT_FALSE(processGroupAlive(lone));
    ASSERT_TRUE(reap(lone));
    EXPECT_FALSE(processGroupAlive(lone));

    // The leader leaves a member behind and ends: the member keeps the group alive until it ends.
    const pid_t leader = spawn(QStringLiteral("sleep 30 & echo $! > '%1'").arg(memberFile));
    ASSERT_GT(leader, 0);
    ASSERT_TRUE(waitForExit(leader));
    const pid_t member = pidFrom(memberFile);
    ASSERT_GT(member, 0);
    EXPECT_TRUE(processGroupAlive(leader));
    ::kill(member, SIGKILL);
    // The member was the shell's child and not the test's, so waitpid() can't be used for it and
    // its state is polled instead.
    ASSERT_TRUE(test::waitUntil([&] { return !runs(member); }, std::chrono::seconds(30)));
    EXPECT_FALSE(processGroupAlive(leader));
    // The leader is reaped last: while its record remains, the group id can't be given to another
    // group, so the checks above can't hit a stranger.
    EXPECT_TRUE(reap(leader));
}

} // namespace

// A cancel set from another thread while the program runs ends it, group and all (a shell and
// the sleep it started), and the run fails; a run whose flag stays clear is untouched.
TEST_F(CommandExecutorTest, ACancelledRunEndsItsProgramAndFails) {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // This variable hides the helper function of the same name for the rest of the test.
    ExecutionConfig config;
    config.cancel = cancel;
    QTemporaryDir folder;
    const QString started = folder.filePath(QStringLiteral("started"));
    // The cancel comes once the program runs: the shell marks its start before it sleeps.
    std::thread canceller([cancel, started] {
        // If the program never starts, the flag is still set after 30 seconds, so the thread ends
        // and can be joined.
        QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!QFileInfo::exists(started) && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel->store(true);
    });
    // The second "sh" becomes $0 and the path becomes $1, so the path needs no quoting inside the
    // script.
    const auto outcome = executor.execute({QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral(": > \"$1\"; sleep 60; echo late"), QStringLiteral("sh"), started},
                                          config);
    // Joined before any ASSERT can leave the test, because destroying a std::thread that is still
    // joinable ends the whole program.
    canceller.join();
    EXPECT_TRUE(QFileInfo::exists(started));
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, ExecutionError::Kind::CommandFailed);

    // The old flag stays true and would cancel this run as well, so it gets a new one.
    config.cancel = std::make_shared<std::atomic<bool>>(false);
    const auto ran = executor.execute({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo done")}, config);
    ASSERT_TRUE(ran.ok());
    EXPECT_EQ(ran.value().standardOutput, QStringLiteral("done\n"));
}
