#include "sites/rails/SchemaReader.h"

#include "platform/TextReading.h"

#include <algorithm>
#include <map>

using namespace Qt::Literals::StringLiterals;

namespace velmora::schemascan {

namespace {

// The texts compared with on every line, as constants so that their lengths are known.
constexpr QStringView tCall = u"t.";
constexpr QStringView endLine = u"end";
constexpr QStringView timestampsCall = u"t.timestamps";
constexpr QStringView createdAt = u"created_at";
constexpr QStringView updatedAt = u"updated_at";
constexpr QStringView idColumn = u"id";
constexpr QStringView nullKey = u"null";
constexpr QStringView defaultKey = u"default";
constexpr QStringView limitKey = u"limit";
constexpr QStringView precisionKey = u"precision";
constexpr QStringView scaleKey = u"scale";
constexpr QStringView typeKey = u"type";
constexpr QStringView falseText = u"false";
constexpr QStringView virtualMethod = u"virtual";

// Methods of a create_table block that take a quoted first argument but add no column.
bool addsNoColumn(QStringView method) {
    static constexpr QStringView methods[] = {u"index", u"check_constraint", u"exclusion_constraint",
                                              u"unique_constraint", u"foreign_key"};
    for (QStringView m : methods)
        if (same(method, m))
            return true;
    return false;
}

// [a-zA-Z_][a-zA-Z0-9_]* at `at`, or an empty view.
QStringView identifierAt(QStringView text, qsizetype at) {
    auto isStart = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; };
    if (at >= text.size() || !isStart(text[at]))
        return {};
    qsizetype end = at + 1;
    while (end < text.size() && (isStart(text[end]) || (text[end] >= u'0' && text[end] <= u'9')))
        ++end;
    return text.sliced(at, end - at);
}

// The columns of t.timestamps, their names and type held by the program: texts of the program's
// own are shared without a count of their users, so that a copy costs no atomic operation.
const QString& createdAtName() {
    static const QString name = u"created_at"_s;
    return name;
}

const QString& updatedAtName() {
    static const QString name = u"updated_at"_s;
    return name;
}

// The column types that Rails and its database adapters name, as texts of the program's own.
const QString* knownTypeName(QStringView method) {
    static const QString names[] = {
        u"string"_s,    u"text"_s,       u"integer"_s,   u"bigint"_s,     u"float"_s,     u"decimal"_s,
        u"numeric"_s,   u"datetime"_s,   u"timestamp"_s, u"timestamptz"_s, u"time"_s,      u"date"_s,
        u"binary"_s,    u"blob"_s,       u"boolean"_s,   u"json"_s,       u"jsonb"_s,     u"uuid"_s,
        u"references"_s, u"belongs_to"_s, u"primary_key"_s, u"inet"_s,     u"cidr"_s,      u"macaddr"_s,
        u"hstore"_s,    u"citext"_s,     u"ltree"_s,     u"interval"_s,   u"money"_s,     u"bit"_s,
        u"bit_varying"_s, u"xml"_s,      u"tsvector"_s,  u"point"_s,      u"line"_s,      u"lseg"_s,
        u"box"_s,       u"path"_s,       u"polygon"_s,   u"circle"_s,     u"daterange"_s, u"numrange"_s,
        u"tsrange"_s,   u"tstzrange"_s,  u"int4range"_s, u"int8range"_s,  u"enum"_s,      u"oid"_s,
        u"serial"_s,    u"bigserial"_s,  u"virtual"_s,
    };
    for (const QString& name : names)
        if (same(name, method))
            return &name;
    return nullptr;
}

void addTimestampColumn(std::vector<TableColumn>& columns, const QString& name) {
    TableColumn& column = columns.emplace_back();
    column.name = name;
    column.dataType = u"datetime"_s;
    column.nullable = false;
}

} // namespace

std::optional<QString> SchemaReader::tableName(QStringView line) {
    const std::optional<QStringView> name = tableNameIn(line);
    return name ? std::optional(name->toString()) : std::nullopt;
}

std::optional<QStringView> SchemaReader::tableNameIn(QStringView line) {
    static constexpr QStringView call = u"create_table";
    // A quoted name anywhere in the line first, then a symbol, then a bare name.
    for (int form = 0; form < 3; ++form) {
        for (qsizetype at = find(line, call); at >= 0; at = find(line, call, at + 1)) {
            const qsizetype end = at + call.size();
            const qsizetype arg = skipSpaces(line, end);
            if (arg == end || arg == line.size())
                continue;
            if (form == 0) {
                if (const std::optional<QuotedName> quoted = quotedNameAt(line, arg))
                    return quoted->name;
            } else if (form == 1 ? line[arg] == u':' : true) {
                const QStringView name = identifierAt(line, form == 1 ? arg + 1 : arg);
                if (!name.isEmpty())
                    return name;
            }
        }
    }
    return std::nullopt;
}

