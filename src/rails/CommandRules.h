#pragma once

#include "rails/RailsCommand.h"

#include <optional>

namespace velmora::rails {

// The error domains of the five uses.
namespace domains {
inline const QString routes = QStringLiteral("RoutesError");
inline const QString rakeTasks = QStringLiteral("RakeTasksError");
inline const QString rakeTask = QStringLiteral("RakeTaskError");
inline const QString notes = QStringLiteral("RailsNotesError");
inline const QString stats = QStringLiteral("RailsStatsError");
} // namespace domains

// The listing of rake tasks: a failure (a non-zero status, or status 0 with empty output) becomes
// the compile or missing-gems message, "Error: " and the first 200 characters of standard error,
// or `lastResort`.
RailsCommandError listingFailure(const RailsCommandResult& result, const QString& domain,
                                 const QString& lastResort);

// Notes and statistics on a non-zero status: as above, except that standard error made only of
// warnings and blank lines is no failure (nothing is returned: the listing is empty), and the
// message quotes the remaining lines only.
std::optional<RailsCommandError> warningTolerantFailure(const RailsCommandResult& result,
                                                        const QString& domain, const QString& lastResort);

// The routes listing's message when both commands failed, from the first command's standard error
// and the fallback's.
QString routesFailureMessage(const QString& firstError, const QString& secondError);

// Standard output and standard error, an empty one left out, joined by "\n---\n".
QString combinedOutput(const QString& standardOutput, const QString& standardError);

// The error of a run stopped by its limits or of a command that could not start.
RailsCommandError stoppedRunError(const RailsCommandResult& result, const QString& domain);
RailsCommandError launchError(const QString& reason, const QString& domain);

} // namespace velmora::rails
