#pragma once

#include "database/DatabaseAdapter.h"
#include "database/DatabaseRecords.h"
#include "sites/rails/SchemaRecords.h"

#include <QString>

#include <vector>
#include "ui/DisplayText.h"

// The texts and derived values of the schema and database manager screens: sample rows, the
// CREATE TABLE text, the table sidebar's filter and sort, and small display helpers.
namespace velmora::database::views {

using ui::capitalizedWords;

// Ten invented rows for a schema table, made from its column types (no database is read).
std::vector<TableRow> generateSampleData(const DatabaseTable& table);

// The table's CREATE TABLE text as the database stores it, followed by its indexes' own statements,
// one per line as sqlite3's .schema shows them; without a stored text, one assembled from the table
// record (names as stored, types upper-cased).
QString createTableSQL(const DatabaseTableInfo& table);
QString foreignKeyDefinition(const ForeignKeyInfo& key);

enum class TableSortOption { Name, RowCount, Size };
QString rawValue(TableSortOption option);     // "Name", "Row Count", "Size"
QString caseName(TableSortOption option);     // "name", "rowCount", "size"
QString symbolName(TableSortOption option);

// The sidebar's list: system tables dropped unless shown, the search (as typed, without regard to
// case) on table and column names, then a stable sort.
std::vector<DatabaseTableInfo> filteredTables(const std::vector<DatabaseTableInfo>& tables,
                                              const QString& searchText, bool showSystemTables,
                                              TableSortOption sortBy);
// ["users", "posts"] as the trace lines write a list of names.
QString nameList(const std::vector<DatabaseTableInfo>& tables);

// The database name of the manager's info row: the file name for SQLite, else the name.
QString databaseDisplayName(const DatabaseConnectionInfo& info);

} // namespace velmora::database::views
