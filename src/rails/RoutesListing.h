#pragma once

#include "rails/RailsCommand.h"
#include "rails/RouteTable.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::rails {

// One trimmed line as a route of its own (new id), or nothing; see splitRouteLine().
std::optional<RailsRoute> parseRouteLine(const QString& line);
// The table `rails routes` prints (header, expanded-format lines and blank lines skipped).
RouteTable parseRailsRoutesTable(const QString& output);
QList<RailsRoute> parseRailsRoutesOutput(const QString& output);
// What `rake routes` prints.
RouteTable parseRakeRoutesTable(const QString& output);
QList<RailsRoute> parseRakeRoutesOutput(const QString& output);

// The routes of the project: `bundle exec rails routes` with a time-out (30 s unless given), then
// `bundle exec rake routes` when that fails or prints nothing. Every step is logged with "[Routes]".
Result<RouteTable, RailsCommandError> runRoutesCommand(const RailsSiteValues& site,
                                                   RunLimits limits = {});

} // namespace velmora::rails
