#pragma once

#include "platform/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace velmora {
class ProjectSite;
}

namespace velmora::rails {

// What a run needs of a site, copied on the main thread so that it can cross to a worker.
struct RailsSiteValues {
    QString projectPath;
    std::optional<QString> binPath; // the site's Ruby bin folder, when Velmora manages its Ruby
    std::optional<QString> gemHome; // that Ruby's gem folder
    // Bundler may not write the project's files (BUNDLE_FROZEN): a missing or stale Gemfile.lock
    // fails the run instead of being written. For the commands that only read the project.
    bool frozenBundle = false;

    static RailsSiteValues of(const ProjectSite& site, const QString& installRoot);
};

// How a command ended. The texts are the whole streams decoded as UTF-8, a byte that is not UTF-8
// read as U+FFFD; `notUtf8` tells that either stream held one, so that the screen can say so.
struct RailsCommandResult {
    int exitStatus = -1;
    QString standardOutput;
    QString standardError;
    bool timedOut = false;
    bool cancelled = false;
    bool notUtf8 = false;
};

// What a screen says, once, of output that was not UTF-8.
QString notUtf8Note();

// A failure a tab shows: the message alone; the domain names the use, the code is the exit status
// (-1 for a time-out, a cancelled run or a command that could not start).
struct RailsCommandError {
    QString domain;
    int code = 0;
    QString message;

    friend bool operator==(const RailsCommandError&, const RailsCommandError&) = default;
};

// Bounds of one run: an optional time-out, after which the command's process group gets SIGTERM
// and, half a second later, SIGKILL; and a flag that stops the run the same way when it turns true.
struct RunLimits {
    std::optional<std::chrono::milliseconds> timeout;
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

// The command's environment. With a Ruby of Velmora's, its bin folder goes in front of PATH and
// GEM_HOME and GEM_PATH name its gem folder; without one, PATH, GEM_HOME and GEM_PATH stay as
// inherited (empty values would hide every system gem, and an empty PATH entry would search the
// project folder). RAILS_ENV is "development"; BUNDLE_FROZEN is "true" for a frozen bundle.
// Nothing else changes.
QMap<QString, QString> commandEnvironment(const RailsSiteValues& site,
                                          const QMap<QString, QString>& inherited);

// The absolute path of `program` in the first absolute folder of `pathValue` that holds it as an
// executable file. Empty and relative entries are skipped, so the project folder is never searched.
std::optional<QString> findProgram(const QString& program, const QString& pathValue);

// Runs `arguments` (beginning with "bundle") in the project folder, with `bundle` taken by
// absolute path from the command's PATH, no shell, standard input from /dev/null and the command
// leading a process group of its own. Both pipes are drained while it runs. Blocks the calling
// thread (a worker) until the command has ended, was stopped by a limit, or could not start; the
// error is the reason it could not start.
Result<RailsCommandResult, QString> runRailsCommand(const QStringList& arguments, const RailsSiteValues& site,
                                                    const RunLimits& limits = {});

// The first `count` user-perceived characters of `text` (the whole text when shorter).
QString firstCharacters(const QString& text, int count);
// The number of user-perceived characters of `text`.
qsizetype characterCount(const QString& text);
// Splits at every line break (LF, CR, and the Unicode line and paragraph separators); a CR LF pair
// leaves an empty line between them.
QStringList splitLines(const QString& text);
// Trims spaces, tabs and the other horizontal white space, never line breaks.
QString trimSpaces(const QString& text);

} // namespace velmora::rails
