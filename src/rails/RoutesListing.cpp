#include "rails/RoutesListing.h"

#include "rails/CommandRules.h"
#include "platform/SystemLog.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace velmora::rails {

namespace {

void log(const QString& line) {
    SystemLog::log(QStringLiteral("[Routes] ") + line);
}

QString seconds(const QElapsedTimer& timer) {
    return QString::asprintf("%.2f", double(timer.nsecsElapsed()) / 1e9);
}

QStringList tokens(const QString& line) {
    static const QRegularExpression spaces(QStringLiteral("[\\t\\p{Zs}]+"));
    return line.split(spaces, Qt::SkipEmptyParts);
}

bool isSkippedTableLine(const QString& trimmed) {
    static const QStringList leads{QStringLiteral("--"), QStringLiteral("Prefix"), QStringLiteral("Verb"),
                                   QStringLiteral("URI"), QStringLiteral("Controller")};
    if (trimmed.isEmpty())
        return true;
    for (const QString& lead : leads)
        if (trimmed.startsWith(lead))
            return true;
    return false;
}

} // namespace

std::optional<RailsRoute> parseRouteLine(const QString& line) {
    QStringList parts = tokens(line);
    QString requirements;
    if (!parts.isEmpty() && parts.last().endsWith(QLatin1Char('}'))) {
        for (qsizetype i = 3; i < parts.size(); ++i) {
            if (parts[i].startsWith(QLatin1Char('{'))) {
                requirements = parts.mid(i).join(QLatin1Char(' '));
                parts = parts.mid(0, i);
                break;
            }
        }
    }
    if (parts.size() < 3 || parts.size() > 4)
        return std::nullopt;
    const bool named = parts.size() == 4;
    const QStringList target = parts.last().split(QLatin1Char('#'));
    if (target.size() != 2)
        return std::nullopt;
    RailsRoute route;
    route.id = QUuid::createUuid();
    for (const QString& verb : parts[named ? 1 : 0].split(QLatin1Char('|')))
        route.httpMethods.append(trimSpaces(verb));
    route.path = parts[named ? 2 : 1];
    route.controller = target[0];
    route.action = target[1];
    route.name = named ? parts[0] : route.controller + QLatin1Char('#') + route.action;
    route.requirements = requirements;
    return route;
}

QList<RailsRoute> parseRailsRoutesOutput(const QString& output) {
    log(QStringLiteral("Starting parseRailsRoutesOutput with %1 characters").arg(characterCount(output)));
    const QStringList lines = splitLines(output);
    log(QStringLiteral("Split into %1 lines").arg(lines.size()));
    QList<RailsRoute> routes;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if ((i + 1) % 100 == 0)
            log(QStringLiteral("Processed %1/%2 lines, found %3 routes").arg(i + 1).arg(lines.size()).arg(routes.size()));
        const QString trimmed = trimSpaces(lines[i]);
        if (isSkippedTableLine(trimmed))
            continue;
        if (auto route = parseRouteLine(trimmed))
            routes.append(std::move(*route));
    }
    log(QStringLiteral("parseRailsRoutesOutput completed: %1 routes parsed").arg(routes.size()));
    return routes;
}

QList<RailsRoute> parseRakeRoutesOutput(const QString& output) {
    QList<RailsRoute> routes;
    for (const QString& line : splitLines(output)) {
        const QString trimmed = trimSpaces(line);
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("Prefix")))
            continue;
        if (auto route = parseRouteLine(trimmed))
            routes.append(std::move(*route));
    }
    return routes;
}

namespace {

using RoutesResult = Result<QList<RailsRoute>, RailsCommandError>;

RoutesResult parsed(const QString& output, bool fromRails) {
    QElapsedTimer timer;
    timer.start();
    log(fromRails ? QStringLiteral("Parsing rails routes output...") : QStringLiteral("Parsing rake routes output..."));
    QList<RailsRoute> routes = fromRails ? parseRailsRoutesOutput(output) : parseRakeRoutesOutput(output);
    log((fromRails ? QStringLiteral("Parsing completed in ") : QStringLiteral("Rake parsing completed in ")) +
        seconds(timer) + QStringLiteral(" seconds"));
    log(QStringLiteral("Parsed %1 routes").arg(routes.size()));
    return routes;
}

void logRun(const QString& what, const QElapsedTimer& timer, const RailsCommandResult& result, const QString& kind) {
    log(what + QStringLiteral(" completed in ") + seconds(timer) + QStringLiteral(" seconds"));
    log(QStringLiteral("Exit status: %1").arg(result.exitStatus));
    log(kind + QStringLiteral("Output length: %1 characters").arg(characterCount(result.standardOutput)));
    log(kind + QStringLiteral("Error output length: %1 characters").arg(characterCount(result.standardError)));
}

} // namespace

RoutesResult runRoutesCommand(const RailsSiteValues& site, RunLimits limits) {
    if (!limits.timeout)
        limits.timeout = std::chrono::seconds(30);
    log(QStringLiteral("Starting 'bundle exec rails routes' command"));
    QElapsedTimer timer;
    timer.start();
    const auto first = runRailsCommand({QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("rails"),
                                        QStringLiteral("routes")},
                                       site, limits);
    if (!first) {
        log(QStringLiteral("Exception caught: ") + first.error());
        return RoutesResult::failure(launchError(first.error(), domains::routes));
    }
    if (first.value().timedOut) {
        const auto secondsLimit = std::chrono::duration_cast<std::chrono::milliseconds>(*limits.timeout).count() / 1000.0;
        log(QStringLiteral("Process timed out after %1 seconds, terminated").arg(secondsLimit, 0, 'f', 1));
        return RoutesResult::failure(RailsCommandError{
            domains::routes, -1, QStringLiteral("Command timed out after %1 seconds").arg(secondsLimit)});
    }
    if (first.value().cancelled)
        return RoutesResult::failure(stoppedRunError(first.value(), domains::routes));
    logRun(QStringLiteral("Rails routes command"), timer, first.value(), QString());
    if (!first.value().standardError.isEmpty())
        log(QStringLiteral("Error output: ") + firstCharacters(first.value().standardError, 500));
    if (first.value().exitStatus == 0 && !first.value().standardOutput.isEmpty())
        return parsed(first.value().standardOutput, true);

    log(QStringLiteral("Rails routes failed, trying 'bundle exec rake routes' as fallback"));
    timer.restart();
    const auto second = runRailsCommand({QStringLiteral("bundle"), QStringLiteral("exec"), QStringLiteral("rake"),
                                         QStringLiteral("routes")},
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
    const QString message = routesFailureMessage(first.value().standardError, second.value().standardError);
    log(QStringLiteral("Throwing error: ") + message);
    return RoutesResult::failure(RailsCommandError{domains::routes, first.value().exitStatus, message});
}

} // namespace velmora::rails
