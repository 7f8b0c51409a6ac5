#include "sites/rails/SchemaParser.h"

#include "platform/TextReading.h"
#include "sites/rails/SchemaReader.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

using schemascan::SchemaReader;

SchemaParseResult SchemaParser::parse(const QString& text) {
    SchemaParseResult result;
    const auto reader = std::make_unique<SchemaReader>(); // its caches are too large for a thread's stack
    result.schemaVersion = extractSchemaVersion(text);
    const std::vector<QStringView> lines = schemascan::trimmedLines(text);
    qsizetype i = 0;
    while (i < qsizetype(lines.size())) {
        if (!lines[size_t(i)].contains(u"create_table")) {
            ++i;
        } else if (auto parsed = reader->createTable(lines, i)) {
            result.tables.push_back(std::move(parsed->first));
            i = parsed->second;
        } else {
            result.errors << u"Failed to parse table at line "_s + QString::number(i + 1);
            ++i;
        }
    }
    reader->attach(reader->foreignKeys(text), result.tables);
    return result;
}

std::optional<std::pair<DatabaseTable, qsizetype>>
SchemaParser::parseCreateTable(const std::vector<QStringView>& lines, qsizetype startIndex) {
    return std::make_unique<SchemaReader>()->createTable(lines, startIndex);
}

std::optional<QString> SchemaParser::extractTableName(QStringView line) {
    return std::make_unique<SchemaReader>()->tableName(line);
}

StringMap SchemaParser::extractTableOptions(QStringView line) {
    return std::make_unique<SchemaReader>()->tableOptions(line);
}

std::optional<TableColumn> SchemaParser::parseColumn(QStringView line) {
    return std::make_unique<SchemaReader>()->column(line);
}

std::optional<TableIndex> SchemaParser::parseIndex(QStringView line, const QString& tableName) {
    return std::make_unique<SchemaReader>()->index(line, tableName);
}

StringMap SchemaParser::parseOptions(QStringView text) {
    return std::make_unique<SchemaReader>()->options(text);
}

std::vector<ForeignKey> SchemaParser::parseForeignKeys(QStringView text) {
    return std::make_unique<SchemaReader>()->foreignKeys(text);
}

std::optional<QString> SchemaParser::extractSchemaVersion(QStringView text) {
    // ActiveRecord::Schema.define(version: <up to the closing parenthesis>)
    static constexpr QStringView call = u"ActiveRecord::Schema.define";
    for (qsizetype at = text.indexOf(call); at >= 0; at = text.indexOf(call, at + 1)) {
        qsizetype p = schemascan::skipSpaces(text, at + call.size());
        if (p == text.size() || text[p] != u'(')
            continue;
        p = schemascan::skipSpaces(text, p + 1);
        if (!text.sliced(p).startsWith(u"version:"))
            continue;
        p = schemascan::skipSpaces(text, p + 8);
        const qsizetype close = text.indexOf(u')', p);
        if (close <= p)
            continue;
        return text::trimmedOf(text.sliced(p, close - p).toString(), u"\"' \t\n");
    }
    return std::nullopt;
}

} // namespace velmora
