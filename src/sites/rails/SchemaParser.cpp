#include "sites/rails/SchemaParser.h"

#include "platform/TextReading.h"
#include "sites/rails/SchemaReader.h"

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

using schemascan::LineCursor;
using schemascan::SchemaReader;

constexpr QStringView createTableCall = u"create_table";

SchemaParseResult SchemaParser::parse(const QString& text) {
    SchemaParseResult result;
    const auto reader = std::make_unique<SchemaReader>(); // its caches are too large for a thread's stack
    result.schemaVersion = extractSchemaVersion(text);
    LineCursor lines(text);
    QStringView line;
    while (lines.next(line)) {
        // Foreign keys are looked for on the lines between blocks, where the dumper writes them,
        // rather than by a search of the whole text.
        if (schemascan::find(line, createTableCall) < 0) {
            reader->foreignKeys(text, line, true);
            continue;
        }
        LineCursor block = lines;
        if (std::optional<DatabaseTable> table = reader->createTable(line, block)) {
            result.tables.push_back(std::move(*table));
            reader->noteTable(result.tables.back(), result.tables.size() - 1);
            lines = block; // on past the end line
        } else {
            result.errors << u"Failed to parse table at line "_s + QString::number(lines.lineNumber());
        }
    }
    reader->attach(result.tables);
    return result;
}

std::optional<std::pair<DatabaseTable, qsizetype>> SchemaParser::parseCreateTable(QStringView text,
                                                                                  qsizetype startIndex) {
    LineCursor lines(text);
    QStringView header;
    while (lines.next(header) && lines.lineNumber() <= startIndex) {
    }
    if (lines.lineNumber() <= startIndex)
        return std::nullopt;
    bool closed = false;
    std::optional<DatabaseTable> table =
        std::make_unique<SchemaReader>()->createTable(header, lines, &closed);
    if (!table)
        return std::nullopt;
    // The index of the line after the end line; past the last line when the block never closed.
    return std::pair{std::move(*table), lines.lineNumber() + (closed ? 0 : 1)};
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
    const auto reader = std::make_unique<SchemaReader>();
    reader->foreignKeys(text, text, false);
    return reader->takeForeignKeys();
}

std::optional<QString> SchemaParser::extractSchemaVersion(QStringView text) {
    // ActiveRecord::Schema.define(version: <up to the closing parenthesis>)
    static constexpr QStringView call = u"ActiveRecord::Schema.define";
    // A search for its rare first letter, then a comparison, costs less than a search for the
    // whole call over a large text.
    for (qsizetype at = schemascan::findRare(text, call.front().unicode()); at >= 0;
         at = schemascan::findRare(text, call.front().unicode(), at + 1)) {
        if (!schemascan::begins(text.sliced(at), call))
            continue;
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
