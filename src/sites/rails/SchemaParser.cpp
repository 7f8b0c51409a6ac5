#include "sites/rails/SchemaParser.h"

#include "platform/SystemLog.h"
#include "sites/rails/Inflection.h"
#include "platform/TextReading.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// The patterns are constants; should the engine ever reject one, the step that uses it logs the
// reason and carries on as if nothing matched.
bool usable(const QRegularExpression& pattern, const QString& logPrefix) {
    if (pattern.isValid())
        return true;
    if (!logPrefix.isEmpty())
        SystemLog::log(logPrefix + pattern.errorString());
    return false;
}

std::optional<QString> option(const StringMap& options, const QString& key) {
    const auto it = options.constFind(key);
    return it == options.cend() ? std::nullopt : std::optional<QString>(*it);
}

TableColumn timestampColumn(const QString& name) {
    TableColumn column;
    column.name = name;
    column.dataType = u"datetime"_s;
    column.nullable = false;
    return column;
}

} // namespace

SchemaParseResult SchemaParser::parse(const QString& text) {
    SchemaParseResult result;
    const QStringList lines = text::splitLines(text);
    result.schemaVersion = extractSchemaVersion(text);

    qsizetype i = 0;
    while (i < lines.size()) {
        if (!lines.at(i).trimmed().contains(u"create_table")) {
            ++i;
            continue;
        }
        if (auto parsed = parseCreateTable(lines, i)) {
            result.tables.push_back(std::move(parsed->first));
            i = parsed->second;
        } else {
            result.errors << u"Failed to parse table at line "_s + QString::number(i + 1);
            ++i;
        }
    }

    for (ForeignKey& key : parseForeignKeys(text)) {
        for (DatabaseTable& table : result.tables) {
            if (table.name != key.fromTable)
                continue;
            // A table with a new key is a new record.
            table.id = QUuid::createUuid();
            table.foreignKeys.push_back(std::move(key));
            break;
        }
    }
    return result;
}

std::optional<std::pair<DatabaseTable, qsizetype>> SchemaParser::parseCreateTable(const QStringList& lines,
                                                                                  qsizetype startIndex) {
    const QString header = lines.at(startIndex).trimmed();
    std::optional<QString> name = extractTableName(header);
    if (!name)
        return std::nullopt;

    DatabaseTable table;
    table.name = *name;
    table.options = extractTableOptions(header);

    qsizetype j = startIndex + 1;
    for (; j < lines.size(); ++j) {
        const QString line = lines.at(j).trimmed();
        if (line.startsWith(u"end"))
            break;
        if (line.startsWith(u"t.")) {
            if (std::optional<TableColumn> column = parseColumn(line)) {
                if (column->name == u"id" || column->constraints.contains(u"PRIMARY KEY"_s))
                    table.primaryKey = column->name;
                table.columns.push_back(std::move(*column));
            }
            if (line.contains(u"t.timestamps")) {
                if (!table.column(u"created_at"_s))
                    table.columns.push_back(timestampColumn(u"created_at"_s));
                if (!table.column(u"updated_at"_s))
                    table.columns.push_back(timestampColumn(u"updated_at"_s));
                table.timestamps = true;
            }
        }
        if (line.contains(u"t.index")) {
            if (std::optional<TableIndex> index = parseIndex(line, table.name))
                table.indexes.push_back(std::move(*index));
        }
    }
    // Past the end line, or one past the end of the file when the block never closed.
    return std::pair{std::move(table), j + 1};
}

std::optional<QString> SchemaParser::extractTableName(const QString& line) {
    static const QRegularExpression patterns[] = {
        QRegularExpression(u"create_table\\s+[\"']([^\"']+)[\"']"_s),
        QRegularExpression(u"create_table\\s+:([a-zA-Z_][a-zA-Z0-9_]*)"_s),
        QRegularExpression(u"create_table\\s+([a-zA-Z_][a-zA-Z0-9_]*)"_s),
    };
    for (const QRegularExpression& pattern : patterns) {
        if (!usable(pattern, {}))
            continue;
        const QRegularExpressionMatch match = pattern.match(line);
        if (match.hasMatch() && match.hasCaptured(1))
            return match.captured(1);
    }
    return std::nullopt;
}

