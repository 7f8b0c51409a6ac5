#include "sites/rails/SchemaParser.h"

#include "platform/TextReading.h"
#include "sites/rails/Inflection.h"
#include "sites/rails/SchemaScanning.h"

#include <QHash>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

using namespace schemascan;

// The texts compared with on every line, as constants so that their lengths are known.
constexpr QStringView tCall = u"t.";
constexpr QStringView endLine = u"end";
constexpr QStringView indexCall = u"t.index";
constexpr QStringView timestampsCall = u"t.timestamps";
constexpr QStringView nullKey = u"null";
constexpr QStringView defaultKey = u"default";
constexpr QStringView limitKey = u"limit";
constexpr QStringView precisionKey = u"precision";
constexpr QStringView scaleKey = u"scale";
constexpr QStringView uniqueKey = u"unique";
constexpr QStringView typeKey = u"type";
constexpr QStringView falseText = u"false";
constexpr QStringView trueText = u"true";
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

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'\n' && u <= u'\r') || u == u'\u0085' || u == u'\u2028' || u == u'\u2029';
}

bool isQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

// A name between quotes of either kind, as the dumper writes table names: no quote inside.
struct QuotedName {
    QStringView name;
    qsizetype end;
};

std::optional<QuotedName> quotedNameAt(QStringView text, qsizetype at) {
    if (at >= text.size() || !isQuote(text[at]))
        return std::nullopt;
    qsizetype end = at + 1;
    while (end < text.size() && !isQuote(text[end]))
        ++end;
    if (end == text.size() || end == at + 1)
        return std::nullopt;
    return QuotedName{text.sliced(at + 1, end - at - 1), end + 1};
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

TableColumn timestampColumn(const QString& name) {
    TableColumn column;
    column.name = name;
    column.dataType = u"datetime"_s;
    column.nullable = false;
    return column;
}

// What the options of a column line set.
struct ColumnOptions {
    bool nullable = true;
    std::optional<QString> defaultValue;
    std::optional<int64_t> limit;
    std::optional<int64_t> precision;
    std::optional<int64_t> scale;
    bool unique = false;
    std::optional<QString> type;
};

// The parse of one text: shares repeated strings and option lists and the singular forms of table
// names.
class Reader {
public:
    std::optional<QString> tableName(QStringView line);
    StringMap tableOptions(QStringView line);
    std::optional<TableColumn> column(QStringView line);
    std::optional<TableIndex> index(QStringView line, const QString& tableName);
    StringMap options(QStringView text);
    ColumnOptions columnOptions(QStringView text);
    std::vector<ForeignKey> foreignKeys(QStringView text);
    std::optional<std::pair<DatabaseTable, qsizetype>> createTable(const std::vector<QStringView>& lines,
                                                                   qsizetype startIndex);
    void attach(std::vector<ForeignKey> keys, std::vector<DatabaseTable>& tables);

private:
    // Short values (types, defaults, flags) repeat; long ones (index names) rarely do.
    QString shared(QStringView text) { return text.size() <= 16 ? m_pool.get(text) : text.toString(); }
    QString singularColumnOf(const QString& table);
    QString resolvedColumn(const DatabaseTable& table, const QString& toTable);
    std::optional<std::pair<ForeignKey, qsizetype>> foreignKeyAt(QStringView text, qsizetype at);

    StringPool m_pool;
    QHash<QString, QString> m_singularColumns;
    RepeatCache<StringMap> m_options;
    RepeatCache<ColumnOptions> m_columnOptions;
};

std::optional<QString> Reader::tableName(QStringView line) {
    static constexpr QStringView call = u"create_table";
    // A quoted name anywhere in the line first, then a symbol, then a bare name.
    for (int form = 0; form < 3; ++form) {
        for (qsizetype at = line.indexOf(call); at >= 0; at = line.indexOf(call, at + 1)) {
            const qsizetype end = at + call.size();
            const qsizetype arg = skipSpaces(line, end);
            if (arg == end || arg == line.size())
                continue;
            if (form == 0) {
                if (const std::optional<QuotedName> quoted = quotedNameAt(line, arg))
                    return quoted->name.toString();
            } else if (form == 1 ? line[arg] == u':' : true) {
                const QStringView name = identifierAt(line, form == 1 ? arg + 1 : arg);
                if (!name.isEmpty())
                    return name.toString();
            }
        }
    }
    return std::nullopt;
}

StringMap Reader::tableOptions(QStringView line) {
    StringMap options;
    forEachOption(line, OptionValues::AsWritten, [&](QStringView key, QStringView value) {
        options.insert(m_pool.get(key), shared(value));
    });
    return options;
}

StringMap Reader::options(QStringView text) {
    if (const StringMap* known = m_options.find(text))
        return *known;
    StringMap options;
    forEachOption(text, OptionValues::Cleaned, [&](QStringView key, QStringView value) {
        options.insert(m_pool.get(key), shared(value));
    });
    return m_options.store(text, std::move(options));
}

ColumnOptions Reader::columnOptions(QStringView text) {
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
            options.type = m_pool.get(value);
    });
    return m_columnOptions.store(text, std::move(options));
}