StringMap SchemaReader::tableOptions(QStringView line) {
    StringMap options;
    forEachOption(line, OptionValues::AsWritten, [&](QStringView key, QStringView value) {
        options.insert(m_pool.get(key), shared(value));
    });
    return options;
}

StringMap SchemaReader::options(QStringView text) {
    if (const StringMap* known = m_options.find(text))
        return *known;
    return m_options.store(text, readOptions(text));
}

// Gathered in the map under the shared one, which a map of its own would only check for sharing
// on every insertion.
std::map<QString, QString> SchemaReader::readOptionMap(QStringView text) {
    std::map<QString, QString> options;
    forEachOption(text, OptionValues::Cleaned, [&](QStringView key, QStringView value) {
        options.insert_or_assign(m_pool.get(key), shared(value));
    });
    return options;
}

StringMap SchemaReader::readOptions(QStringView text) {
    std::map<QString, QString> options = readOptionMap(text);
    return options.empty() ? StringMap() : StringMap(std::move(options));
}

const ColumnOptions& SchemaReader::columnOptions(QStringView text) {
    if (const ColumnOptions* known = m_columnOptions.find(text))
        return *known;
    ColumnOptions options;
    forEachOption(text, OptionValues::Cleaned, [&](QStringView key, QStringView value) {
        if (same(key, nullKey))
            options.nullable = !same(value, falseText);
        else if (same(key, defaultKey))
            options.defaultValue = shared(value);
        else if (same(key, limitKey))
            options.limit = text::integerValue(value);
        else if (same(key, precisionKey))
            options.precision = text::integerValue(value);
        else if (same(key, scaleKey))
            options.scale = text::integerValue(value);
        else if (same(key, uniqueKey))
            options.unique = same(value, trueText);
        else if (same(key, typeKey))
            options.type = knownTypeName(value) ? *knownTypeName(value) : m_pool.get(value);
    });
    return m_columnOptions.store(text, std::move(options));
}

std::optional<TableColumn> SchemaReader::column(QStringView line) {
    std::optional<TableColumn> column(std::in_place);
    if (!readColumn(line, *column))
        return std::nullopt;
    return column;
}

SchemaReader::ColumnTraits SchemaReader::traitsOf(const TableColumn& column) {
    ColumnTraits traits;
    traits.primaryKey = same(column.name, idColumn) ||
                        (!column.constraints.isEmpty() && column.constraints.contains(u"PRIMARY KEY"_s));
    traits.idColumn = endsWithIdSuffix(column.name);
    traits.nameHash = traits.idColumn ? NameIndex::hashOf(column.name) : 0;
    return traits;
}

bool SchemaReader::firstSight(QStringView line) {
    const uint32_t hash = NameIndex::hashOf(line);
    uint32_t& seen = m_seenLines[hash % m_seenLines.size()];
    if (seen == hash)
        return false;
    seen = hash;
    return true;
}

void SchemaReader::addColumnLine(DatabaseTable& table, QStringView line) {
    const ColumnLine* read = m_columnLines.find(line);
    if (!read && !firstSight(line)) {
        ColumnLine kept;
        kept.column.emplace();
        if (readColumn(line, *kept.column))
            kept.traits = traitsOf(*kept.column);
        else
            kept.column.reset();
        read = &m_columnLines.store(line, std::move(kept));
    }
    if (read) {
        if (read->column) {
            // The same line in another table gives the same column, under an identity of its own.
            TableColumn& column = table.columns.emplace_back(*read->column);
            column.id = nextRecordId();
            addColumn(table, column, read->traits);
        }
        return;
    }
    TableColumn& column = table.columns.emplace_back();
    if (readColumn(line, column))
        addColumn(table, column, traitsOf(column));
    else
        table.columns.pop_back();
}

void SchemaReader::addColumn(DatabaseTable& table, const TableColumn& column, const ColumnTraits& traits) {
    if (traits.primaryKey)
        table.primaryKey = column.name;
    if (traits.idColumn)
        m_idColumns.push_back(IdColumn{traits.nameHash, keep(column.name)});
}