StringMap SchemaParser::extractTableOptions(const QString& line) {
    static const QRegularExpression pattern(u"(\\w+):\\s*:?([^,\\s]+)"_s);
    StringMap options;
    if (!usable(pattern, u"Failed to extract table options: "_s))
        return options;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(line))
        options.insert(match.captured(1), match.captured(2));
    return options;
}

std::optional<TableColumn> SchemaParser::parseColumn(const QString& line) {
    static const QRegularExpression pattern(u"t\\.(\\w+)\\s+[\"']([^\"']+)[\"']"_s);
    if (!usable(pattern, u"Failed to parse column definition: "_s))
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch() || !match.hasCaptured(1) || !match.hasCaptured(2))
        return std::nullopt;

    const StringMap options = parseOptions(line, u"Failed to parse column options: "_s);
    TableColumn column;
    column.dataType = match.captured(1);
    column.name = match.captured(2);
    column.nullable = option(options, u"null"_s) != u"false"_s;
    column.defaultValue = option(options, u"default"_s);
    column.limit = text::integerValue(options.value(u"limit"_s));
    column.precision = text::integerValue(options.value(u"precision"_s));
    column.scale = text::integerValue(options.value(u"scale"_s));
    if (options.value(u"unique"_s) == u"true")
        column.constraints << u"UNIQUE"_s;
    return column;
}

std::optional<TableIndex> SchemaParser::parseIndex(const QString& line, const QString& tableName) {
    static const QRegularExpression pattern(u"\\[(.*?)\\]"_s);
    if (!usable(pattern, u"Failed to extract index columns: "_s))
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;

    TableIndex index;
    for (const QString& piece : match.captured(1).split(u','))
        index.columns << text::trimmedOf(piece, u"\"' \t");
    index.options = parseOptions(line, u"Failed to parse column options: "_s);
    index.name = index.options.value(u"name"_s, u"index_"_s + tableName + u"_on_" + index.columns.join(u'_'));
    index.unique = index.options.value(u"unique"_s) == u"true";
    index.type = indexTypeFromRaw(index.options.value(u"using"_s, u"btree"_s));
    return index;
}

StringMap SchemaParser::parseOptions(const QString& text, const QString& errorPrefix) {
    // A quoted value is taken whole, blanks and commas included; a bare one ends at a blank or comma.
    static const QRegularExpression pattern(u"(\\w+):\\s*(\"[^\"]*\"|[^,\\s]+)"_s);
    StringMap options;
    if (!usable(pattern, errorPrefix))
        return options;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        options.insert(match.captured(1), text::trimmedOf(match.captured(2), u"\"':"));
    return options;
}

std::vector<ForeignKey> SchemaParser::parseForeignKeys(const QString& text) {
    // (*ANY): "." stops at every kind of line break, not only at LF.
    static const QRegularExpression pattern(
        u"(*ANY)add_foreign_key\\s+[\"']([^\"']+)[\"']\\s*,\\s*[\"']([^\"']+)[\"'](?:\\s*,\\s*(.+))?"_s);
    std::vector<ForeignKey> keys;
    if (!usable(pattern, u"Failed to parse foreign keys: "_s))
        return keys;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text)) {
        if (!match.hasCaptured(1) || !match.hasCaptured(2))
            continue;
        ForeignKey key;
        key.fromTable = match.captured(1);
        key.toTable = match.captured(2);
        if (match.hasCaptured(3))
            key.options = parseOptions(match.captured(3), u"Failed to parse foreign key options: "_s);
        // The schema dumper leaves out column: exactly when it is the singular of the referenced
        // table followed by _id, so that is the column an omitted option stands for.
        key.fromColumn = key.options.value(u"column"_s, inflection::singularize(key.toTable) + u"_id");
        key.toColumn = key.options.value(u"primary_key"_s, u"id"_s);
        key.name = option(key.options, u"name"_s);
        key.onDelete = option(key.options, u"on_delete"_s);
        key.onUpdate = option(key.options, u"on_update"_s);
        keys.push_back(std::move(key));
    }
    return keys;
}

std::optional<QString> SchemaParser::extractSchemaVersion(const QString& text) {
    static const QRegularExpression pattern(
        u"ActiveRecord::Schema\\.define\\s*\\(\\s*version:\\s*([^)]+)\\s*\\)"_s);
    if (!usable(pattern, u"Failed to extract schema version: "_s))
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return text::trimmedOf(match.captured(1), u"\"' \t\n");
}

} // namespace velmora