std::optional<TableColumn> Reader::column(QStringView line) {
    // t.<method> "<name>" at its first place in the line.
    for (qsizetype at = begins(line, tCall) ? 0 : line.indexOf(tCall); at >= 0;
         at = line.indexOf(tCall, at + 1)) {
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
            return std::nullopt;

        const ColumnOptions options = columnOptions(line.sliced(name->end));
        TableColumn column;
        column.name = m_pool.get(name->name);
        // A generated column stores values of its type: option.
        column.dataType = same(method, virtualMethod) && options.type ? *options.type : m_pool.get(method);
        column.nullable = options.nullable;
        column.defaultValue = options.defaultValue;
        column.limit = options.limit;
        column.precision = options.precision;
        column.scale = options.scale;
        if (options.unique)
            column.constraints = QStringList{u"UNIQUE"_s};
        return column;
    }
    return std::nullopt;
}

std::optional<TableIndex> Reader::index(QStringView line, const QString& tableName) {
    TableIndex index;
    qsizetype rest = 0;
    const qsizetype call = begins(line, indexCall) ? 0 : line.indexOf(indexCall);
    const qsizetype arg = call < 0 ? -1 : skipSpaces(line, call + 7);
    if (arg >= 0 && arg < line.size() && isQuote(line[arg])) {
        // An index over an expression: the expression is its one column.
        std::optional<Quoted> expression = quotedAt(line, arg);
        if (!expression)
            return std::nullopt;
        index.columns << std::move(expression->text);
        rest = expression->end;
    } else {
        const qsizetype open = line.indexOf(u'[');
        const qsizetype close = open < 0 ? -1 : line.indexOf(u']', open + 1);
        if (close < 0)
            return std::nullopt;
        for (QStringView piece : line.sliced(open + 1, close - open - 1).split(u',')) {
            while (!piece.isEmpty() && QStringView(u"\"' \t").contains(piece.front()))
                piece = piece.sliced(1);
            while (!piece.isEmpty() && QStringView(u"\"' \t").contains(piece.back()))
                piece.chop(1);
            index.columns << m_pool.get(piece);
        }
        rest = close + 1;
    }
    index.options = options(line.sliced(rest));
    const auto name = index.options.constFind(u"name"_s);
    index.name =
        name != index.options.cend() ? *name : u"index_"_s + tableName + u"_on_" + index.columns.join(u'_');
    index.unique = index.options.value(u"unique"_s) == u"true";
    index.type = indexTypeFromRaw(index.options.value(u"using"_s, u"btree"_s));
    return index;
}

QString Reader::singularColumnOf(const QString& table) {
    auto it = m_singularColumns.constFind(table);
    if (it == m_singularColumns.cend())
        it = m_singularColumns.insert(table, inflection::singularize(table) + u"_id");
    return *it;
}

