/*
 * Removes terminal codes from log messages, picks the one colour a message is drawn in, and
 * filters and exports log entries. Stripping and the colour search are separate passes over the
 * raw message, so the colour has to be sought while the codes are still there. Both are templates
 * over one character view, which lets a message held as ASCII bytes be read in place. Exporting
 * strips the messages but does not apply the filter: it only describes it above the entries it is
 * given. Nothing here keeps state between calls.
 */
#include "sites/views/LogText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace velmora::sites::views {

QColor colorValue(LogColor color) {
    switch (color) {
    case LogColor::Green:
        return QColor(0x32, 0xd7, 0x4b);
    case LogColor::Cyan:
        return QColor(0x64, 0xd2, 0xff);
    case LogColor::Yellow:
        return QColor(0xff, 0xd6, 0x0a);
    case LogColor::Red:
        return QColor(0xff, 0x45, 0x3a);
    case LogColor::Purple:
        return QColor(0xbf, 0x5a, 0xf2);
    case LogColor::Blue:
        return QColor(0x40, 0x9c, 0xff);
    case LogColor::Orange:
        return QColor(0xff, 0x9f, 0x0a);
    case LogColor::Gray:
        return QColor(0x8e, 0x8e, 0x93);
    case LogColor::White:
        break;
    }
    return QColor(Qt::white);
}