bool SchemaReader::readColumn(QStringView line, TableColumn& column) {
    // t.<method> "<name>" at its first place in the line.
    for (qsizetype at = find(line, tCall); at >= 0; at = find(line, tCall, at + 1)) {
        qsizetype methodEnd = at + 2;
        while (methodEnd < line.size() && isWordCharacter(line[methodEnd]))
            ++methodEnd;
        const qsizetype arg = skipSpaces(line, methodEnd);
        const std::optional<QuotedName> name =
            methodEnd == at + 2 || arg == methodEnd ? std::nullopt : quotedNameAt(line, arg);
        if (!name)
            continue;
        const QStringView method = line.sliced(at + 2, methodEnd - at - 2);
        if (addsNoColumn(method))
            return false;

        const ColumnOptions& options = columnOptions(line.sliced(name->end)); // used before the next read
        column.name = m_pool.get(name->name);
        // A generated column stores values of its type: option.
        if (same(method, virtualMethod) && options.type) {
            column.dataType = *options.type;
        } else {
            const QString* known = knownTypeName(method);
            column.dataType = known ? *known : m_pool.get(method);
        }
        column.nullable = options.nullable;
        column.defaultValue = options.defaultValue;
        column.limit = options.limit;
        column.precision = options.precision;
        column.scale = options.scale;
        if (options.unique)
            column.constraints = QStringList{u"UNIQUE"_s};
        return true;
    }
    return false;
}

bool SchemaReader::gatherBlock(LineCursor& block, DatabaseTable& table) {
    m_blockLines.clear();
    size_t columnLines = 0;
    size_t indexLines = 0;
    QStringView line;
    bool ended = false;
    while (block.next(line)) {
        ended = begins(line, endLine);
        if (ended)
            break;
        // Each line of a block is one call on t; its method says what the line adds.
        if (!begins(line, tCall))
            continue;
        const LineKind kind = begins(line, indexCall)        ? LineKind::Index
                              : begins(line, timestampsCall) ? LineKind::Timestamps
                                                             : LineKind::Column;
        m_blockLines.push_back(BlockLine{line, kind});
        indexLines += kind == LineKind::Index;
        columnLines += kind == LineKind::Column ? 1 : kind == LineKind::Timestamps ? 2 : 0;
    }
    table.columns.reserve(columnLines);
    table.indexes.reserve(indexLines);
    return ended;
}

bool SchemaReader::createTable(QStringView header, LineCursor& block, DatabaseTable& table, bool* closed) {
    const std::optional<QStringView> name = tableNameIn(header);
    if (!name)
        return false;

    table.name = name->toString();
    // What follows the name's first place in the line is the same on most tables (", force:
    // :cascade do |t|"); the part before it holds no option. That place is no later than where the
    // name was read.
    qsizetype first = name->data() - header.data();
    for (qsizetype at = 0; at < first; ++at)
        if (header[at] == name->front() && same(header.sliced(at, name->size()), *name))
            first = at;
    const QStringView afterName = header.sliced(first + name->size());
    if (const StringMap* known = m_tableOptions.find(afterName))
        table.options = *known;
    else
        table.options = m_tableOptions.store(afterName, tableOptions(afterName));
    // The block's lines are gathered first, so that its columns and indexes are made in place in
    // lists of their size: a large schema holds hundreds of thousands of them.
    const bool ended = gatherBlock(block, table);
    if (closed)
        *closed = ended;
    for (const BlockLine& blockLine : m_blockLines) {
        switch (blockLine.kind) {
        case LineKind::Column:
            addColumnLine(table, blockLine.text);
            break;
        case LineKind::Index:
            // Read in its place in the list, and taken back when the line holds no index.
            if (!readIndex(blockLine.text, table.name, table.indexes.emplace_back()))
                table.indexes.pop_back();
            break;
        case LineKind::Timestamps:
            for (const QString* stamp : {&createdAtName(), &updatedAtName()}) {
                const auto named = [stamp](const TableColumn& c) { return same(c.name, *stamp); };
                if (std::none_of(table.columns.cbegin(), table.columns.cend(), named))
                    addTimestampColumn(table.columns, *stamp);
            }
            table.timestamps = true;
            break;
        }
    }
    // Lines that add nothing (constraints, foreign keys, timestamps over columns of their names)
    // leave room that a list kept for good should not hold on to when it is much.
    if (table.columns.capacity() - table.columns.size() > table.columns.size() / 4 + 2)
        table.columns.shrink_to_fit();
    return true;
}

} // namespace velmora::schemascan
