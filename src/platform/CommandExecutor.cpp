/*
 * Builds the errors of a command run, words them for people and gives back a result's output as
 * bytes. Each factory fills only the fields of its kind, and message() picks the fields to read by
 * that same kind, so the two must change together.
 */
#include "platform/CommandExecutor.h"

#include <QLocale>

namespace velmora {

namespace {
// A double as the log and the messages show it: the shortest form that reads back, with ".0" on
// whole numbers (30 shows as 30.0).
QString doubleText(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // A point, an exponent, inf or nan already marks the text as no plain whole number: 2.5 and
    // 1e+20 stay, 30 becomes 30.0.
    const bool plainWhole = !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) &&
                            !text.contains(QLatin1String("inf")) && !text.contains(QLatin1String("nan"));
    if (plainWhole)
        text += QStringLiteral(".0");
    return text;
}
} // namespace

QByteArray ExecutionResult::standardOutputBytes() const {
    // notUtf8 may come from standard error alone; the raw bytes are then empty, and the decoded
    // text converts back without loss.
    return notUtf8 && !rawStandardOutput.isEmpty() ? rawStandardOutput : standardOutput.toUtf8();
}

QString ExecutionError::message() const {
    switch (kind) {
    case Kind::ProcessStartFailed:
        return QStringLiteral("Failed to start process: ") + launchError;
    case Kind::Timeout:
        return QStringLiteral("Command timed out after ") + doubleText(timeoutSeconds) +
               QStringLiteral(" seconds");
    case Kind::CommandFailed:
        return QStringLiteral("Command '") + commandLine + QStringLiteral("' failed with exit code ") +
               QString::number(exitCode) + QStringLiteral(": ") + standardError;
    case Kind::InvalidCommand:
        return QStringLiteral("Invalid command: ") + reason;
    }
    // Reached only if kind holds a value outside the enum.
    return {};
}

ExecutionError ExecutionError::processStartFailed(QString launchError) {
    ExecutionError e;
    e.kind = Kind::ProcessStartFailed;
    e.launchError = std::move(launchError);
    return e;
}

// The other fields keep their defaults, so exitCode stays 0 here and says nothing about success.
ExecutionError ExecutionError::timedOut(double seconds) {
    ExecutionError e;
    e.kind = Kind::Timeout;
    e.timeoutSeconds = seconds;
    return e;
}

ExecutionError ExecutionError::commandFailed(QString commandLine, int exitCode, QString standardError) {
    ExecutionError e;
    e.kind = Kind::CommandFailed;
    e.commandLine = std::move(commandLine);
    e.exitCode = exitCode;
    e.standardError = std::move(standardError);
    return e;
}

ExecutionError ExecutionError::invalidCommand(QString reason) {
    ExecutionError e;
    e.kind = Kind::InvalidCommand;
    e.reason = std::move(reason);
    return e;
}

} // namespace velmora
