/*
 * Reads the table and the summary line printed by `rails stats`. parseRailsStatsOutput sorts the
 * lines into header, rule, summary and row, and passes the last two to parseSummaryLine and
 * parseStatRow. Rows count only after the header has been seen. The total number of lines comes
 * from the table and the other totals from the summary, so they are joined after the last line.
 */
#include "rails/RailsStats.h"

#include "rails/RailsCommand.h"

#include <QRegularExpression>

namespace velmora::rails {

namespace {

// An optional sign and digits within the 64-bit range; anything else gives 0.
qint64 integerCell(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    // "1,234" and "1.5" fail here and give 0; what is left for toLongLong to refuse is a number
    // out of range.
    if (!digits.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

std::optional<RailsStatCategory> parseStatRow(const QString& line) {
    QStringList pieces = line.split(QLatin1Char('|'));
    for (QString& piece : pieces)
        piece = trimSpaces(piece);
    // "| Models | 120 | 90 | 5 | 12 | 2 | 5 |" splits into nine pieces, the first and last empty,
    // with the name at 1 and the figures at 2 to 7. Eight are enough, so a row without its closing
    // bar is accepted.
    if (pieces.size() < 8)
        return std::nullopt;
    if (pieces[1].isEmpty() || pieces[1] == QStringLiteral("Name"))
        return std::nullopt;
    return RailsStatCategory{QUuid::createUuid(),    pieces[1],
                             integerCell(pieces[2]), integerCell(pieces[3]),
                             integerCell(pieces[4]), integerCell(pieces[5]),
                             integerCell(pieces[6]), integerCell(pieces[7])};
}

std::optional<RailsStatTotals> parseSummaryLine(const QString& line) {
    // "Code LOC: 120  Test LOC: 84  Code to Test Ratio: 1:0.7" gives 120, 84 and the text "1:0.7".
    // The pattern is not anchored, so the line may have other text around it.
    static const QRegularExpression summary(
        QStringLiteral("Code LOC:\\s*(\\d+)\\s+Test LOC:\\s*(\\d+)\\s+Code to Test Ratio:\\s*([^\\s]+)"));
    const auto match = summary.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    // totalLines starts at 0 because this line does not hold it; parseRailsStatsOutput sets it.
    return RailsStatTotals{0, integerCell(match.captured(1)), integerCell(match.captured(2)),
                           match.captured(3)};
}

RailsStatsListing parseRailsStatsOutput(const QString& output) {
    RailsStatsListing listing;
    bool inTable = false;
    qint64 totalLines = 0;
    for (const QString& line : splitLines(output)) {
        const QString trimmed = trimSpaces(line);
        if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("warning:")))
            continue;
        const bool bar = trimmed.startsWith(QLatin1Char('|'));
        const bool header = trimmed.contains(QStringLiteral("Name")) ||
                            trimmed.contains(QStringLiteral("Lines")) ||
                            trimmed.contains(QStringLiteral("LOC"));
        // All three words are needed to open the table, whereas any one of them is enough below to
        // keep a line from being read as a row.
        if (bar && trimmed.contains(QStringLiteral("Name")) && trimmed.contains(QStringLiteral("Lines")) &&
            trimmed.contains(QStringLiteral("LOC"))) {
            inTable = true;
        } else if (trimmed.startsWith(QLatin1Char('+')) && trimmed.contains(QLatin1Char('-'))) {
            continue;
        } else if (trimmed.contains(QStringLiteral("Code LOC:")) &&
                   trimmed.contains(QStringLiteral("Test LOC:")) &&
                   trimmed.contains(QStringLiteral("Code to Test Ratio:"))) {
            listing.totals = parseSummaryLine(trimmed);
        } else if (inTable && bar && !header) {
            if (auto row = parseStatRow(trimmed)) {
                // A row with "Total" in it supplies only its line count and is not added to the
                // categories.
                if (trimmed.contains(QStringLiteral("Total")))
                    totalLines = row->lines;
                else
                    listing.categories.append(std::move(*row));
            }
        }
    }
    // Waits for the end of the loop, so the order of the total row and the summary does not
    // matter. Without a summary line, `totals` stays absent even if a total row was read.
    if (listing.totals)
        listing.totals->totalLines = totalLines;
    return listing;
}

} // namespace velmora::rails