// Without column: the dumper's column is the singular of the referenced table + "_id"; where the
// inflection differs from the one that named the column, the table's own columns decide.
QString Reader::resolvedColumn(const DatabaseTable& table, const QString& toTable) {
    const QString singular = singularColumnOf(toTable);
    if (table.column(singular))
        return singular;
    const QString chopped = toTable.chopped(toTable.isEmpty() ? 0 : 1) + u"_id";
    return table.column(chopped) ? chopped : singular;
}

std::optional<std::pair<ForeignKey, qsizetype>> Reader::foreignKeyAt(QStringView text, qsizetype at) {
    // add_foreign_key "<from>", "<to>"[, <options to the end of the line>]
    const qsizetype fromAt = skipSpaces(text, at);
    const std::optional<QuotedName> from = fromAt == at ? std::nullopt : quotedNameAt(text, fromAt);
    const qsizetype comma = from ? skipSpaces(text, from->end) : text.size();
    if (comma == text.size() || text[comma] != u',')
        return std::nullopt;
    const std::optional<QuotedName> to = quotedNameAt(text, skipSpaces(text, comma + 1));
    if (!to)
        return std::nullopt;

    ForeignKey key;
    key.fromTable = m_pool.get(from->name);
    key.toTable = m_pool.get(to->name);
    qsizetype end = to->end;
    if (const qsizetype next = skipSpaces(text, end); next < text.size() && text[next] == u',') {
        const qsizetype optionsAt = skipSpaces(text, next + 1);
        qsizetype lineEnd = optionsAt;
        while (lineEnd < text.size() && !isLineBreak(text[lineEnd]))
            ++lineEnd;
        if (lineEnd > optionsAt) {
            key.options = options(text.sliced(optionsAt, lineEnd - optionsAt));
            end = lineEnd;
        }
    }
    key.fromColumn = key.options.value(u"column"_s, singularColumnOf(key.toTable));
    key.toColumn = key.options.value(u"primary_key"_s, u"id"_s);
    const auto option = [&key](const QString& name) {
        const auto it = key.options.constFind(name);
        return it == key.options.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    key.name = option(u"name"_s);
    key.onDelete = option(u"on_delete"_s);
    key.onUpdate = option(u"on_update"_s);
    return std::pair{std::move(key), end};
}

std::vector<ForeignKey> Reader::foreignKeys(QStringView text) {
    static constexpr QStringView call = u"add_foreign_key";
    std::vector<ForeignKey> keys;
    for (qsizetype at = text.indexOf(call); at >= 0;) {
        std::optional<std::pair<ForeignKey, qsizetype>> key = foreignKeyAt(text, at + call.size());
        if (!key) {
            at = text.indexOf(call, at + 1);
            continue;
        }
        keys.push_back(std::move(key->first));
        at = text.indexOf(call, key->second);
    }
    return keys;
}

std::optional<std::pair<DatabaseTable, qsizetype>> Reader::createTable(const std::vector<QStringView>& lines,
                                                                       qsizetype startIndex) {
    const QStringView header = lines.at(size_t(startIndex));
    std::optional<QString> name = tableName(header);
    if (!name)
        return std::nullopt;

    DatabaseTable table;
    table.name = std::move(*name);
    table.options = tableOptions(header);
    qsizetype j = startIndex + 1;
    // Columns are reserved exactly: a large schema holds hundreds of thousands of them.
    qsizetype calls = 0;
    for (qsizetype k = j; k < qsizetype(lines.size()) && !begins(lines[size_t(k)], endLine); ++k)
        calls += begins(lines[size_t(k)], tCall) ? 1 : 0;
    table.columns.reserve(size_t(calls + 1)); // t.timestamps adds two columns
    for (; j < qsizetype(lines.size()); ++j) {
        const QStringView line = lines[size_t(j)];
        if (begins(line, endLine))
            break;
        // Each line of a block is one call on t; its method says what the line adds.
        if (!begins(line, tCall))
            continue;
        if (begins(line, indexCall)) {
            if (std::optional<TableIndex> index = this->index(line, table.name))
                table.indexes.push_back(std::move(*index));
        } else if (begins(line, timestampsCall)) {
            for (const QString& stamp : {m_pool.get(u"created_at"), m_pool.get(u"updated_at")})
                if (!table.column(stamp))
                    table.columns.push_back(timestampColumn(stamp));
            table.timestamps = true;
        } else if (std::optional<TableColumn> column = this->column(line)) {
            if (column->name == u"id" || column->constraints.contains(u"PRIMARY KEY"_s))
                table.primaryKey = column->name;
            table.columns.push_back(std::move(*column));
        }
    }
    // Past the end line, or one past the end of the file when the block never closed.
    return std::pair{std::move(table), j + 1};
}

// Each key goes to the first table of its name, found by a hash rather than a search per key; a
// key on a table the text does not create is dropped.
void Reader::attach(std::vector<ForeignKey> keys, std::vector<DatabaseTable>& tables) {
    QHash<QStringView, size_t> tableByName;
    tableByName.reserve(qsizetype(tables.size()));
    for (size_t i = 0; i < tables.size(); ++i)
        if (!tableByName.contains(tables[i].name))
            tableByName.insert(tables[i].name, i);
    for (ForeignKey& key : keys) {
        const auto it = tableByName.constFind(key.fromTable);
        if (it == tableByName.cend())
            continue;
        DatabaseTable& table = tables[*it];
        if (!key.options.contains(u"column"_s))
            key.fromColumn = resolvedColumn(table, key.toTable);
        table.foreignKeys.push_back(std::move(key));
    }
}

} // namespace

