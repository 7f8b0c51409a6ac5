// Schema reading of the SQLite adapter: tables, columns, indexes, foreign keys and statistics,
// each through the pragmas of the engine and the adapter's own executeQuery.
#include "database/SQLiteAdapter.h"

namespace velmora::database {

namespace {

// The value's type is tested and nothing is converted, so an integer 5 does not become the text 5.
// SQL NULL gives none as well, which lets callers tell a missing name from an empty one.
std::optional<QString> textAt(const QueryResult& result, size_t row, const QString& column) {
    const QVariant v = result.value(row, column);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

bool isIntegerOne(const QueryResult& result, size_t row, const QString& column) {
    const QVariant v = result.value(row, column);
    return v.typeId() == QMetaType::LongLong && v.toLongLong() == 1;
}

std::optional<int64_t> integerAt(const QueryResult& result, size_t row, const QString& column) {
    const QVariant v = result.value(row, column);
    if (v.typeId() != QMetaType::LongLong)
        return std::nullopt;
    return v.toLongLong();
}

QString pragma(const char* name, const QString& argument) {
    return QStringLiteral("PRAGMA ") + QLatin1String(name) + QLatin1Char('(') + quotedIdentifier(argument) +
           QLatin1Char(')');
}

} // namespace

DatabaseResult<QStringList> SQLiteAdapter::fetchTableNames() {
    // The engine reserves names that begin with "sqlite_" in any case; the escape keeps the
    // underscore literal, so a user table such as "sqlitedata" is listed.
    auto result = executeQuery(QStringLiteral("    SELECT name \n"
                                              "    FROM sqlite_master \n"
                                              "    WHERE type = 'table' \n"
                                              "    AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'\n"
                                              "    ORDER BY name"));
    if (!result)
        return DatabaseResult<QStringList>::failure(result.error());
    QStringList names;
    for (size_t i = 0; i < result.value().rows.size(); ++i)
        if (auto name = textAt(result.value(), i, QStringLiteral("name")))
            names << *name;
    return names;
}

DatabaseResult<std::vector<ColumnInfo>> SQLiteAdapter::fetchColumns(const QString& table) {
    auto result = executeQuery(pragma("table_info", table));
    if (!result)
        return DatabaseResult<std::vector<ColumnInfo>>::failure(result.error());
    const QueryResult& r = result.value();
    std::vector<ColumnInfo> columns;
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const auto name = textAt(r, i, QStringLiteral("name"));
        const auto type = textAt(r, i, QStringLiteral("type"));
        if (!name || !type)
            continue;
        ColumnInfo column;
        column.name = *name;
        column.dataType = normalizedColumnType(*type);
        column.nullable = !isIntegerOne(r, i, QStringLiteral("notnull"));
        column.isPrimaryKey = isIntegerOne(r, i, QStringLiteral("pk"));
        columns.push_back(std::move(column));
    }
    return columns;
}

DatabaseResult<std::vector<IndexInfo>> SQLiteAdapter::fetchIndexes(const QString& table) {
    using R = DatabaseResult<std::vector<IndexInfo>>;
    auto list = executeQuery(pragma("index_list", table));
    if (!list)
        return R::failure(list.error());
    std::vector<IndexInfo> indexes;
    for (size_t i = 0; i < list.value().rows.size(); ++i) {
        const auto name = textAt(list.value(), i, QStringLiteral("name"));
        if (!name)
            continue;
        IndexInfo index;
        index.name = *name;
        index.unique = isIntegerOne(list.value(), i, QStringLiteral("unique"));
        index.partial = isIntegerOne(list.value(), i, QStringLiteral("partial"));
        auto info = executeQuery(pragma("index_info", *name));
        if (!info)
            return R::failure(info.error());
        // The rows come in the order of the columns within the index. An indexed expression has a
        // NULL name and is left out: an index on (a, lower(b)) lists just a.
        for (size_t j = 0; j < info.value().rows.size(); ++j)
            if (auto column = textAt(info.value(), j, QStringLiteral("name")))
                index.columns << *column;
        indexes.push_back(std::move(index));
    }
    return indexes;
}

DatabaseResult<std::vector<ForeignKeyInfo>> SQLiteAdapter::fetchForeignKeys(const QString& table) {
    auto result = executeQuery(pragma("foreign_key_list", table));
    if (!result)
        return DatabaseResult<std::vector<ForeignKeyInfo>>::failure(result.error());
    const QueryResult& r = result.value();
    std::vector<ForeignKeyInfo> keys;
    // A row is one column pair, not one constraint: a two-column foreign key comes as two rows and
    // gives two entries.
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const auto from = textAt(r, i, QStringLiteral("from"));
        const auto to = textAt(r, i, QStringLiteral("to"));
        const auto parent = textAt(r, i, QStringLiteral("table"));
        if (!from || !to || !parent)
            continue;
        ForeignKeyInfo key;
        key.fromColumn = *from;
        key.toTable = *parent;
        key.toColumn = *to;
        key.onUpdate = textAt(r, i, QStringLiteral("on_update"));
        key.onDelete = textAt(r, i, QStringLiteral("on_delete"));
        keys.push_back(std::move(key));
    }
    return keys;
}