namespace {

// A message's characters: UTF-16 units, or the bytes of a plain ASCII message.
template <typename Char> struct Chars {
    // Points into the message without owning it, so the message has to outlive the view.
    const Char* data;
    qsizetype size;
    // Widening keeps an ASCII byte's value, so the scanners compare against the same characters
    // for both widths. The index is not checked here.
    char16_t operator[](qsizetype at) const { return char16_t(data[at]); }
    qsizetype indexOf(char16_t c, qsizetype from) const {
        // Handles an empty text, and keeps size - from positive before it becomes memchr's
        // unsigned count.
        if (from >= size)
            return -1;
        if constexpr (std::is_same_v<Char, char>) {
            const void* found = std::memchr(data + from, int(c), size_t(size - from));
            return found ? static_cast<const char*>(found) - data : -1;
        } else {
            return QStringView(data, size).indexOf(QChar(c), from);
        }
    }
};
Chars<char16_t> charsOf(QStringView text) {
    return {text.utf16(), text.size()};
}
Chars<char> charsOf(QLatin1StringView text) {
    return {text.data(), text.size()};
}
void appendTo(QString& result, Chars<char16_t> text, qsizetype from, qsizetype count) {
    result.append(QStringView(text.data + from, count));
}
void appendTo(QString& result, Chars<char> text, qsizetype from, qsizetype count) {
    result.append(QLatin1StringView(text.data + from, count));
}

bool isAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// The length of the code that starts at `at`, or 0. The same codes as the pattern
// "\x1B\[[0-9;]*[mK]|\[\d+m|\[0m" finds (its last form is a case of the second), matched by hand:
// a line can be a whole pipe read, and a regular expression over every line is too slow for a
// process that writes a few hundred megabytes a second.
template <typename Char> qsizetype codeLength(Chars<Char> text, qsizetype at) {
    // `at` has to be a valid index. "ESC[1;32m", with ESC as one character, gives 7 and "[32m"
    // gives 4, but "[1;32m" gives 0, since semicolons are accepted only after an escape. A code
    // cut off by the end of the text gives 0 too and stays as text.
    const qsizetype size = text.size;
    qsizetype end = at + 1;
    if (text[at] == 0x1b) {
        if (end >= size || text[end] != u'[')
            return 0;
        ++end;
        while (end < size && (isAsciiDigit(text[end]) || text[end] == u';'))
            ++end;
        return end < size && (text[end] == u'm' || text[end] == u'K') ? end + 1 - at : 0;
    }
    if (text[at] != u'[')
        return 0;
    while (end < size && isAsciiDigit(text[end]))
        ++end;
    // Without the demand for a digit, "[main]" would lose its "[m".
    return end > at + 1 && end < size && text[end] == u'm' ? end + 1 - at : 0;
}

// The first `limit` characters without codes; `whole` when there were none to remove and the text
// fits.
template <typename Char, typename Whole>
QString stripCodes(Chars<Char> view, qsizetype limit, const Whole& whole) {
    QString result;
    qsizetype copied = 0; // text before this index is in `result` or was a code
    // The sum in the condition is the number of visible characters found so far. For "ab[32mcd"
    // and limit 3, the code at 2 moves "ab" to the result and sets `copied` to 6; "c" makes the
    // count 3 and the loop stops at 7, leaving room for one character: "abc".
    for (qsizetype at = 0; at < view.size && at - copied + result.size() < limit; ++at) {
        if (view[at] != u'[' && view[at] != 0x1b)
            continue;
        const qsizetype length = codeLength(view, at);
        if (length == 0)
            continue;
        // The buffer is reserved at the first code, so text without codes needs none during the
        // scan. The smaller bound avoids reserving a whole pipe read for a short row.
        if (result.isNull())
            result.reserve(std::min(view.size, limit));
        appendTo(result, view, copied, at - copied);
        copied = at + length;
        // The loop's ++at then lands on the first character after the code, so codes that follow
        // one another directly are all found.
        at = copied - 1;
    }
    // A code is at least three characters long, so `copied` is still 0 only when none was removed.
    if (copied == 0 && view.size <= limit)
        return whole();
    // Only a negative limit makes the difference negative; the result is then empty.
    const qsizetype room = std::max<qsizetype>(0, limit - result.size());
    appendTo(result, view, copied, std::min(room, view.size - copied));
    return result;
}

template <typename Char> LogColor colorOf(Chars<Char> text) {
    // The colours in the order they are sought, by the digit of their code "[3Xm". Each bold form
    // ("[1m[32m") holds its plain form, so finding the plain codes decides. One pass over the
    // message finds them all: a message can be a whole pipe read.
    static constexpr std::array<LogColor, 6> byDigit{LogColor::Red,    LogColor::Green, LogColor::Yellow,
                                                     LogColor::Blue,   LogColor::Purple, LogColor::Cyan};
    // A lower rank wins: in "[31m[32m" red is taken with rank 3, then replaced by green with rank
    // 0.
    static constexpr std::array<int, 6> rankByDigit{3, 0, 2, 5, 4, 1}; // green first, blue last
    // One past the last rank, so the first colour code found is taken whatever its rank; without
    // one the message stays white.
    int best = int(rankByDigit.size());
    LogColor color = LogColor::White;
    // A colour code takes four characters from its bracket. Once a bracket is too near the end,
    // later ones are too, so the search can stop.
    for (qsizetype at = text.indexOf(u'[', 0); at >= 0 && at + 3 < text.size; at = text.indexOf(u'[', at + 1)) {
        const char16_t digit = text[at + 2];
        if (text[at + 1] != u'3' || digit < u'1' || digit > u'6' || text[at + 3] != u'm')
            continue;
        const int index = int(digit - u'1');
        if (rankByDigit[index] < best) {
            best = rankByDigit[index];
            color = byDigit[index];
            // No rank is below 0, so the rest of the message cannot change the answer.
            if (best == 0)
                break;
        }
    }
    return color;
}

} // namespace

QString stripAnsiCodes(const QString& text) {
    // Removing codes never lengthens the text, so its own size as the limit cuts nothing.
    return stripAnsiCodes(text, text.size());
}

QString stripAnsiCodes(const QString& text, qsizetype limit) {
    return stripCodes(charsOf(QStringView(text)), limit, [&text] { return text; });
}

QString stripAnsiCodes(const LogMessage& message, qsizetype limit) {
    if (message.isAscii())
        return stripCodes(charsOf(message.ascii()), limit, [&message] { return message.toString(); });
    return stripCodes(charsOf(message.utf16()), limit, [&message] { return message.toString(); });
}

