#pragma once

#include "process/LogStream.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

namespace velmora::sites::views {

// The one colour a log message is drawn in, decided by the first colour code found.
enum class LogColor { Green, Cyan, Yellow, Red, Purple, Blue, White, Orange, Gray };

QColor colorValue(LogColor color); // shades chosen to read well on the black log pane

// Removes colour and erase-line codes, also those whose escape character was lost.
QString stripAnsiCodes(const QString& text);
// The first `limit` characters of the same, without working through the rest of the text.
QString stripAnsiCodes(const QString& text, qsizetype limit);
QString stripAnsiCodes(const LogMessage& message);
QString stripAnsiCodes(const LogMessage& message, qsizetype limit);

struct ParsedMessage {
    QString text;
    LogColor color = LogColor::White;
};
// The message's text without codes and its colour. Codes are sought as plain text in a fixed order
// (green, cyan, yellow, red, purple, blue), so the first colour of that order present wins.
ParsedMessage parseAnsiColors(const QString& message);
// The colour alone.
LogColor messageColor(const QString& message);
LogColor messageColor(const LogMessage& message);

// web: cyan, worker: orange, scheduler: purple (whole name, any case), others green.
LogColor processColor(const QString& processName);

// What narrows the log list; the default shows everything.
struct LogFilter {
    static QString allProcesses(); // "All Processes"
    QString searchText;
    QString process = allProcesses();
    QSet<LogLevel> levels{LogLevel::Info, LogLevel::Warning, LogLevel::Error};

    bool isFiltered() const;
    bool accepts(const LogEntry& entry) const;
};

// One exported line: "2024-01-02 03:04:05 +0000: [web] [INFO] text" in UTC, codes removed.
QString exportLine(const LogEntry& entry);
// The export file: a header describing the filter when `filtered`, then the shown lines.
QString exportText(const QString& siteName, const LogFilter& filter, bool filtered,
                   const QList<LogEntry>& shown, qsizetype total);
// "<site>-logs.txt" or "<site>-logs-filtered.txt".
QString exportFileName(const QString& siteName, bool filtered);

} // namespace velmora::sites::views
