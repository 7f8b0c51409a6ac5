#pragma once

#include "debug/DebugRecords.h"

#include <QDateTime>
#include <QString>

namespace velmora::debug {

class DebugSession;

// The console prompt shown before each command, and written before it in copied texts.
inline QString consolePrompt() {
    return QStringLiteral("\u276F");
}

// A date as copied and exported texts write it: UTC, "2026-12-17 09:56:36 +0000".
QString standardDateText(const QDateTime& date);

// Minutes and seconds since `since`, at least two digits each ("62:05"); minutes run past 59.
QString durationText(const QDateTime& since, const QDateTime& now = QDateTime::currentDateTime());

// The whole session as text, for "Copy All".
QString sessionExport(const DebugSession& session, const QDateTime& now = QDateTime::currentDateTime());
// The current context under a heading with the time, the process and the site.
QString contextWithTimestamp(const DebugSession& session, const QDateTime& now = QDateTime::currentDateTime());

// The copy texts of one console entry and of a variable.
QString commandAndResponseText(const DebugCommand& command);   // command, blank line, response
QString bothWithPromptText(const DebugCommand& command);        // "❯ " before the same
QString formattedCommandText(const DebugCommand& command);      // "Command: ...", "Time: ...", ...
QString variableInfoText(const DebugVariable& variable);        // "count (Integer): 3"

// The end of a long output as a screen shows it: at most `maxLines` lines and `maxChars`
// characters, with "…" in front when something was cut.
QString displayTail(const QString& text, int maxLines, qsizetype maxChars);

} // namespace velmora::debug
