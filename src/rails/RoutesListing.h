#pragma once

#include "rails/RailsCommand.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace velmora::rails {

// One line of the routing table.
struct RailsRoute {
    QUuid id;                // new for every parsed line
    QString name;            // the route name, or controller#action when the line has none
    QStringList httpMethods; // split at "|", in printed order and case
    QString path;            // the URI pattern as printed, optional segments included
    QString controller;      // namespaces kept (admin/users)
    QString action;
    QString requirements; // a trailing {...} of constraints or defaults, as printed
};

// One trimmed line: 3 tokens (verbs, path, controller#action) or 4 (a name first), after a
// trailing {...} of constraints or defaults is set aside. Anything else gives no route.
std::optional<RailsRoute> parseRouteLine(const QString& line);
// The table `rails routes` prints (header, expanded-format lines and blank lines skipped).
QList<RailsRoute> parseRailsRoutesOutput(const QString& output);
// What `rake routes` prints.
QList<RailsRoute> parseRakeRoutesOutput(const QString& output);

// The routes of the project: `bundle exec rails routes` with a time-out (30 s unless given), then
// `bundle exec rake routes` when that fails or prints nothing. Every step is logged with "[Routes]".
Result<QList<RailsRoute>, RailsCommandError> runRoutesCommand(const RailsSiteValues& site,
                                                              RunLimits limits = {});

} // namespace velmora::rails
