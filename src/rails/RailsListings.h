#pragma once

#include "rails/RailsCommand.h"
#include "rails/RailsNotes.h"
#include "rails/RailsStats.h"
#include "rails/RakeTasks.h"

namespace velmora::rails {

// The uses of the command runner. Each blocks the calling thread (a worker) and returns the
// listing, or the error whose message the tab shows.

// `bundle exec rake -T`, parsed; a failure, or status 0 with nothing printed, is an error.
Result<QList<RakeTask>, RailsCommandError> listRakeTasks(const RailsSiteValues& site,
                                                         const RunLimits& limits = {});

// `bundle exec rake <argument>`: the combined output, or "Task completed successfully (no
// output)"; a non-zero status fails with the combined output, or "Task failed". Output that was
// not UTF-8 is said so once, before it. An argument that
// begins with "-" is refused before anything runs.
Result<QString, RailsCommandError> runRakeTask(const RailsSiteValues& site, const QString& argument,
                                               const RunLimits& limits = {});

// `bundle exec rails notes`, parsed; standard error of warnings alone is an empty success.
struct NotesListing {
    QList<RailsNote> notes;
    bool notUtf8 = false; // the output held bytes that are not UTF-8 (read as U+FFFD)
};
Result<NotesListing, RailsCommandError> listNotes(const RailsSiteValues& site, const RunLimits& limits = {});

// `bundle exec rails stats`, parsed; standard error of warnings alone is an empty success.
Result<RailsStatsListing, RailsCommandError> listStats(const RailsSiteValues& site,
                                                       const RunLimits& limits = {});

} // namespace velmora::rails
