/*
 * Runs `bundle exec rails routes`, falls back to `bundle exec rake routes`, and turns the printed
 * listing into a RouteTable. runRoutesCommand() passes usable output to parsed(), which picks the
 * parser for the command that printed it. Both parsers walk the lines as views, let EngineSections
 * take mount lines and section headers, and give the remaining lines to splitRouteLine() and the
 * table builder. EngineSections carries state from line to line, so lines must be read in printed
 * order, a mount line before the section that relies on it.
 */
#include "rails/RoutesListing.h"

#include "platform/SystemLog.h"
#include "rails/CommandRules.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>

namespace velmora::rails {

namespace {

void log(const QString& line) {
    SystemLog::log(QStringLiteral("[Routes] ") + line);
}

QString seconds(const QElapsedTimer& timer) {
    return QString::asprintf("%.2f", double(timer.nsecsElapsed()) / 1e9);
}

// Returns a view into `text`, so it is valid only as long as the text is; a blank line gives an
// empty view.
QStringView trimmedView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalSpace(text[begin]))
        ++begin;
    while (end > begin && isHorizontalSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Calls `each` with every line of `text` (split as splitLines() does), without copying.
template <typename Each> void forEachLine(const QString& text, Each each) {
    // Each break character ends a line by itself, so "a\r\nb" gives "a", an empty line and "b". A
    // break at the very end adds no empty line after it.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLineBreak(text[i].unicode())) {
            each(QStringView(text).sliced(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        each(QStringView(text).sliced(start));
}

bool isSkippedTableLine(QStringView trimmed) {
    // These are case-sensitive prefixes, not whole words: "URI Pattern" is skipped because it
    // begins with "URI".
    static constexpr std::u16string_view leads[] = {u"--", u"Prefix", u"Verb", u"URI", u"Controller"};
    if (trimmed.isEmpty())
        return true;
    for (std::u16string_view lead : leads)
        if (trimmed.startsWith(QStringView(lead.data(), qsizetype(lead.size()))))
            return true;
    return false;
}

// A mounted engine's routes come in a section of their own ("Routes for Blog::Engine:") with paths
// relative to where the application mounts the engine; its mount line ("blog  /blog  Blog::Engine")
// gives that place. The section's routes get it in front of their paths.
class EngineSections {
public:
    // Takes a mount line or a section header; false for any other line.
    bool read(QStringView trimmed) {
        if (trimmed.startsWith(u"Routes for ") && trimmed.endsWith(u':')) {
            // 11 is the length of "Routes for " and 12 adds the closing colon: "Routes for
            // Blog::Engine:" has 24 characters, which leaves the 12 of "Blog::Engine".
            const QString engine = trimmed.sliced(11, trimmed.size() - 12).trimmed().toString();
            // An engine with no mount line read so far gives an empty prefix, which also ends the
            // effect of the section before.
            m_prefix = m_mounts.value(engine);
            return true;
        }
        const QList<QStringView> tokens = trimmed.split(u' ', Qt::SkipEmptyParts);
        static const QRegularExpression engineName(QStringLiteral("^[A-Z]\\w*(::[A-Z]\\w*)*$"));
        // A mount line is an optional name, a path and a class name. The "#" test turns ordinary
        // routes away before the regular expression has to run.
        if ((tokens.size() == 2 || tokens.size() == 3) && tokens.last().indexOf(u'#') < 0 &&
            tokens[tokens.size() - 2].startsWith(u'/') && engineName.match(tokens.last().toString()).hasMatch()) {
            const QStringView at = tokens[tokens.size() - 2];
            // A mount at "/" is stored as an empty prefix, so that "/posts" does not become
            // "//posts".
            m_mounts.insert(tokens.last().toString(), at == u"/" ? QString() : at.toString());
            return true;
        }
        return false;
    }
    // Adds a route, its path behind the current section's mount point.
    void add(RouteTable::Builder& routes, RouteLineParts parts) {
        // `parts.path` becomes a view into this string, so it must live until the builder has
        // copied the text. Behind "/blog", "/posts" becomes "/blog/posts" and "/" becomes "/blog".
        QString path;
        if (!m_prefix.isEmpty()) {
            path = parts.path == u"/" ? m_prefix : m_prefix + parts.path;
            parts.path = path;
        }
        routes.add(parts);
    }

private:
    QHash<QString, QString> m_mounts; // engine class -> mount path
    QString m_prefix;
};

} // namespace

std::optional<RailsRoute> parseRouteLine(const QString& line) {
    const auto parts = splitRouteLine(line);
    if (!parts)
        return std::nullopt;
    // A table of one row gives a single line the same fallback name and method splitting as a
    // whole listing. No engine prefix is applied here.
    RouteTable::Builder builder;
    builder.add(*parts);
    return builder.finish().route(0);
}

RouteTable parseRailsRoutesTable(const QString& output) {
    log(QStringLiteral("Starting parseRailsRoutesOutput with %1 characters").arg(characterCount(output)));
    // The lines are counted in a pass of their own, because both the reservation and the progress
    // messages need the total beforehand.
    qsizetype total = 0;
    forEachLine(output, [&](QStringView) { ++total; });
    log(QStringLiteral("Split into %1 lines").arg(total));
    RouteTable::Builder routes;
    routes.reserve(total, output.size());
    EngineSections sections;
    qsizetype number = 0;
    forEachLine(output, [&](QStringView line) {
        // Counted before any line is skipped, so the progress figures refer to printed lines,
        // headers and blank ones included.
        if (++number % 100 == 0)
            log(QStringLiteral("Processed %1/%2 lines, found %3 routes")
                    .arg(number)
                    .arg(total)
                    .arg(routes.size()));
        const QStringView trimmed = trimmedView(line);
        // read() changes the current section, so it must see each line that was not skipped, and
        // before the route parser does.
        if (isSkippedTableLine(trimmed) || sections.read(trimmed))
            return;
        if (auto parts = splitRouteLine(trimmed))
            sections.add(routes, *parts);
    });
    log(QStringLiteral("parseRailsRoutesOutput completed: %1 routes parsed").arg(routes.size()));
    return routes.finish();
}

QList<RailsRoute> parseRailsRoutesOutput(const QString& output) {
    return parseRailsRoutesTable(output).toList();
}

RouteTable parseRakeRoutesTable(const QString& output) {
    RouteTable::Builder routes;
    // Lines are not counted beforehand here, so the rows grow as routes are added; only the text
    // gets room up front.
    routes.reserve(0, output.size());
    EngineSections sections;
    forEachLine(output, [&](QStringView line) {
        const QStringView trimmed = trimmedView(line);
        // The heading needs its own test: one of four words whose last is "Controller#Action"
        // would otherwise pass for a named route.
        if (trimmed.isEmpty() || trimmed.startsWith(u"Prefix") || sections.read(trimmed))
            return;
        if (auto parts = splitRouteLine(trimmed))
            sections.add(routes, *parts);
    });
    return routes.finish();
}

QList<RailsRoute> parseRakeRoutesOutput(const QString& output) {
    return parseRakeRoutesTable(output).toList();
}

namespace {

using RoutesResult = Result<RouteTable, RailsCommandError>;

// Output in which no line is a route still counts as success and gives an empty table.
RoutesResult parsed(const QString& output, bool fromRails) {
    QElapsedTimer timer;
    timer.start();
    log(fromRails ? QStringLiteral("Parsing rails routes output...")
                  : QStringLiteral("Parsing rake routes output..."));
    RouteTable routes = fromRails ? parseRailsRoutesTable(output) : parseRakeRoutesTable(output);
    log((fromRails ? QStringLiteral("Parsing completed in ") : QStringLiteral("Rake parsing completed in ")) +
        seconds(timer) + QStringLiteral(" seconds"));
    log(QStringLiteral("Parsed %1 routes").arg(routes.size()));
    return routes;
}

void logRun(const QString& what, const QElapsedTimer& timer, const RailsCommandResult& result,
            const QString& kind) {
    log(what + QStringLiteral(" completed in ") + seconds(timer) + QStringLiteral(" seconds"));
    log(QStringLiteral("Exit status: %1").arg(result.exitStatus));
    log(kind + QStringLiteral("Output length: %1 characters").arg(characterCount(result.standardOutput)));
    log(kind +
        QStringLiteral("Error output length: %1 characters").arg(characterCount(result.standardError)));
}

} // namespace

// Only a rails run that ended with a failing status or printed nothing leads to the rake attempt;
// a failed launch, a timeout or a cancellation returns at once.
RoutesResult runRoutesCommand(const RailsSiteValues& site, RunLimits limits) {
    // `limits` is a copy, so the default stays local; it also makes the dereference in the timeout
    // branch below valid.
    if (!limits.timeout)
        limits.timeout = std::chrono::seconds(30);
    log(QStringLiteral("Starting 'bundle exec rails routes' command"));
    QElapsedTimer timer;
    timer.start();
    const auto first = runRailsCommand(
        {QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("rails"), QStringLiteral("routes")},
        site, limits);
    if (!first) {
        log(QStringLiteral("Exception caught: ") + first.error());
        return RoutesResult::failure(launchError(first.error(), domains::routes));
    }
    if (first.value().timedOut) {
        // Going through milliseconds keeps fractions: a limit of 1500 ms is reported as 1.5
        // seconds.
        const auto secondsLimit =
            std::chrono::duration_cast<std::chrono::milliseconds>(*limits.timeout).count() / 1000.0;
        log(QStringLiteral("Process timed out after %1 seconds, terminated").arg(secondsLimit, 0, 'f', 1));
        return RoutesResult::failure(RailsCommandError{
            domains::routes, -1, QStringLiteral("Command timed out after %1 seconds").arg(secondsLimit)});
    }
    if (first.value().cancelled)
        return RoutesResult::failure(stoppedRunError(first.value(), domains::routes));
    logRun(QStringLiteral("Rails routes command"), timer, first.value(), QString());
    if (!first.value().standardError.isEmpty())
        log(QStringLiteral("Error output: ") + firstCharacters(first.value().standardError, 500));
    // A zero status alone is not enough, since empty output holds nothing to parse. Text on the
    // error stream does not stop a successful listing from being used.
    if (first.value().exitStatus == 0 && !first.value().standardOutput.isEmpty())
        return parsed(first.value().standardOutput, true);

    log(QStringLiteral("Rails routes failed, trying 'bundle exec rake routes' as fallback"));
    timer.restart();
    // The rake run gets the caller's `cancelled` but not the time limit used for the first run.
    const auto second = runRailsCommand(
        {QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("rake"), QStringLiteral("routes")},
        site, RunLimits{std::nullopt, limits.cancelled});
    if (!second) {
        log(QStringLiteral("Exception caught: ") + second.error());
        return RoutesResult::failure(launchError(second.error(), domains::routes));
    }
    if (second.value().cancelled)
        return RoutesResult::failure(stoppedRunError(second.value(), domains::routes));
    logRun(QStringLiteral("'bundle exec rake routes'"), timer, second.value(), QStringLiteral("Rake "));
    if (second.value().exitStatus == 0 && !second.value().standardOutput.isEmpty())
        return parsed(second.value().standardOutput, false);
    log(QStringLiteral("Both commands failed, creating error message"));
    // The message draws on the error output of both runs, while the status is that of the rails
    // run, which may be 0 if it succeeded without printing anything.
    const QString message = routesFailureMessage(first.value().standardError, second.value().standardError);
    log(QStringLiteral("Throwing error: ") + message);
    return RoutesResult::failure(RailsCommandError{domains::routes, first.value().exitStatus, message});
}

} // namespace velmora::rails