QString stripAnsiCodes(const LogMessage& message) {
    return stripAnsiCodes(message, message.size());
}

LogColor messageColor(const QString& message) {
    return colorOf(charsOf(QStringView(message)));
}

LogColor messageColor(const LogMessage& message) {
    return message.isAscii() ? colorOf(charsOf(message.ascii())) : colorOf(charsOf(message.utf16()));
}

ParsedMessage parseAnsiColors(const QString& message) {
    // Both calls get the raw message; the stripped text would have no codes left to tell the
    // colour by.
    return {stripAnsiCodes(message), messageColor(message)};
}

LogColor processColor(const QString& processName) {
    const QString name = processName.toLower();
    if (name == QLatin1String("web"))
        return LogColor::Cyan;
    if (name == QLatin1String("worker"))
        return LogColor::Orange;
    if (name == QLatin1String("scheduler"))
        return LogColor::Purple;
    return LogColor::Green;
}

QString LogFilter::allProcesses() {
    return QStringLiteral("All Processes");
}

bool LogFilter::isFiltered() const {
    // Levels are compared by count alone, against the three of the default set.
    return !searchText.isEmpty() || process != allProcesses() || levels.size() != 3;
}

bool LogFilter::accepts(const LogEntry& entry) const {
    // The set and name tests come before the text search, which may have to read a long message.
    // An empty set of levels accepts nothing.
    if (!levels.contains(entry.level))
        return false;
    if (process != allProcesses() && process != entry.processName)
        return false;
    return searchText.isEmpty() || entry.message.contains(searchText, Qt::CaseInsensitive) ||
           entry.processName.contains(searchText, Qt::CaseInsensitive);
}

QString exportLine(const LogEntry& entry) {
    // The conversion to UTC is what makes the fixed "+0000" below true.
    const QString stamp = entry.timestamp.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return stamp + QStringLiteral(" +0000: [") + entry.processName + QStringLiteral("] [") +
           rawValue(entry.level) + QStringLiteral("] ") + stripAnsiCodes(entry.message);
}

namespace {

// Names only the criteria that narrow the list; the count line is written in any case and ends
// with the blank line before the entries.
QString exportHeader(const QString& siteName, const LogFilter& filter, qsizetype shown, qsizetype total) {
    QString header = QStringLiteral("# Filtered logs for ") + siteName + QLatin1Char('\n');
    if (!filter.searchText.isEmpty())
        header += QStringLiteral("# Search: \"") + filter.searchText + QStringLiteral("\"\n");
    if (filter.process != LogFilter::allProcesses())
        header += QStringLiteral("# Process: ") + filter.process + QLatin1Char('\n');
    if (filter.levels.size() != 3) {
        QStringList raws;
        for (LogLevel level : filter.levels)
            raws.append(rawValue(level));
        // A QSet has no fixed order, so sorting keeps the header the same for the same levels.
        std::sort(raws.begin(), raws.end());
        header += QStringLiteral("# Log Levels: ") + raws.join(QStringLiteral(", ")) + QLatin1Char('\n');
    }
    // arg() works on this literal alone, so a "%1" in the site name or search text is left as it
    // is.
    header += QStringLiteral("# Showing %1 of %2 total logs\n\n").arg(shown).arg(total);
    return header;
}

} // namespace

QString exportText(const QString& siteName, const LogFilter& filter, bool filtered,
                   const QList<LogEntry>& shown, qsizetype total) {
    QStringList lines;
    lines.reserve(shown.size());
    for (const LogEntry& entry : shown)
        lines.append(exportLine(entry));
    const QString body = lines.join(QLatin1Char('\n'));
    // `filtered` is the caller's word and is not checked against the filter. The body has no
    // newline after its last entry.
    return filtered ? exportHeader(siteName, filter, shown.size(), total) + body : body;
}

QString exportFileName(const QString& siteName, bool filtered) {
    return siteName + QStringLiteral("-logs") + (filtered ? QStringLiteral("-filtered") : QString()) +
           QStringLiteral(".txt");
}

} // namespace velmora::sites::views
