#pragma once

#include "database/DatabaseAdapter.h"

#include <QHash>
#include <QUuid>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

// The records of the data grid: one loaded page, its rows, the filters and the sort.
namespace velmora::database {

enum class FilterOperator { Equals, NotEquals, Contains, StartsWith, EndsWith, IsNull, IsNotNull };

inline constexpr std::array<FilterOperator, 7> allFilterOperators{
    FilterOperator::Equals,   FilterOperator::NotEquals, FilterOperator::Contains, FilterOperator::StartsWith,
    FilterOperator::EndsWith, FilterOperator::IsNull,    FilterOperator::IsNotNull};

// "=", "!=", "LIKE", "STARTS WITH", "ENDS WITH", "IS NULL", "IS NOT NULL": names for the filter
// bar; the SQL of each condition is fixed by the case, never taken from this text.
QString rawValue(FilterOperator op);
std::optional<FilterOperator> filterOperatorFromRaw(const QString& raw);

enum class SortDirection { Ascending, Descending };
inline constexpr std::array<SortDirection, 2> allSortDirections{SortDirection::Ascending,
                                                                SortDirection::Descending};
QString rawValue(SortDirection direction); // "ASC", "DESC"
std::optional<SortDirection> sortDirectionFromRaw(const QString& raw);

struct DataFilter {
    QString column;
    FilterOperator filterOperator = FilterOperator::Equals;
    QString value; // as typed; bound as text

    friend bool operator==(const DataFilter&, const DataFilter&) = default;
};

struct DataServiceError {
    enum class Kind { ValidationFailed, InsertFailed, UpdateFailed, DeleteFailed, Database };
    Kind kind = Kind::Database;
    QString detail;
    DatabaseAdapterError cause; // for Kind::Database: the adapter's error, passed through

    static DataServiceError validationFailed(QString d) { return {Kind::ValidationFailed, std::move(d), {}}; }
    static DataServiceError updateFailed(QString d) { return {Kind::UpdateFailed, std::move(d), {}}; }
    static DataServiceError deleteFailed(QString d) { return {Kind::DeleteFailed, std::move(d), {}}; }
    static DataServiceError database(DatabaseAdapterError e) { return {Kind::Database, {}, std::move(e)}; }

    QString message() const;
};

template <typename T> using DataResult = Result<T, DataServiceError>;

struct DatabaseRecord {
    QUuid id = QUuid::createUuid();
    // The row's rowid; invalid when the table has none (WITHOUT ROWID), whose rows are read-only.
    QVariant primaryKeyValue;
    // The row's columns; a NULL column has no entry.
    QHash<QString, QVariant> values;

    // Display text of one column's value for the grid.
    QString formattedValue(const QString& column, const ColumnInfo& info) const;
};

struct TableData {
    QString tableName;
    std::vector<ColumnInfo> columns; // in the order of the table definition
    std::vector<DatabaseRecord> rows;
    std::optional<int64_t> totalRowCount; // rows matching the filters; none while still counting
    int currentPage = 1;
    int pageSize = 50;
    // Set when rows cannot be addressed for editing, with the reason to show.
    std::optional<QString> readOnlyReason;
    // What the page was loaded with, so a reload shows the same rows.
    std::optional<QString> sortColumn;
    SortDirection sortDirection = SortDirection::Ascending;
    std::vector<DataFilter> filters;

    // "Showing 51-100 of 120 rows"; while counting, "Showing 51-100 rows (counting…)".
    QString pageDescription() const;
};

} // namespace velmora::database
