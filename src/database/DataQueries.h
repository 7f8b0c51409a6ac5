#pragma once

#include "database/DataRecords.h"

// The statements of the record service, built from names and values: names are quoted
// identifiers, values are bound to placeholders in order. Pure, so their text is tested directly.
namespace velmora::database::queries {

struct Statement {
    QString sql;
    QVariantList values;
};

// The result column that carries a row's key in a page query: rowid under an explicit alias,
// because a Rails table's INTEGER PRIMARY KEY id takes the rowid's place under its own name.
inline const QString rowKeyAlias = QStringLiteral("__velmora_rowid");

// The first of SQLite's rowid names that no column of the table hides, or none.
std::optional<QString> rowidName(const std::vector<ColumnInfo>& columns);

// Where a page starts when it is found from a known row instead of by skipping rows: the rows
// after the last row of the page before it (Next), or before the first row of the page after it
// (Previous). Only for orders without NULLs: the rowid, or a NOT NULL sort column with the rowid
// for ties.
struct Keyset {
    enum class From { After, Before };
    From from = From::After;
    QVariant sortValue; // the known row's value of the sort column; unused in rowid order
    QVariant rowid;     // the known row's rowid
};

// The row the asked page follows or precedes when the page shown is its neighbour in the same
// table, order and filters, so the page is found without skipping rows; none otherwise.
std::optional<Keyset> keysetFrom(const TableData& shown, const QString& table, int page,
                                 const std::optional<QString>& sortColumn, SortDirection direction,
                                 const std::vector<DataFilter>& filters);

// SELECT <rowid> AS "__velmora_rowid", * FROM "t" WHERE <rowid> IN (the page's row ids) ORDER BY ….
// Without a rowid name (WITHOUT ROWID tables) the key column is left out and the table's own order
// kept. A sort on a column falls back to the rowid for ties, so pages never overlap. With the
// number of matching rows known, a page in the back half is found from the end.
Statement pageQuery(const QString& table, const std::optional<QString>& rowid, int page, int pageSize,
                    const std::optional<QString>& sortColumn, SortDirection direction,
                    const std::vector<DataFilter>& filters, std::optional<int64_t> knownTotal = std::nullopt,
                    const std::optional<Keyset>& keyset = std::nullopt);
// The lowest and the highest rowid of the table ("lo", "hi"): when the rowids run without gaps, row n
// of the rowid order is found directly.
Statement rowidRangeQuery(const QString& table, const QString& rowid);
Statement countQuery(const QString& table, const std::vector<DataFilter>& filters);
// UPDATE "t" SET "a" = ?, "b" = ? WHERE <rowid> = ?
Statement updateStatement(const QString& table, const QString& rowid, const QVariantMap& values,
                          const QVariant& key);
Statement deleteStatement(const QString& table, const QString& rowid, const QVariant& key);
// The same for a row addressed by any condition (the primary key columns of a table WITHOUT
// ROWID): `where` with its placeholders, bound to `whereValues` after the assignments' values.
Statement updateWhereStatement(const QString& table, const QVariantMap& values, const QString& where,
                               const QVariantList& whereValues);
Statement deleteWhereStatement(const QString& table, const QString& where, const QVariantList& whereValues);

} // namespace velmora::database::queries
