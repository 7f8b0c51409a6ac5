#include "sites/rails/SchemaParser.h"

#include "platform/TextReading.h"
#include "sites/rails/SchemaReader.h"

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

using schemascan::LineCursor;
using schemascan::SchemaReader;

constexpr QStringView createTableCall = u"create_table";

namespace {

// ActiveRecord::Schema.define(version: <up to the closing parenthesis>)
constexpr QStringView defineCall = u"ActiveRecord::Schema.define";

// The version of the define call at that place in the text, if there is one.
std::optional<QString> versionAt(QStringView text, qsizetype at) {
    if (!schemascan::begins(text.sliced(at), defineCall))
        return std::nullopt;
    qsizetype p = schemascan::skipSpaces(text, at + defineCall.size());
    if (p == text.size() || text[p] != u'(')
        return std::nullopt;
    p = schemascan::skipSpaces(text, p + 1);
    if (!text.sliced(p).startsWith(u"version:"))
        return std::nullopt;
    p = schemascan::skipSpaces(text, p + 8);
    const qsizetype close = text.indexOf(u')', p);
    if (close <= p)
        return std::nullopt;
    return text::trimmedOf(text.sliced(p, close - p).toString(), u"\"' \t\n");
}

// The first define call with a version, looked for a part of the text at a time just ahead of
// the lines being read, so that the text comes from memory once: its part is still in the cache
// when its lines are read. A search for the call's rare first letter, then a comparison, costs
// less than a search for the whole call.
class VersionSearch {
public:
    explicit VersionSearch(QStringView text)
        : m_text(text) {}

    // Makes sure the search is well ahead of that place.
    void keepAheadOf(qsizetype at) {
        if (!m_version && at + part / 2 > m_searched)
            searchTo(std::min(m_text.size(), at + part));
    }
    std::optional<QString> result() {
        searchTo(m_text.size());
        return m_version;
    }

private:
    static constexpr qsizetype part = 8192;

    void searchTo(qsizetype end) {
        const QStringView upTo = m_text.first(end);
        while (!m_version && m_searched < end) {
            const qsizetype at = schemascan::findRare(upTo, defineCall.front().unicode(), m_searched);
            if (at < 0) {
                m_searched = end;
                break;
            }
            m_version = versionAt(m_text, at);
            m_searched = at + 1;
        }
    }

    QStringView m_text;
    qsizetype m_searched = 0; // up to there
    std::optional<QString> m_version;
};

// After the first tables the list is given room for as many as the whole text holds at their
// rate, a sixteenth more, so that it does not move all the tables read each time it grows.
constexpr size_t sampleTables = 64;

void expectTables(SchemaParseResult& result, SchemaReader& reader, qsizetype atTheirRate) {
    const auto expected = size_t(atTheirRate + atTheirRate / 16);
    result.tables.reserve(expected);
    reader.expectTables(expected);
}

} // namespace

SchemaParseResult SchemaParser::parse(const QString& text) {
    SchemaParseResult result;
    const auto reader = std::make_unique<SchemaReader>(); // its caches are too large for a thread's stack
    VersionSearch version(text);
    LineCursor lines(text);
    QStringView line;
    while (version.keepAheadOf(lines.position()), lines.next(line)) {
        // Foreign keys are looked for on the lines between blocks, where the dumper writes them,
        // rather than by a search of the whole text.
        if (schemascan::find(line, createTableCall) < 0) {
            reader->foreignKeys(text, line, true);
            continue;
        }
        LineCursor block = lines;
        // Read in its place in the list, and taken back when its name cannot be read.
        if (reader->createTable(line, block, result.tables.emplace_back())) {
            reader->noteTable(result.tables.back(), result.tables.size() - 1);
            lines = block; // on past the end line
            if (result.tables.size() == sampleTables)
                expectTables(result, *reader, sampleTables * text.size() / std::max<qsizetype>(lines.position(), 1));
        } else {
            result.tables.pop_back();
            result.errors << u"Failed to parse table at line "_s + QString::number(lines.lineNumber());
        }
    }
    reader->attach(result.tables);
    result.schemaVersion = version.result();
    // A guess far above the count is not kept.
    if (result.tables.capacity() - result.tables.size() > result.tables.size() / 4 + sampleTables)
        result.tables.shrink_to_fit();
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
    DatabaseTable table;
    if (!std::make_unique<SchemaReader>()->createTable(header, lines, table, &closed))
        return std::nullopt;
    // The index of the line after the end line; past the last line when the block never closed.
    return std::pair{std::move(table), lines.lineNumber() + (closed ? 0 : 1)};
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
    return VersionSearch(text).result();
}

} // namespace velmora
