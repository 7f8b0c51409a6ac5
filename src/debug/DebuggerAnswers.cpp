/*
 * Recognises two debugger commands and turns their printed answers into records. The readers first
 * strip colours and carriage returns, then test each line against one pattern and skip those that
 * do not match, so an answer without a matching line gives an empty list. Values of locals also go
 * through inspectedType, which guesses a class from the printed form alone.
 */
#include "debug/DebuggerAnswers.h"

#include <QRegularExpression>

namespace velmora::debug {

namespace {

QString simplifiedCommand(const QString& command) {
    // Trims the ends and makes each run of white space one space, so "  info   l " equals "info l"
    // in the checks below.
    return command.simplified();
}

// The answer's lines without terminal colours and carriage returns.
QStringList plainLines(const QString& answer) {
    // Escape codes must go before the patterns run: one standing between a name and " = " would
    // keep the line from matching.
    static const QRegularExpression colours(QStringLiteral("\\x1B\\[[0-9;?]*[A-Za-z]"));
    QString text = answer;
    text.remove(colours);
    text.remove(QLatin1Char('\r'));
    return text.split(QLatin1Char('\n'));
}

} // namespace

bool asksForLocals(const QString& command) {
    static const QStringList forms{QStringLiteral("info locals"), QStringLiteral("info l"),
                                   QStringLiteral("i locals"), QStringLiteral("i l")};
    return forms.contains(simplifiedCommand(command));
}

bool asksForBacktrace(const QString& command) {
    // An optional frame count is accepted, as in "bt 5"; with any other argument the command does
    // not count as a backtrace.
    static const QRegularExpression form(QStringLiteral("^(bt|backtrace)( \\d+)?$"));
    return form.match(simplifiedCommand(command)).hasMatch();
}

QString inspectedType(const QString& value) {
    // Both number patterns cover the whole value, so "1_000" is an Integer and "-2.5e-3" a Float,
    // while a range such as "1..5" falls through to Object.
    static const QRegularExpression integer(QStringLiteral("^-?\\d[\\d_]*$"));
    static const QRegularExpression decimal(QStringLiteral("^-?\\d[\\d_]*\\.\\d+(e[-+]?\\d+)?$"));
    static const QRegularExpression object(QStringLiteral("^#<([A-Z][\\w:]*)"));
    if (integer.match(value).hasMatch())
        return QStringLiteral("Integer");
    if (decimal.match(value).hasMatch())
        return QStringLiteral("Float");
    if (value == u"nil")
        return QStringLiteral("NilClass");
    if (value == u"true" || value == u"false")
        return value == u"true" ? QStringLiteral("TrueClass") : QStringLiteral("FalseClass");
    if (value.startsWith(QLatin1Char('"')))
        return QStringLiteral("String");
    if (value.startsWith(QLatin1Char(':')))
        return QStringLiteral("Symbol");
    if (value.startsWith(QLatin1Char('[')))
        return QStringLiteral("Array");
    if (value.startsWith(QLatin1Char('{')))
        return QStringLiteral("Hash");
    if (const auto named = object.match(value); named.hasMatch())
        return named.captured(1);
    return QStringLiteral("Object");
}

QList<DebugVariable> readLocals(const QString& answer) {
    // Not anchored: the first pair shares its line with the prompt and the echo of what was typed.
    static const QRegularExpression pair(QStringLiteral("(?:^|\\s)(%self|[a-z_][A-Za-z0-9_]*[?!]?) = (.*)$"));
    QList<DebugVariable> variables;
    for (const QString& line : plainLines(answer)) {
        const QRegularExpressionMatch found = pair.match(line);
        if (!found.hasMatch())
            continue;
        // The leftmost pair wins and its value is the rest of the line: `x = "a = b"` gives the
        // name x and the value "a = b" with its quotes.
        const QString value = found.captured(2).trimmed();
        // Ids are new at each reading, so the same variable read twice has two different ids.
        variables.append({QUuid::createUuid(), found.captured(1), value, inspectedType(value)});
    }
    return variables;
}

QList<DebugStackFrame> readBacktrace(const QString& answer) {
    // "=>#0 show at C:/app/x.rb:12 #=> nil" gives the mark, 0, "show", "C:/app/x.rb" and 12. The
    // file part grows until a colon, digits and the line's end or a "#=>" result follow, so a
    // drive's colon does not end it. The frame number is matched but not stored; the list keeps
    // the order of the lines.
    static const QRegularExpression frame(
        QStringLiteral("(?:^|\\s)(=>)?#(\\d+)\\s+(.+?) at (\\S.*?):(\\d+)(?:\\s+#=>.*)?\\s*$"));
    QList<DebugStackFrame> frames;
    for (const QString& line : plainLines(answer)) {
        const QRegularExpressionMatch found = frame.match(line);
        if (!found.hasMatch())
            continue;
        std::optional<QString> context;
        if (!found.captured(1).isEmpty())
            context = QStringLiteral("Current frame");
        frames.append({QUuid::createUuid(), found.captured(3).trimmed(), found.captured(4),
                       found.captured(5).toLongLong(), context});
    }
    return frames;
}

} // namespace velmora::debug
