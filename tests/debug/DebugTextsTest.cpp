#include "debug/DebugSession.h"
#include "debug/DebugTexts.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velmora::debug;

namespace {

const QDateTime kStart = QDateTime(QDate(2026, 12, 17), QTime(9, 56, 36), QTimeZone::utc());

DebugCommand command(const QString& text, std::optional<QString> response) {
    return {QUuid::createUuid(), text, kStart, std::move(response)};
}

TEST(DebugTextsTest, DurationsCountMinutesPastTheHour) {
    EXPECT_EQ(durationText(kStart, kStart.addSecs(59)), QStringLiteral("00:59"));
    EXPECT_EQ(durationText(kStart, kStart.addSecs(3725)), QStringLiteral("62:05"));
    EXPECT_EQ(durationText(kStart, kStart.addSecs(7500)), QStringLiteral("125:00"));
}

TEST(DebugTextsTest, TheExportOfASessionWithOneUnansweredCommand) {
    DebugSession session({QStringLiteral("web"), QStringLiteral("Shop"), 4242, QStringLiteral("/srv/shop")}, nullptr);
    session.beginCommand(QStringLiteral("next"));
    session.commitCommand();
    const DebugCommand& sent = session.commandHistory().first();
    const QString text = sessionExport(session, session.createdAt().addSecs(61));
    EXPECT_EQ(text, QStringLiteral("Debug Session Export\n====================\nProcess: web (PID: 4242)\nSite: Shop\n"
                                   "Project Path: /srv/shop\nStarted: ") +
                        standardDateText(session.createdAt()) +
                        QStringLiteral("\nDuration: 01:01\nCommands: 1\nCommand History:\n----------------\n[1] ") +
                        standardDateText(sent.timestamp) + QStringLiteral("\n\u276F next\n(No response)\n\n"));

    session.setCurrentContext(QStringLiteral("app.rb:12"));
    session.appendOutput(QStringLiteral("done"));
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
    EXPECT_EQ(displayTail(QStringLiteral("a\nb\nc"), 2, 100), QStringLiteral("\u2026b\nc"));
    EXPECT_EQ(displayTail(QStringLiteral("abcdef"), 5, 3), QStringLiteral("\u2026def"));
    QString kept;
    appendBounded(kept, QStringLiteral("abcd"), 6);
    appendBounded(kept, QStringLiteral("efgh"), 6);
    EXPECT_EQ(kept, QStringLiteral("cdefgh"));
}

} // namespace
