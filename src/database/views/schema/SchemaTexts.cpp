/*
 * Supplies the derived texts and lists of the schema and database manager screens. Its functions
 * keep no state between calls and return new values, leaving the records passed in unchanged.
 * Sample rows are built column by column from the declared types, and CREATE TABLE text is taken
 * from the database or assembled line by line. The table list is filtered first and sorted
 * afterwards, so only the tables that remain are ordered.
 */
#include "database/views/schema/SchemaTexts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

namespace velmora::database::views {

namespace {

// Chooses a value by the exact type name, without regard to case. "VARCHAR(255)" matches no
// branch, so row 3 gets "Value 3".
QVariant sampleValue(const TableColumn& column, int row) {
    const QString type = column.dataType.toLower();
    // The system generator cannot be seeded, so numbers and booleans differ from one call to the
    // next.
    auto* random = QRandomGenerator::system();
    // An integer id takes the row number, which keeps ids unique within the sample. Other integers
    // lie between 1 and 1000, as the upper bound of bounded() is excluded.
    if (type == u"integer" || type == u"bigint")
        return column.name == u"id" ? QVariant(qint64(row)) : QVariant(qint64(random->bounded(1, 1001)));
    if (type == u"string" || type == u"text")
        return QStringLiteral("Sample %1 %2").arg(column.name).arg(row);
    if (type == u"boolean")
        return random->bounded(2) == 1;
    // Each row lies one day of 86400 seconds further back, so row 3 is dated three days ago.
    if (type == u"datetime" || type == u"timestamp")
        return QDateTime::currentDateTime().addSecs(-qint64(row) * 86400);
    if (type == u"decimal" || type == u"float")
        return random->bounded(1000.0 + 1e-9); // 0 to 1000, both ends
    return QStringLiteral("Value %1").arg(row);
}

} // namespace

std::vector<TableRow> generateSampleData(const DatabaseTable& table) {
    std::vector<TableRow> rows;
    rows.reserve(10);
    // Rows count from 1 because the number shows up in the values, as in ids 1 to 10 or "Sample
    // title 1".
    for (int i = 1; i <= 10; ++i) {
        TableRow row;
        for (const TableColumn& column : table.columns)
            row.values.insert(column.name, sampleValue(column, i));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Gives one line without a trailing comma, indented by two spaces like the column lines; the
// caller joins the lines. A key with a delete action reads "  FOREIGN KEY (user_id) REFERENCES
// users(id) ON DELETE CASCADE".
QString foreignKeyDefinition(const ForeignKeyInfo& key) {
    // Passing the three names to one arg() call replaces them in a single pass, so a name
    // containing "%2" is not itself expanded.
    QString line = QStringLiteral("  FOREIGN KEY (%1) REFERENCES %2(%3)").arg(key.fromColumn, key.toTable, key.toColumn);
    if (key.onDelete)
        line += QStringLiteral(" ON DELETE ") + *key.onDelete;
    if (key.onUpdate)
        line += QStringLiteral(" ON UPDATE ") + *key.onUpdate;
    return line;
}

QString createTableSQL(const DatabaseTableInfo& table) {
    // The database's own text keeps what the column list cannot tell (declared types, defaults,
    // AUTOINCREMENT, CHECK, quoting); the rebuilt one serves a table without it.
    if (table.createStatement) {
        // The semicolons are added here, after the table's statement and after each index
        // statement.
        QString text = *table.createStatement + u';';
        for (const QString& index : table.indexStatements)
            text += u'\n' + index + u';';
        return text;
    }
    QStringList lines;
    for (const ColumnInfo& column : table.columns) {
        QString line = QStringLiteral("  ") + column.name + u' ' + column.dataType.toUpper();
        if (column.isPrimaryKey)
            line += QStringLiteral(" PRIMARY KEY");
        if (!column.nullable)
            line += QStringLiteral(" NOT NULL");
        // A primary key already implies uniqueness, so UNIQUE is left out for it.
        if (column.isUnique && !column.isPrimaryKey)
            line += QStringLiteral(" UNIQUE");
        lines << line;
    }
    QString text = QStringLiteral("CREATE TABLE ") + table.name + QStringLiteral(" (\n") + lines.join(QStringLiteral(",\n"));
    if (!table.foreignKeys.empty()) {
        QStringList keys;
        for (const ForeignKeyInfo& key : table.foreignKeys)
            keys << foreignKeyDefinition(key);
        // The keys continue the comma-separated list of columns, so a comma must come before the
        // first one.
        text += QStringLiteral(",\n") + keys.join(QStringLiteral(",\n"));
    }
    return text + QStringLiteral("\n);");
}


QString rawValue(TableSortOption option) {
    switch (option) {
    case TableSortOption::Name: return QStringLiteral("Name");
    case TableSortOption::RowCount: return QStringLiteral("Row Count");
    case TableSortOption::Size: return QStringLiteral("Size");
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new option is not handled.
    return {};
}

QString caseName(TableSortOption option) {
    switch (option) {
    case TableSortOption::Name: return QStringLiteral("name");
    case TableSortOption::RowCount: return QStringLiteral("rowCount");
    case TableSortOption::Size: return QStringLiteral("size");
    }
    return {};
}

QString symbolName(TableSortOption option) {
    switch (option) {
    case TableSortOption::Name: return QStringLiteral("textformat");
    case TableSortOption::RowCount: return QStringLiteral("number");
    case TableSortOption::Size: return QStringLiteral("externaldrive");
    }
    return {};
}

namespace {

// The table's name is tried first, then its columns, so "mail" finds a users table through its
// email column.
bool matchesSearch(const DatabaseTableInfo& table, const QString& search) {
    if (table.name.contains(search, Qt::CaseInsensitive))
        return true;
    return std::any_of(table.columns.begin(), table.columns.end(),
                       [&search](const ColumnInfo& c) { return c.name.contains(search, Qt::CaseInsensitive); });
}

} // namespace

std::vector<DatabaseTableInfo> filteredTables(const std::vector<DatabaseTableInfo>& tables,
                                              const QString& searchText, bool showSystemTables,
                                              TableSortOption sortBy) {
    std::vector<DatabaseTableInfo> list;
    for (const DatabaseTableInfo& table : tables) {
        if (!showSystemTables && table.isSystemTable())
            continue;
        if (!searchText.isEmpty() && !matchesSearch(table, searchText))
            continue;
        // Copies the record, so sorting below leaves the caller's order alone.
        list.push_back(table);
    }
    switch (sortBy) {
    case TableSortOption::Name:
        // Compares character codes, so upper case sorts before lower case: "Zebra" precedes
        // "apple".
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        break;
    case TableSortOption::RowCount:
        // Largest count first. A table whose count is unknown is treated as having 0 rows, and
        // equal counts keep their incoming order.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& a, const auto& b) { return a.rowCount.value_or(0) > b.rowCount.value_or(0); });
        break;
    case TableSortOption::Size:
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return a.estimatedSize.value_or(QString()) > b.estimatedSize.value_or(QString());
        });
        break;
    }
    return list;
}

// An empty list gives "[]".
QString nameList(const std::vector<DatabaseTableInfo>& tables) {
    QStringList names;
    for (const DatabaseTableInfo& table : tables)
        names << u'"' + table.name + u'"';
    return u'[' + names.join(QStringLiteral(", ")) + u']';
}

QString databaseDisplayName(const DatabaseConnectionInfo& info) {
    // An SQLite database is named by its path, so "db/development.sqlite3" is shown as
    // "development.sqlite3".
    if (info.adapterType() == DatabaseAdapterType::Sqlite)
        return QFileInfo(info.database).fileName();
    return info.database;
}

} // namespace velmora::database::views