DatabaseResult<TableStatistics> SQLiteAdapter::fetchTableStatistics(const QString& table) {
    using R = DatabaseResult<TableStatistics>;
    auto count = executeQuery(QStringLiteral("SELECT COUNT(*) as count FROM ") + quotedIdentifier(table));
    if (!count)
        return R::failure(count.error());
    auto pageSize = executeQuery(QStringLiteral("PRAGMA page_size"));
    if (!pageSize)
        return R::failure(pageSize.error());
    auto pageCount = executeQuery(QStringLiteral("PRAGMA page_count"));
    if (!pageCount)
        return R::failure(pageCount.error());
    TableStatistics stats;
    stats.rowCount = integerAt(count.value(), 0, QStringLiteral("count")).value_or(0);
    // The page count is that of the whole database, so the size is the same for each of its
    // tables: 25 pages of 4096 bytes give 102400. Without a readable page count the size is 0.
    stats.sizeInBytes = integerAt(pageSize.value(), 0, QStringLiteral("page_size")).value_or(4096) *
                        integerAt(pageCount.value(), 0, QStringLiteral("page_count")).value_or(0);
    stats.sizeText = formattedByteCount(stats.sizeInBytes);
    return stats;
}

// The statements the schema keeps for a table and its indexes, with their kinds, in the schema's
// order. Automatic indexes have none.
DatabaseResult<std::vector<std::pair<QString, QString>>> SQLiteAdapter::storedStatements(const QString& table) {
    using R = DatabaseResult<std::vector<std::pair<QString, QString>>>;
    // For an index, tbl_name is the table it belongs to, so one condition finds the table and its
    // indexes. The name can be bound here because it is compared with a column's text and not used
    // as an identifier.
    auto result = executeQuery(QStringLiteral("SELECT type, sql FROM sqlite_master WHERE tbl_name = ? "
                                              "AND type IN ('table', 'index') AND sql IS NOT NULL ORDER BY rowid"),
                               {table});
    if (!result)
        return R::failure(result.error());
    std::vector<std::pair<QString, QString>> statements;
    for (size_t i = 0; i < result.value().rows.size(); ++i) {
        const auto type = textAt(result.value(), i, QStringLiteral("type"));
        const auto sql = textAt(result.value(), i, QStringLiteral("sql"));
        if (type && sql)
            statements.emplace_back(*type, *sql);
    }
    return statements;
}

DatabaseResult<DatabaseTableInfo> SQLiteAdapter::fetchTableInfo(const QString& table) {
    using R = DatabaseResult<DatabaseTableInfo>;
    // A failing step ends the call with its error, so a returned record has all its parts. For a
    // table that does not exist the three schema reads give empty lists, and it is the row count
    // that fails.
    auto columns = fetchColumns(table);
    if (!columns)
        return R::failure(columns.error());
    auto indexes = fetchIndexes(table);
    if (!indexes)
        return R::failure(indexes.error());
    auto keys = fetchForeignKeys(table);
    if (!keys)
        return R::failure(keys.error());
    auto stats = fetchTableStatistics(table);
    if (!stats)
        return R::failure(stats.error());

    DatabaseTableInfo info;
    info.name = table;
    info.rowCount = stats.value().rowCount;
    info.estimatedSize = stats.value().sizeText;
    info.columns = std::move(columns).value();
    info.indexes = std::move(indexes).value();
    info.foreignKeys = std::move(keys).value();
    bool created = false;
    bool updated = false;
    for (const ColumnInfo& c : info.columns) {
        if (c.isPrimaryKey && !info.primaryKey)
            info.primaryKey = c.name;
        created = created || c.name == QLatin1String("created_at");
        updated = updated || c.name == QLatin1String("updated_at");
    }
    // Both columns must exist under these exact, case-sensitive names; created_at alone is not
    // enough.
    info.hasTimestamps = created && updated;
    auto stored = storedStatements(table);
    if (!stored)
        return R::failure(stored.error());
    // The query lets through only the kinds table and index, so the else branch is an index. One
    // the engine made itself for a UNIQUE constraint is listed in info.indexes but adds no
    // statement here.
    for (const auto& [type, sql] : stored.value()) {
        if (type == QLatin1String("table"))
            info.createStatement = sql;
        else
            info.indexStatements << sql;
    }
    return info;
}

} // namespace velmora::database
