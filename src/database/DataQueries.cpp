/*
 * Builds the SQL and bound values for paging through, counting and editing the rows of a table; it
 * runs nothing. Question marks and values are matched by position, so both must be added in the
 * same order. For paging, rowidName finds a usable name for the row id, keysetFrom tries to turn
 * the page on show into a starting row, and pageQuery can take both. Table and column names are
 * quoted, while row id names and where texts go in as given.
 */
#include "database/DataQueries.h"

namespace velmora::database::queries {

namespace {

// " WHERE …" with its bound values, or nothing without filters.
void appendWhere(Statement& st, const std::vector<DataFilter>& filters) {
    // Conditions and values grow together, so the nth question mark belongs to the nth value.
    QStringList conditions;
    for (const DataFilter& f : filters) {
        const QString column = quotedIdentifier(f.column);
        switch (f.filterOperator) {
        case FilterOperator::Equals:
            conditions << column + QStringLiteral(" = ?");
            st.values << f.value;
            break;
        case FilterOperator::NotEquals:
            conditions << column + QStringLiteral(" != ?");
            st.values << f.value;
            break;
        case FilterOperator::Contains:
            conditions << column + QStringLiteral(" LIKE ?");
            // The percent signs go into the bound value, not into the SQL: an is bound as %an%,
            // which matches Hanna.
            st.values << QString(QLatin1Char('%') + f.value + QLatin1Char('%'));
            break;
        case FilterOperator::StartsWith:
            conditions << column + QStringLiteral(" LIKE ?");
            st.values << QString(f.value + QLatin1Char('%'));
            break;
        case FilterOperator::EndsWith:
            conditions << column + QStringLiteral(" LIKE ?");
            st.values << QString(QLatin1Char('%') + f.value);
            break;
        case FilterOperator::IsNull:
            // In SQL a comparison with NULL by = or != is never true, so it needs a test of its
            // own; the filter's value is not used.
            conditions << column + QStringLiteral(" IS NULL");
            break;
        case FilterOperator::IsNotNull:
            conditions << column + QStringLiteral(" IS NOT NULL");
            break;
        }
    }
    if (!conditions.isEmpty())
        st.sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

} // namespace

// SQLite reaches the row id by any of three names, but a real column of the same name hides it.
// With a column RowID the answer is _rowid_; with all three taken there is none.
std::optional<QString> rowidName(const std::vector<ColumnInfo>& columns) {
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        const QString name = QLatin1String(candidate);
        const bool hidden = std::any_of(columns.begin(), columns.end(), [&name](const ColumnInfo& c) {
            return c.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!hidden)
            return name;
    }
    return std::nullopt;
}

namespace {

// " AND …" (or " WHERE …") that keeps the rows after, or before, the known row in the order.
void appendKeyset(Statement& st, const QString& rowid, const std::optional<QString>& sortColumn,
                  SortDirection direction, const Keyset& keyset, bool hasWhere) {
    const bool after = keyset.from == Keyset::From::After;
    // Row ids break ties in ascending order whatever the sort direction, so this comparison
    // depends only on the side asked for.
    const QString rowidStep = rowid + (after ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
    QString condition = rowidStep;
    if (sortColumn) {
        // True for After in ascending and Before in descending order, the two cases in which the
        // wanted rows have larger sort values.
        const bool greater = after == (direction == SortDirection::Ascending);
        const QString column = quotedIdentifier(*sortColumn);
        // Age ascending after the row with age 30 and row id 7 gives (age > 30 OR (age = 30 AND
        // rowid > 7)), bound as 30, 30, 7. The outer brackets keep the OR from escaping the
        // filters that AND puts before it.
        condition = QStringLiteral("(") + column +
                    (greater ? QStringLiteral(" > ?") : QStringLiteral(" < ?")) + QStringLiteral(" OR (") +
                    column + QStringLiteral(" = ? AND ") + rowidStep + QStringLiteral("))");
        st.values << keyset.sortValue << keyset.sortValue;
    }
    st.values << keyset.rowid;
    st.sql += (hasWhere ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + condition;
}

// Reversing turns the sort column and the row id together; turning just one would not give the
// exact mirror of the order.
QString orderOf(const QString& rowid, const std::optional<QString>& sortColumn, SortDirection direction,
                bool reversed) {
    const SortDirection d = reversed ? (direction == SortDirection::Ascending ? SortDirection::Descending
                                                                              : SortDirection::Ascending)
                                     : direction;
    const QString key = rowid + (reversed ? QStringLiteral(" DESC") : QString());
    return sortColumn
               ? quotedIdentifier(*sortColumn) + QLatin1Char(' ') + rawValue(d) + QStringLiteral(", ") + key
               : key;
}

} // namespace

// Finds a starting row when the asked page directly follows or precedes the one shown. Without a
// result pageQuery has to find the page by offset.
std::optional<Keyset> keysetFrom(const TableData& shown, const QString& table, int page,
                                 const std::optional<QString>& sortColumn, SortDirection direction,
                                 const std::vector<DataFilter>& filters) {
    // The shown rows mark a place only within the same table, sorting and filters; in another
    // order or selection their position means nothing.
    if (shown.rows.empty() || shown.tableName != table || shown.sortColumn != sortColumn ||
        shown.sortDirection != direction || shown.filters != filters || shown.readOnlyReason)
        return std::nullopt;
    const bool next = page == shown.currentPage + 1;
    if (!next && page != shown.currentPage - 1)
        return std::nullopt;
    // With page 4 on show, page 5 starts after its last row and page 3 ends before its first.
    const DatabaseRecord& known = next ? shown.rows.back() : shown.rows.front();
    Keyset keyset{next ? Keyset::From::After : Keyset::From::Before, {}, known.primaryKeyValue};
    if (sortColumn) {
        // A NULL sorts apart from every comparison, so only a NOT NULL column's order is followed.
        const auto column = std::find_if(shown.columns.begin(), shown.columns.end(),
                                         [&](const ColumnInfo& c) { return c.name == *sortColumn; });
        if (column == shown.columns.end() || column->nullable || !known.values.contains(*sortColumn))
            return std::nullopt;
        keyset.sortValue = known.values.value(*sortColumn);
    }
    if (!keyset.rowid.isValid())
        return std::nullopt;
    return keyset;
}

// Gives one row with the lowest and highest row id as lo and hi; both are NULL for an empty table.
Statement rowidRangeQuery(const QString& table, const QString& rowid) {
    // Two subqueries: each is then answered from the end of the rowid tree, where one SELECT with
    // both aggregates would read the whole table.
    const QString from = QStringLiteral(") FROM ") + quotedIdentifier(table) + QLatin1Char(')');
    return {QStringLiteral("SELECT (SELECT min(") + rowid + from + QStringLiteral(" AS lo, (SELECT max(") +
                rowid + from + QStringLiteral(" AS hi"),
            {}};
}

// A known row is preferred for finding the page, then counting from the end, then a plain offset.
// knownTotal has to be counted with the same filters, or the page found from the end is shifted.
Statement pageQuery(const QString& table, const std::optional<QString>& rowid, int page, int pageSize,
                    const std::optional<QString>& sortColumn, SortDirection direction,
                    const std::vector<DataFilter>& filters, std::optional<int64_t> knownTotal,
                    const std::optional<Keyset>& keyset) {
    // Pages count from 1, and lower numbers are taken as 1: page 3 of 50 rows has offset 100. The
    // cast comes before the multiplication so that the product is formed in 64 bits.
    const int64_t offset = int64_t(std::max(page, 1) - 1) * pageSize;
    const QString limit = QStringLiteral(" LIMIT %1 OFFSET %2").arg(pageSize).arg(offset);
    Statement st;
    // Without a row id there is no key to find rows by, so whole rows are read with a plain
    // offset, and keyset and knownTotal are not used.
    if (!rowid) {
        st.sql = QStringLiteral("SELECT * FROM ") + quotedIdentifier(table);
        appendWhere(st, filters);
        if (sortColumn)
            st.sql += QStringLiteral(" ORDER BY ") + quotedIdentifier(*sortColumn) + QLatin1Char(' ') +
                      rawValue(direction);
        st.sql += limit;
        return st;
    }
    // The page's row ids are found first and only those rows are read whole: an unindexed sort then
    // orders small (key, rowid) entries instead of whole rows, and skipped rows are never decoded.
    QString order = *rowid;
    // The row id as last key gives equal sort values a fixed order; otherwise a row could turn up
    // on two pages or on none.
    if (sortColumn)
        order = quotedIdentifier(*sortColumn) + QLatin1Char(' ') + rawValue(direction) +
                QStringLiteral(", ") + *rowid;
    Statement ids;
    ids.sql = QStringLiteral("SELECT ") + *rowid + QStringLiteral(" FROM ") + quotedIdentifier(table);
    appendWhere(ids, filters);
    if (keyset) {
        // From a known row: no row before it is read, however deep into the table the page lies.
        appendKeyset(ids, *rowid, sortColumn, direction, *keyset, !filters.empty());
        // The rows just before the known one come first in the reversed order; in the asked order
        // the limit would take the start of the table.
        const bool before = keyset->from == Keyset::From::Before;
        ids.sql += QStringLiteral(" ORDER BY ") + orderOf(*rowid, sortColumn, direction, before) +
                   QStringLiteral(" LIMIT %1").arg(pageSize);
    } else if (knownTotal && offset < *knownTotal && offset > *knownTotal / 2) {
        // A page in the back half is found from the end, in the reversed order, so the last page
        // costs what the first does; the outer ORDER BY puts its rows back in the asked order.
        const SortDirection reversed =
            direction == SortDirection::Ascending ? SortDirection::Descending : SortDirection::Ascending;
        QString reverse = *rowid + QStringLiteral(" DESC");
        if (sortColumn)
            reverse = quotedIdentifier(*sortColumn) + QLatin1Char(' ') + rawValue(reversed) +
                      QStringLiteral(", ") + reverse;
        // With 95 rows and pages of 10, page 9 has offset 80, so 10 rows are taken after skipping
        // 95 - 80 - 10 = 5 from the end. Page 10 has offset 90 and takes just 5; a limit of 10
        // would bring in rows of page 9.
        const int64_t rows = std::min<int64_t>(pageSize, *knownTotal - offset);
        ids.sql += QStringLiteral(" ORDER BY ") + reverse +
                   QStringLiteral(" LIMIT %1 OFFSET %2").arg(rows).arg(*knownTotal - offset - rows);
    } else {
        ids.sql += QStringLiteral(" ORDER BY ") + order + limit;
    }
    // IN does not keep the order of its subquery, so the outer query sorts again. The row id is
    // selected by name because * need not include it.
    st.sql = QStringLiteral("SELECT ") + *rowid + QStringLiteral(" AS ") + quotedIdentifier(rowKeyAlias) +
             QStringLiteral(", * FROM ") + quotedIdentifier(table) + QStringLiteral(" WHERE ") + *rowid +
             QStringLiteral(" IN (") + ids.sql + QStringLiteral(") ORDER BY ") + order;
    st.values = ids.values;
    return st;
}

// Takes the same filters as pageQuery, so that its count can serve there as knownTotal.
Statement countQuery(const QString& table, const std::vector<DataFilter>& filters) {
    Statement st;
    st.sql = QStringLiteral("SELECT COUNT(*) as count FROM ") + quotedIdentifier(table);
    appendWhere(st, filters);
    return st;
}

// Assigns the columns in the key order of the map. The map must not be empty, as SET needs an
// assignment, and the condition needs one question mark for each entry of whereValues.
Statement updateWhereStatement(const QString& table, const QVariantMap& values, const QString& where,
                               const QVariantList& whereValues) {
    Statement st;
    QStringList assignments;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        assignments << quotedIdentifier(it.key()) + QStringLiteral(" = ?");
        st.values << it.value();
    }
    st.sql = QStringLiteral("UPDATE ") + quotedIdentifier(table) + QStringLiteral(" SET ") +
             assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where;
    // Bound last because WHERE follows SET: setting age to 5 where id = ? with 7 binds 5, then 7.
    st.values << whereValues;
    return st;
}

// The condition is not optional: an empty text leaves a bare WHERE, which is a syntax error and
// not a deletion of every row.
Statement deleteWhereStatement(const QString& table, const QString& where, const QVariantList& whereValues) {
    return {QStringLiteral("DELETE FROM ") + quotedIdentifier(table) + QStringLiteral(" WHERE ") + where, whereValues};
}

// Row ids are unique within a table, so this changes at most one row.
Statement updateStatement(const QString& table, const QString& rowid, const QVariantMap& values,
                          const QVariant& key) {
    return updateWhereStatement(table, values, rowid + QStringLiteral(" = ?"), {key});
}

Statement deleteStatement(const QString& table, const QString& rowid, const QVariant& key) {
    return deleteWhereStatement(table, rowid + QStringLiteral(" = ?"), {key});
}

} // namespace velmora::database::queries
