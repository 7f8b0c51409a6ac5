/*
 * Turns the outcome of a Rails command into an error or message to show. The failure functions
 * look in the error text for known gem problems first, since their advice is more useful than raw
 * output, then fall back to its first 200 characters, and to a fixed text when it is empty. They
 * copy the exit status but never test it, so the caller decides when a run counts as failed.
 */
#include "rails/CommandRules.h"

namespace velmora::rails {

namespace {

const QString kCompile = QStringLiteral("extensions are not built");
const QString kMissing = QStringLiteral("Could not find");

QString compileMessage() {
    return QStringLiteral(
        "Some gems need to be compiled. Please run 'bundle install' in your project directory first.");
}

QString missingMessage() {
    return QStringLiteral("Missing gems detected. Please run 'bundle install' in your project directory.");
}

// Blank lines count as warnings, so they alone never make a failure. The two constant messages
// match anywhere because Ruby puts file and line before them; other warnings must start the line,
// so "a.rb:3: warning: unused" is kept as an error.
bool isWarningLine(const QString& line) {
    const QString trimmed = trimSpaces(line);
    return trimmed.isEmpty() || trimmed.contains(QStringLiteral("warning: already initialized constant")) ||
           trimmed.contains(QStringLiteral("warning: previous definition")) ||
           trimmed.startsWith(QStringLiteral("warning:"));
}

} // namespace

RailsCommandError listingFailure(const RailsCommandResult& result, const QString& domain,
                                 const QString& lastResort) {
    const QString& err = result.standardError;
    QString message = lastResort;
    if (err.contains(kCompile))
        message = compileMessage();
    else if (err.contains(kMissing))
        message = missingMessage();
    else if (!err.isEmpty())
        message = QStringLiteral("Error: ") + firstCharacters(err, 200);
    return {domain, result.exitStatus, message};
}

// Returns nothing when the error text holds only warning lines, which lets the caller carry on
// with the output. Empty error text is still a failure, reported with lastResort.
std::optional<RailsCommandError> warningTolerantFailure(const RailsCommandResult& result,
                                                        const QString& domain, const QString& lastResort) {
    const QString& err = result.standardError;
    if (err.contains(kCompile))
        return RailsCommandError{domain, result.exitStatus, compileMessage()};
    if (err.contains(kMissing))
        return RailsCommandError{domain, result.exitStatus, missingMessage()};
    if (err.isEmpty())
        return RailsCommandError{domain, result.exitStatus, lastResort};
    QStringList kept;
    for (const QString& line : splitLines(err))
        if (!isWarningLine(line))
            kept.append(line);
    if (kept.isEmpty())
        return std::nullopt;
    // Cut after filtering, so that leading warnings do not use up the 200 characters.
    return RailsCommandError{domain, result.exitStatus,
                             QStringLiteral("Error: ") + firstCharacters(kept.join(QLatin1Char('\n')), 200)};
}

// The first error's text wins over the second's, except that unbuilt extensions in either one come
// before everything else.
QString routesFailureMessage(const QString& firstError, const QString& secondError) {
    if (firstError.contains(kCompile) || secondError.contains(kCompile))
        return QStringLiteral(
            "Some gems need to be compiled. Please run 'bundle install' in your project directory "
            "first, or use the Gems tab to install dependencies.");
    if (firstError.contains(kMissing))
        return QStringLiteral("Missing gems detected. Please run 'bundle install' in your project directory "
                              "or use the Gems tab.");
    if (!firstError.isEmpty())
        return QStringLiteral("Shell command error: ") + firstCharacters(firstError, 200);
    if (!secondError.isEmpty())
        return QStringLiteral("Rake error: ") + firstCharacters(secondError, 200);
    return QStringLiteral("Unable to load Rails routes.");
}

// The separator appears only when both texts are non-empty: "a" and "" give just "a".
QString combinedOutput(const QString& standardOutput, const QString& standardError) {
    QStringList parts;
    for (const QString& part : {standardOutput, standardError})
        if (!part.isEmpty())
            parts.append(part);
    return parts.join(QStringLiteral("\n---\n"));
}

// Only for a run that was stopped: whatever is not cancelled is reported as timed out.
RailsCommandError stoppedRunError(const RailsCommandResult& result, const QString& domain) {
    if (result.cancelled)
        return {domain, -1, QStringLiteral("The command was cancelled.")};
    return {domain, -1, QStringLiteral("Command timed out.")};
}

RailsCommandError launchError(const QString& reason, const QString& domain) {
    return {domain, -1, reason};
}

} // namespace velmora::rails
