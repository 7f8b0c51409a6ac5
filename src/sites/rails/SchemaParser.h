#pragma once

#include "sites/rails/SchemaRecords.h"

#include <QString>
#include <QStringList>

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
class SchemaParser {
public:
    static SchemaParseResult parse(const QString& text);

    // The table of the create_table line at startIndex and the index of the first line after its
    // block, or none when the table name cannot be read.
    static std::optional<std::pair<DatabaseTable, qsizetype>> parseCreateTable(const QStringList& lines,
                                                                               qsizetype startIndex);
    static std::optional<QString> extractTableName(const QString& line);
    static StringMap extractTableOptions(const QString& line);
    static std::optional<TableColumn> parseColumn(const QString& line);
    static std::optional<TableIndex> parseIndex(const QString& line, const QString& tableName);
    static StringMap parseOptions(const QString& text, const QString& errorPrefix);
    static std::vector<ForeignKey> parseForeignKeys(const QString& text);
    static std::optional<QString> extractSchemaVersion(const QString& text);
};

} // namespace velmora
