#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

namespace velmora {

struct SchemaParseResult {
    std::vector<DatabaseTable> tables;
    std::optional<QString> schemaVersion;
    QStringList errors;
};

// Reads the text of a Rails schema file (db/schema.rb and its siblings) into schema records without
// running Ruby: create_table blocks with their columns, inline indexes and options, add_foreign_key
// calls attached to their tables, and the version of a plain define call. Whatever it cannot read
// is skipped; only a create_table line without a readable name is reported.
//
// It reads what the Rails 7 and 8 schema dumpers write: constraint lines (t.check_constraint,
// t.exclusion_constraint, t.unique_constraint) are no columns, an index over an expression has that
// expression as its one column, a virtual column has the type of its type: option, and a lambda
// default keeps the expression it returns. The time taken grows with the text alone, also for
// schemas of tens of thousands of tables and foreign keys.
class SchemaParser {
public:
    static SchemaParseResult parse(const QString& text);

    // The table of the create_table line with the index startIndex (from 0) in the text and the
    // index of the first line after its block, or none when the table name cannot be read.
    static std::optional<std::pair<DatabaseTable, qsizetype>> parseCreateTable(QStringView text,
                                                                               qsizetype startIndex);
    static std::optional<QString> extractTableName(QStringView line);
    static StringMap extractTableOptions(QStringView line);
    static std::optional<TableColumn> parseColumn(QStringView line);
    static std::optional<TableIndex> parseIndex(QStringView line, const QString& tableName);
    static StringMap parseOptions(QStringView text);
    // Each key's column is its column: option, else the singular of the referenced table + "_id".
    static std::vector<ForeignKey> parseForeignKeys(QStringView text);
    static std::optional<QString> extractSchemaVersion(QStringView text);
};

} // namespace velmora
