#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

// The records in which the database layer describes a database and the outcome of a statement.
namespace velmora::database {

// Maps a declared column type to one of "integer", "float", "text", "blob", "datetime".
QString normalizedColumnType(const QString& declaredType);

struct ColumnInfo {
    QUuid id = QUuid::createUuid();
    QString name;
    QString dataType = QStringLiteral("text");
    bool nullable = true;
    bool isPrimaryKey = false;
    bool isUnique = false;

    // The id is a list identity only; equal columns share name and type.
    friend bool operator==(const ColumnInfo& a, const ColumnInfo& b) {
        return a.name == b.name && a.dataType == b.dataType;
    }
};
size_t qHash(const ColumnInfo& column, size_t seed = 0);

struct IndexInfo {
    QUuid id = QUuid::createUuid();
    QString name;
    QStringList columns;
    bool unique = false;
    bool partial = false;

    QString displayName() const;
    QString typeDescription() const;

    friend bool operator==(const IndexInfo& a, const IndexInfo& b) {
        return a.name == b.name && a.columns == b.columns;
    }
};
size_t qHash(const IndexInfo& index, size_t seed = 0);

struct ForeignKeyInfo {
    QUuid id = QUuid::createUuid();
    QString fromColumn;
    QString toTable;
    QString toColumn;
    std::optional<QString> onUpdate;
    std::optional<QString> onDelete;

    QString actionDescription() const;

    friend bool operator==(const ForeignKeyInfo& a, const ForeignKeyInfo& b) {
        return a.fromColumn == b.fromColumn && a.toTable == b.toTable && a.toColumn == b.toColumn;
    }
};
size_t qHash(const ForeignKeyInfo& key, size_t seed = 0);

struct DatabaseTableInfo {
    QUuid id = QUuid::createUuid();
    QString name;
    std::optional<int64_t> rowCount;
    std::optional<QString> estimatedSize;
    std::vector<ColumnInfo> columns;
    std::optional<QString> primaryKey;
    std::vector<ForeignKeyInfo> foreignKeys;
    std::vector<IndexInfo> indexes;
    bool hasTimestamps = false;
    std::optional<QString> createStatement; // the CREATE TABLE text as the database stores it
    QStringList indexStatements;            // its indexes' stored CREATE INDEX texts, in schema order

    QString formattedRowCount() const;
    bool isSystemTable() const;

    // Two loads of one table are the same table.
    friend bool operator==(const DatabaseTableInfo& a, const DatabaseTableInfo& b) {
        return a.name == b.name;
    }
};
size_t qHash(const DatabaseTableInfo& table, size_t seed = 0);

// The outcome of one statement. Rows keep their values by result-column position, so two result
// columns of one name (a join of two tables with an id each) each keep their own value. An SQL NULL
// is an invalid QVariant; other values are qint64, double, QString or QByteArray.
struct QueryResult {
    using Row = QVariantList;

    std::vector<ColumnInfo> columns;
    std::vector<Row> rows;
    double executionTime = 0; // seconds
    // Rows returned by a statement with result columns; rows changed by one without.
    int64_t affectedRows = 0;

    // Position of the first result column of that name, or -1.
    int columnIndex(const QString& name) const;
    // The value under the first result column of that name (invalid when absent or NULL).
    QVariant value(size_t row, const QString& name) const;
};

// An integer with the grouping separators of the user's locale ("1,234,567" in English).
QString groupedNumber(int64_t value);

// Display text of a byte count in decimal units (KB, MB, GB), for instance 4 KB or 1.2 MB.
QString formattedByteCount(int64_t bytes);

} // namespace velmora::database
