#pragma once

#include "sites/rails/RecordId.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The records a Rails project's schema files are read into. They are plain values: every field is
// set when the record is made, and the unique `id` is what the screens tell rows apart by, so two
// readings of the same file never give equal records.
namespace velmora {

using StringMap = QMap<QString, QString>;

// The access method of an index.
enum class IndexType { Btree, Hash, Gin, Gist, Spgist, Brin };

inline constexpr std::array<IndexType, 6> allIndexTypes{IndexType::Btree, IndexType::Hash,   IndexType::Gin,
                                                        IndexType::Gist,  IndexType::Spgist, IndexType::Brin};

QString rawValue(IndexType type);
// Exact and case-sensitive: "BTREE" names no type.
std::optional<IndexType> indexTypeFromRaw(const QString& raw);
size_t qHash(IndexType type, size_t seed = 0);

struct TableColumn {
    QUuid id = nextRecordId();
    QString name;
    QString dataType; // the Rails type as written after "t."
    bool nullable = true;
    std::optional<QString> defaultValue;
    QStringList constraints;
    std::optional<int64_t> limit;
    std::optional<int64_t> precision;
    std::optional<int64_t> scale;

    // string(255), decimal(10,2), decimal(10) or the bare type; a limit wins over a precision.
    QString displayType() const;

    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

struct TableIndex {
    QUuid id = nextRecordId();
    QString name;
    QStringList columns;
    bool unique = false;
    std::optional<IndexType> type;
    std::optional<QString> condition;
    StringMap options;

    QString displayName() const;

    friend bool operator==(const TableIndex&, const TableIndex&) = default;
};

struct ForeignKey {
    QUuid id = nextRecordId();
    std::optional<QString> name;
    QString fromTable;
    QString fromColumn;
    QString toTable;
    QString toColumn;
    std::optional<QString> onDelete;
    std::optional<QString> onUpdate;
    StringMap options;

    QString displayName() const;
    QString relationshipDescription() const; // posts.user_id → users.id
    QString actionsDescription() const;      // ON DELETE cascade, ON UPDATE restrict

    friend bool operator==(const ForeignKey&, const ForeignKey&) = default;
};

struct DatabaseTable {
    QUuid id = nextRecordId();
    QString name;
    std::vector<TableColumn> columns;
    std::vector<TableIndex> indexes;
    std::vector<ForeignKey> foreignKeys;
    std::optional<QString> primaryKey;
    bool timestamps = false;
    StringMap options;

    bool hasTimestamps() const;
    // The first column of that name, or null.
    const TableColumn* column(const QString& columnName) const;

    friend bool operator==(const DatabaseTable&, const DatabaseTable&) = default;
};

struct SchemaFile {
    QUuid id = nextRecordId();
    QString name;         // schema.rb, cache_schema.rb
    QString path;         // full path
    QString relativePath; // db/schema.rb
    std::vector<DatabaseTable> tables;
    QDateTime lastModified;
    std::optional<QString> schemaVersion;
    QStringList errors;

    QString displayName() const; // "Main Schema", "Cache Schema", or the file name

    friend bool operator==(const SchemaFile&, const SchemaFile&) = default;
};

// One row of sample data in a table's data preview. Rows are told apart by `id` alone.
struct TableRow {
    QUuid id = nextRecordId();
    QMap<QString, QVariant> values;

    QString displayValue(const QString& column) const;

    friend bool operator==(const TableRow& a, const TableRow& b) { return a.id == b.id; }
};

size_t qHash(const TableColumn& column, size_t seed = 0);
size_t qHash(const TableIndex& index, size_t seed = 0);
size_t qHash(const ForeignKey& key, size_t seed = 0);
size_t qHash(const DatabaseTable& table, size_t seed = 0);
size_t qHash(const SchemaFile& file, size_t seed = 0);
size_t qHash(const TableRow& row, size_t seed = 0);

} // namespace velmora