SchemaParseResult SchemaParser::parse(const QString& text) {
    SchemaParseResult result;
    const auto reader = std::make_unique<Reader>(); // its caches are too large for a thread's stack
    result.schemaVersion = extractSchemaVersion(text);
    const std::vector<QStringView> lines = trimmedLines(text);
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
    return std::make_unique<Reader>()->createTable(lines, startIndex);
}

std::optional<QString> SchemaParser::extractTableName(QStringView line) {
    return std::make_unique<Reader>()->tableName(line);
}

StringMap SchemaParser::extractTableOptions(QStringView line) {
    return std::make_unique<Reader>()->tableOptions(line);
}

std::optional<TableColumn> SchemaParser::parseColumn(QStringView line) {
    return std::make_unique<Reader>()->column(line);
}

std::optional<TableIndex> SchemaParser::parseIndex(QStringView line, const QString& tableName) {
    return std::make_unique<Reader>()->index(line, tableName);
}

StringMap SchemaParser::parseOptions(QStringView text) {
    return std::make_unique<Reader>()->options(text);
}

std::vector<ForeignKey> SchemaParser::parseForeignKeys(QStringView text) {
    return std::make_unique<Reader>()->foreignKeys(text);
}

std::optional<QString> SchemaParser::extractSchemaVersion(QStringView text) {
    // ActiveRecord::Schema.define(version: <up to the closing parenthesis>)
    static constexpr QStringView call = u"ActiveRecord::Schema.define";
    for (qsizetype at = text.indexOf(call); at >= 0; at = text.indexOf(call, at + 1)) {
        qsizetype p = skipSpaces(text, at + call.size());
        if (p == text.size() || text[p] != u'(')
            continue;
        p = skipSpaces(text, p + 1);
        if (!text.sliced(p).startsWith(u"version:"))
            continue;
        p = skipSpaces(text, p + 8);
        const qsizetype close = text.indexOf(u')', p);
        if (close <= p)
            continue;
        return text::trimmedOf(text.sliced(p, close - p).toString(), u"\"' \t\n");
    }
    return std::nullopt;
}

} // namespace velmora
