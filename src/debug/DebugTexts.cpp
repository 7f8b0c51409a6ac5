/*
 * Builds the plain texts that the console shows, copies and exports. The functions keep no state:
 * they read a session or a record and put strings together, and the larger texts reuse the smaller
 * ones for dates, durations and the prompt. Where the time matters it is passed in as `now`, so
 * the same input gives the same text.
 */
#include "debug/DebugTexts.h"

#include "debug/DebugSession.h"

namespace velmora::debug {

QString standardDateText(const QDateTime& date) {
    // The offset is a fixed text, so it is only true because the date is converted to UTC first.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QString durationText(const QDateTime& since, const QDateTime& now) {
    // A clock set back since the start would give a negative span, which is shown as 00:00. 3725
    // seconds give 62 and 5, hence "62:05".
    const qint64 seconds = std::max<qint64>(0, since.secsTo(now));
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString sessionExport(const DebugSession& session, const QDateTime& now) {
    const QChar nl = QLatin1Char('\n');
    QString text = QStringLiteral("Debug Session Export\n====================\n");
    text += QStringLiteral("Process: ") + session.processName() + QStringLiteral(" (PID: ") +
            QString::number(session.pid()) + QStringLiteral(")\n");
    text += QStringLiteral("Site: ") + session.siteName() + nl;
    text += QStringLiteral("Project Path: ") + session.projectPath() + nl;
    text += QStringLiteral("Started: ") + standardDateText(session.createdAt()) + nl;
    text += QStringLiteral("Duration: ") + durationText(session.createdAt(), now) + nl;
    text += QStringLiteral("Commands: ") + QString::number(session.commandHistory().size()) + nl;
    if (!session.currentContext().isEmpty())
        text += QStringLiteral("Current Context:\n----------------\n") + session.currentContext() + nl;
    text += QStringLiteral("Command History:\n----------------\n");
    int number = 0;
    for (const DebugCommand& entry : session.commandHistory()) {
        text += QStringLiteral("[") + QString::number(++number) + QStringLiteral("] ") +
                standardDateText(entry.timestamp) + nl;
        text += consolePrompt() + QLatin1Char(' ') + entry.command + nl;
        // Only a missing response is written as "(No response)"; one that is present but empty
        // leaves an empty line.
        text += entry.response ? *entry.response + nl : QStringLiteral("(No response)\n");
        text += nl;
    }
    return text;
}

QString contextWithTimestamp(const DebugSession& session, const QDateTime& now) {
    // The heading carries the time of the call, not the time at which the context was received.
    return QStringLiteral("Debug Context - ") + standardDateText(now) + QStringLiteral("\nProcess: ") +
           session.processName() + QStringLiteral(" (PID: ") + QString::number(session.pid()) +
           QStringLiteral(")\nSite: ") + session.siteName() + QStringLiteral("\n\n") + session.currentContext();
}

QString commandAndResponseText(const DebugCommand& command) {
    return command.command + QStringLiteral("\n\n") + command.response.value_or(QString());
}

QString bothWithPromptText(const DebugCommand& command) {
    return consolePrompt() + QLatin1Char(' ') + commandAndResponseText(command);
}

QString formattedCommandText(const DebugCommand& command) {
    return QStringLiteral("Command: ") + command.command + QStringLiteral("\nTime: ") +
           standardDateText(command.timestamp) + QStringLiteral("\n\nResponse:\n") +
           command.response.value_or(QString());
}

QString variableInfoText(const DebugVariable& variable) {
    return variable.name + QStringLiteral(" (") + variable.type + QStringLiteral("): ") + variable.value;
}

QString displayTail(const QString& text, int maxLines, qsizetype maxChars) {
    // The character limit sets the earliest start; the line limit below can only move it further
    // towards the end.
    qsizetype start = std::max<qsizetype>(0, text.size() - maxChars);
    qsizetype at = text.size();
    for (int lines = 0; lines < maxLines && at > start; ++lines) {
        // Each step goes back to the previous line feed. With "a\nb\nc" and two lines, `at` goes
        // from 5 to 3 to 1, and the text shown is "…b\nc". Since `at` is above `start` here, `at -
        // 1` is never negative, which lastIndexOf would count from the end.
        at = text.lastIndexOf(QLatin1Char('\n'), at - 1);
        if (at < 0)
            break;
    }
    if (at > start)
        start = at + 1;
    return start == 0 ? text : QStringLiteral("…") + text.mid(start);
}

} // namespace velmora::debug
