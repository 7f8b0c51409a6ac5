/*
 * Checks the plain-text side of debugging without any child process or window. Sessions are built
 * by hand, commands are entered with beginCommand and commitCommand, and answers are put in with
 * appendOutput, so the exported and copied texts can be compared with exact strings. The second
 * half feeds recorded debugger output, colour codes included, to the readers of variables and
 * stack frames, first directly and then through a session in pieces.
 */
#include "debug/DebugSession.h"
#include "debug/DebuggerAnswers.h"
#include "debug/DebugTexts.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velmora::debug;

namespace {

// A fixed moment in UTC keeps the expected "+0000" texts the same in whatever time zone the test
// runs.
const QDateTime kStart = QDateTime(QDate(2026, 12, 17), QTime(9, 56, 36), QTimeZone::utc());

// The id is random but the time is fixed, since the compared texts contain the time and not the
// id.
DebugCommand command(const QString& text, std::optional<QString> response) {
    return {QUuid::createUuid(), text, kStart, std::move(response)};
}

TEST(DebugTextsTest, DurationsCountMinutesPastTheHour) {
    EXPECT_EQ(durationText(kStart, kStart.addSecs(59)), QStringLiteral("00:59"));
    // Minutes are not carried into hours: 3725 s is 62 * 60 + 5, hence 62:05, and 7500 s gives
    // three minute digits.
    EXPECT_EQ(durationText(kStart, kStart.addSecs(3725)), QStringLiteral("62:05"));
    EXPECT_EQ(durationText(kStart, kStart.addSecs(7500)), QStringLiteral("125:00"));
}

TEST(DebugTextsTest, TheExportOfASessionWithOneUnansweredCommand) {
    DebugSession session({QStringLiteral("web"), QStringLiteral("Shop"), 4242, QStringLiteral("/srv/shop")}, nullptr);
    session.beginCommand(QStringLiteral("next"));
    session.commitCommand();
    const DebugCommand& sent = session.commandHistory().first();
    const QString text = sessionExport(session, session.createdAt().addSecs(61));
    // With no context set, the history follows the command count directly, and a command without
    // an answer gets the "(No response)" line. The end time passed in lies 61 seconds after
    // creation, hence 01:01.
    EXPECT_EQ(text, QStringLiteral("Debug Session Export\n====================\nProcess: web (PID: 4242)\nSite: Shop\n"
                                   "Project Path: /srv/shop\nStarted: ") +
                        standardDateText(session.createdAt()) +
                        QStringLiteral("\nDuration: 01:01\nCommands: 1\nCommand History:\n----------------\n[1] ") +
                        standardDateText(sent.timestamp) + QStringLiteral("\n\u276F next\n(No response)\n\n"));

    session.setCurrentContext(QStringLiteral("app.rb:12"));
    session.appendOutput(QStringLiteral("done"));
    // The context section appears between the count and the history once a context is set, and the
    // answer added after it does not replace it. No end time is passed here, so the checks look at
    // parts that do not hold the duration.
    EXPECT_TRUE(sessionExport(session).contains(
        QStringLiteral("Commands: 1\nCurrent Context:\n----------------\napp.rb:12\nCommand History:")));
    EXPECT_TRUE(sessionExport(session).endsWith(QStringLiteral("\u276F next\ndone\n\n")));
    EXPECT_EQ(contextWithTimestamp(session, kStart),
              QStringLiteral("Debug Context - 2026-12-17 09:56:36 +0000\nProcess: web (PID: 4242)\nSite: Shop\n\napp.rb:12"));
}

TEST(DebugTextsTest, CopyTextsOfAnEntryAndAVariable) {
    const DebugCommand ls = command(QStringLiteral("ls"), QStringLiteral("foo"));
    EXPECT_EQ(bothWithPromptText(ls), QStringLiteral("\u276F ls\n\nfoo"));
    EXPECT_EQ(commandAndResponseText(ls), QStringLiteral("ls\n\nfoo"));
    EXPECT_EQ(formattedCommandText(ls),
              QStringLiteral("Command: ls\nTime: 2026-12-17 09:56:36 +0000\n\nResponse:\nfoo"));
    EXPECT_EQ(variableInfoText({QUuid::createUuid(), QStringLiteral("count"), QStringLiteral("3"), QStringLiteral("Integer")}),
              QStringLiteral("count (Integer): 3"));
}

TEST(DebugTextsTest, LongOutputIsShownByItsEnd) {
    EXPECT_EQ(displayTail(QStringLiteral("a\nb\nc"), 5, 100), QStringLiteral("a\nb\nc"));
    // The limits are lines first, then characters. The ellipsis marks the cut and is not counted:
    // three characters of "abcdef" are kept as "def" behind it.
    EXPECT_EQ(displayTail(QStringLiteral("a\nb\nc"), 2, 100), QStringLiteral("\u2026b\nc"));
    EXPECT_EQ(displayTail(QStringLiteral("abcdef"), 5, 3), QStringLiteral("\u2026def"));
    QString kept;
    appendBounded(kept, QStringLiteral("abcd"), 6);
    appendBounded(kept, QStringLiteral("efgh"), 6);
    // Eight characters against a limit of six: the oldest two, "ab", are dropped.
    EXPECT_EQ(kept, QStringLiteral("cdefgh"));
}

// Ruby's debug gem 1.4 as it answers through a pipe: colours, the prompt and the echo of what was
// typed share a line with the first variable or frame.
TEST(DebuggerAnswersTest, LocalsAndFramesAreReadFromTheDebugGemsAnswers) {
    const QString locals = QString::fromUtf8(
        "(rdbg) \x1B[0m(rdbg) \x1B[36m\x1B[4minfo\x1B[0m locals\x1B[2m    # command\x1B[0m\x1B[0m \x1B[0m "
        "\x1B[36m\x1B[1m%self\x1B[0m = main\n\x1B[36m\x1B[1mx\x1B[0m = 3\n\x1B[36m\x1B[1mname\x1B[0m = \"a = b\"\n"
        "\x1B[36m\x1B[1mitems\x1B[0m = [1, 2]\n\x1B[36m\x1B[1muser\x1B[0m = #<User id: 1>\n"
        "Started GET \"/\" for 127.0.0.1\n(rdbg) ");
    const QList<DebugVariable> variables = readLocals(locals);
    ASSERT_EQ(variables.size(), 5);
    // The value starts after the first " = ", so the one inside the quoted string stays in it. The
    // type is derived from how the value is written, as in "#<User id: 1>" giving User. The
    // server's log line at the end must not become a sixth variable.
    const char* const expected[5][3] = {{"%self", "main", "Object"}, {"x", "3", "Integer"},
                                        {"name", "\"a = b\"", "String"}, {"items", "[1, 2]", "Array"},
                                        {"user", "#<User id: 1>", "User"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(variables[i].name, QString::fromUtf8(expected[i][0])) << i;
        EXPECT_EQ(variables[i].value, QString::fromUtf8(expected[i][1])) << i;
        EXPECT_EQ(variables[i].type, QString::fromUtf8(expected[i][2])) << i;
    }
    const QString bt = QString::fromUtf8(
        "(rdbg) \x1B[36m\x1B[4mbt\x1B[0m\x1B[2m    # backtrace command\x1B[0m\x1B[0m \x1B[0m =>#0\t\x1B[34m\x1B[1m"
        "Object#foo\x1B[0m(\x1B[36m\x1B[1mx\x1B[0m=3) at \x1B[32m/srv/my app/app.rb:5\x1B[0m\n"
        "  #1\t\x1B[34m\x1B[1m<main>\x1B[0m at \x1B[32mapp.rb:9\x1B[0m\r\n(rdbg) ");
    const QList<DebugStackFrame> frames = readBacktrace(bt);
    ASSERT_EQ(frames.size(), 2);
    // The arguments stay part of the method, and the path may contain a space. The second frame
    // ends in a carriage return and newline, which must not spoil its line number.
    EXPECT_EQ(frames[0].method, QStringLiteral("Object#foo(x=3)"));
    EXPECT_EQ(frames[0].file, QStringLiteral("/srv/my app/app.rb"));
    EXPECT_EQ(frames[0].line, 5);
    EXPECT_EQ(frames[0].context, std::optional<QString>(QStringLiteral("Current frame")));
    EXPECT_EQ(frames[1].method, QStringLiteral("<main>"));
    EXPECT_EQ(frames[1].line, 9);
    EXPECT_FALSE(frames[1].context);
    // Ordinary answers must give empty lists, not half-filled entries.
    EXPECT_TRUE(readLocals(QStringLiteral("=> WHEREAMI\n")).isEmpty());
    EXPECT_TRUE(readBacktrace(QStringLiteral("# command\n")).isEmpty());

    // Short forms and extra spaces are accepted, but the command word has to match as a whole:
    // "btx" is no backtrace.
    for (const char* asks : {"info locals", " info  l ", "i l"})
        EXPECT_TRUE(asksForLocals(QString::fromUtf8(asks))) << asks;
    for (const char* asks : {"bt", "backtrace 5", " bt "})
        EXPECT_TRUE(asksForBacktrace(QString::fromUtf8(asks))) << asks;
    for (const char* other : {"info", "p locals", "btx", "list"})
        EXPECT_FALSE(asksForLocals(QString::fromUtf8(other)) || asksForBacktrace(QString::fromUtf8(other))) << other;

    // The session fills its variables and stack from the answers to those commands only.
    DebugSession session({QStringLiteral("web"), QStringLiteral("Shop"), 4242, QStringLiteral("/srv/shop")}, nullptr);
    session.beginCommand(QStringLiteral("p x"));
    session.commitCommand();
    session.appendOutput(locals, 1);
    EXPECT_TRUE(session.variables().isEmpty());
    session.beginCommand(QStringLiteral("info locals"));
    session.commitCommand();
    // Finds the newline just before the "items" line, so the first piece holds %self, x and name,
    // and the second starts with that newline. The counts 3 and then 5 show that the pieces are
    // read as one answer and that variables are not listed twice.
    const qsizetype cut = locals.lastIndexOf(QLatin1Char('\n'), locals.indexOf(QStringLiteral("items")));
    session.appendOutput(locals.left(cut), 2);
    EXPECT_EQ(session.variables().size(), 3);
    session.appendOutput(locals.mid(cut), 2); // the rest arrives
    EXPECT_EQ(session.variables().size(), 5);
    session.beginCommand(QStringLiteral("bt"));
    session.commitCommand();
    session.appendOutput(bt, 3);
    EXPECT_EQ(session.stackTrace().size(), 2);
    // The answer to "bt" fills the stack and leaves the variables of the earlier answer in place.
    EXPECT_EQ(session.variables().size(), 5);
}

} // namespace
