/*
 * Runs the Bundler commands behind the rake task list, a single rake task, the notes and the
 * statistics, and turns each outcome into a value or an error. They all go through run(), which
 * settles commands that could not start or were stopped, so the code after it deals only with
 * commands that ended without a limit stopping them. Exit status 0 then leads to the parsers or,
 * for a single task, to the output itself; other outcomes go through the shared failure rules.
 */
#include "rails/RailsListings.h"

#include "rails/CommandRules.h"

namespace velmora::rails {

namespace {

QStringList bundleExec(const QString& tool, const QString& argument) {
    // Each element reaches the program as one argument, so a task such as "import[a b,c]" needs no
    // quoting for its space or brackets.
    return {QStringLiteral("bundle"), QStringLiteral("exec"), tool, argument};
}

// The site for a listing that only reads the project: Bundler writes no lock file for it.
RailsSiteValues readOnly(RailsSiteValues site) {
    // The parameter is a copy, so the caller's site keeps its own setting.
    site.frozenBundle = true;
    return site;
}

// Runs the command; the error of a command that could not start or was stopped, else nothing.
std::optional<RailsCommandError> run(const QStringList& arguments, const RailsSiteValues& site,
                                     const RunLimits& limits, const QString& domain,
                                     RailsCommandResult& result) {
    const auto ran = runRailsCommand(arguments, site, limits);
    if (!ran)
        return launchError(ran.error(), domain);
    // Filled in before the stop check, because stoppedRunError needs it. When the command could
    // not start, `result` keeps its defaults.
    result = ran.value();
    // Tested before any caller looks at the exit status: a command ended by SIGTERM carries 143,
    // which would otherwise pass for an ordinary failure.
    if (result.cancelled || result.timedOut)
        return stoppedRunError(result, domain);
    return std::nullopt;
}

} // namespace

Result<QList<RakeTask>, RailsCommandError> listRakeTasks(const RailsSiteValues& site,
                                                         const RunLimits& limits) {
    using Out = Result<QList<RakeTask>, RailsCommandError>;
    RailsCommandResult result;
    if (auto error = run(bundleExec(QStringLiteral("rake"), QStringLiteral("-T")), site, limits,
                         domains::rakeTasks, result))
        return Out::failure(*error);
    // Status 0 with empty output falls through to the failure below. Output that is not empty but
    // holds no task lines is a success with an empty list.
    if (result.exitStatus == 0 && !result.standardOutput.isEmpty())
        return parseRakeTasksOutput(result.standardOutput);
    return Out::failure(
        listingFailure(result, domains::rakeTasks, QStringLiteral("Unable to load rake tasks.")));
}

Result<QString, RailsCommandError> runRakeTask(const RailsSiteValues& site, const QString& argument,
                                               const RunLimits& limits) {
    using Out = Result<QString, RailsCommandError>;
    // Checked first, so a refused argument starts no process; its code is -1, as for a command
    // that could not start.
    if (const auto refused = refusedTaskArgument(argument))
        return Out::failure(RailsCommandError{domains::rakeTask, -1, *refused});
    RailsCommandResult result;
    if (auto error =
            run(bundleExec(QStringLiteral("rake"), argument), site, limits, domains::rakeTask, result))
        return Out::failure(*error);
    // Standard error is included whatever the status, so warnings of a successful task are shown
    // too.
    const QString output = combinedOutput(result.standardOutput, result.standardError);
    // Said once, above the output, when it was not UTF-8.
    const QString note = result.notUtf8 ? notUtf8Note() + QStringLiteral("\n\n") : QString();
    if (result.exitStatus == 0)
        return QString(note + (output.isEmpty() ? QStringLiteral("Task completed successfully (no output)") : output));
    return Out::failure(RailsCommandError{domains::rakeTask, result.exitStatus,
                                          note + (output.isEmpty() ? QStringLiteral("Task failed") : output)});
}

Result<NotesListing, RailsCommandError> listNotes(const RailsSiteValues& site, const RunLimits& limits) {
    using Out = Result<NotesListing, RailsCommandError>;
    RailsCommandResult result;
    if (auto error = run(bundleExec(QStringLiteral("rails"), QStringLiteral("notes")), readOnly(site), limits,
                         domains::notes, result))
        return Out::failure(*error);
    // Unlike the rake listing, empty output with status 0 is a success here: a project may simply
    // have no annotations.
    if (result.exitStatus == 0)
        return NotesListing{parseRailsNotesOutput(result.standardOutput), result.notUtf8};
    if (auto failure =
            warningTolerantFailure(result, domains::notes, QStringLiteral("Unable to load Rails notes.")))
        return Out::failure(*failure);
    // Reached when a non-zero status came with nothing but warnings and blank lines on standard
    // error. The UTF-8 flag is still passed on.
    return NotesListing{{}, result.notUtf8};
}

Result<RailsStatsListing, RailsCommandError> listStats(const RailsSiteValues& site, const RunLimits& limits) {
    using Out = Result<RailsStatsListing, RailsCommandError>;
    RailsCommandResult result;
    if (auto error = run(bundleExec(QStringLiteral("rails"), QStringLiteral("stats")), readOnly(site), limits,
                         domains::stats, result))
        return Out::failure(*error);
    if (result.exitStatus == 0)
        return parseRailsStatsOutput(result.standardOutput);
    if (auto failure = warningTolerantFailure(result, domains::stats,
                                              QStringLiteral("Unable to load Rails statistics.")))
        return Out::failure(*failure);
    // Here `totals` is absent rather than zero, which tells "no summary" from a summary of zeros.
    return RailsStatsListing{};
}

} // namespace velmora::rails
