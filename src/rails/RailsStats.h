#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace velmora::rails {

// One row of the statistics table.
struct RailsStatCategory {
    QUuid id;
    QString name;
    qint64 lines = 0;
    qint64 loc = 0;
    qint64 classes = 0;
    qint64 methods = 0;
    qint64 methodsPerClass = 0;
    qint64 locPerMethod = 0;
};

// The summary figures: the "Total" row's lines and the summary line below the table.
struct RailsStatTotals {
    qint64 totalLines = 0;
    qint64 codeLOC = 0;
    qint64 testLOC = 0;
    QString codeToTestRatio; // as printed, such as 1:0.7

    friend bool operator==(const RailsStatTotals&, const RailsStatTotals&) = default;
};

struct RailsStatsListing {
    QList<RailsStatCategory> categories; // the "Total" row is not among them
    std::optional<RailsStatTotals> totals;
};

RailsStatsListing parseRailsStatsOutput(const QString& output);
std::optional<RailsStatCategory> parseStatRow(const QString& line);
std::optional<RailsStatTotals> parseSummaryLine(const QString& line);

} // namespace velmora::rails
