#include "sites/rails/SchemaReader.h"

#include <iterator>
#include <map>

using namespace Qt::Literals::StringLiterals;

// The t.index lines of a create_table block: the columns or the expression, and the options.
namespace velmora::schemascan {

namespace {

constexpr QStringView usingKey = u"using";

} // namespace

std::optional<TableIndex> SchemaReader::index(QStringView line, const QString& tableName) {
    std::optional<TableIndex> index(std::in_place);
    if (!readIndex(line, tableName, *index))
        return std::nullopt;
    return index;
}

bool SchemaReader::readIndex(QStringView line, const QString& tableName, TableIndex& index) {
    qsizetype rest = 0;
    const qsizetype call = find(line, indexCall);
    const qsizetype arg = call < 0 ? -1 : skipSpaces(line, call + 7);
    if (arg >= 0 && arg < line.size() && isQuote(line[arg])) {
        // An index over an expression: the expression is its one column.
        std::optional<Quoted> expression = quotedAt(line, arg);
        if (!expression)
            return false;
        index.columns << std::move(expression->text);
        rest = expression->end;
    } else {
        const qsizetype open = find(line, u'[');
        const qsizetype close = open < 0 ? -1 : find(line, u']', open + 1);
        if (close < 0)
            return false;
        index.columns = indexColumns(line.sliced(open + 1, close - open - 1));
        rest = close + 1;
    }
    const IndexOptions& options = indexOptions(line.sliced(rest));
    index.options = options.options;
    if (options.name)
        index.name = *options.name;
    else if (index.columns.size() == 1) // the usual case, without a joined copy of the one name
        index.name = u"index_"_s + tableName + u"_on_" + index.columns.constFirst(); // shared list: no detach
    else
        index.name = u"index_"_s + tableName + u"_on_" + index.columns.join(u'_');
    index.unique = options.unique;
    index.type = options.type;
    return true;
}

// Tables index the same columns under the same names (["email"], ["user_id"]): each list is read
// once and shared.
QStringList SchemaReader::indexColumns(QStringView names) {
    if (const QStringList* known = m_indexColumns.find(names))
        return *known;
    // Comma-separated names, each without quotes and blanks around it; empty pieces count.
    QStringList columns;
    for (qsizetype start = 0;;) {
        const qsizetype comma = find(names, u',', start);
        const qsizetype end = comma < 0 ? names.size() : comma;
        columns << m_pool.get(trimmedOf(names.sliced(start, end - start), u"\"' \t"));
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return m_indexColumns.store(names, std::move(columns));
}

const SchemaReader::IndexOptions& SchemaReader::indexOptions(QStringView text) {
    if (const IndexOptions* known = m_indexOptions.find(text))
        return *known;
    if (const IndexOptions* named = namedLikeTheLast(text))
        return *named;
    // The fields are taken from the map before it is shared: one walk over its few entries, and
    // no copies.
    qsizetype nameAt = -1; // where the name was read from plain quotes
    qsizetype nameEnd = -1;
    std::map<QString, QString> options;
    forEachOptionAt(text, OptionValues::Cleaned, [&](QStringView key, const OptionValue& value, qsizetype at) {
        options.insert_or_assign(m_pool.get(key), shared(value.text));
        if (same(key, nameKey)) {
            nameEnd = plainQuotedEnd(text, at);
            nameAt = nameEnd < 0 ? -1 : at;
        }
    });
    IndexOptions read;
    read.type = IndexType::Btree;
    size_t namePlace = 0;
    for (const auto& [key, value] : options) {
        if (same(key, nameKey))
            read.name = value;
        else if (same(key, uniqueKey))
            read.unique = same(value, trueText);
        else if (same(key, usingKey))
            read.type = indexTypeFromRaw(value);
        namePlace += read.name ? 0 : 1;
    }
    // Remembered here alone: an index's options name it, and rarely repeat.
    if (!options.empty())
        read.options = StringMap(std::move(options));
    if (read.name) {
        // Index names are unique in a schema: such a list would only push out one that repeats.
        m_namedIndexOptions = std::move(read);
        if (nameAt >= 0)
            m_namedShape = NamedShape{text.first(nameAt + 1), text.sliced(nameEnd), namePlace, m_namedIndexOptions};
        else
            m_namedShape.reset();
        return m_namedIndexOptions;
    }
    return m_indexOptions.store(text, std::move(read));
}

// The text reads as the last one that named its index from plain quotes when it is the same
// around a name in plain quotes: nothing else in it depends on the name's characters.
const SchemaReader::IndexOptions* SchemaReader::namedLikeTheLast(QStringView text) {
    if (!m_namedShape)
        return nullptr;
    const NamedShape& shape = *m_namedShape;
    const qsizetype nameSize = text.size() - shape.before.size() - shape.after.size();
    if (nameSize < 0 || !begins(text, shape.before) || !same(text.last(shape.after.size()), shape.after) ||
        plainQuotedEnd(text, shape.before.size() - 1) != text.size() - shape.after.size())
        return nullptr;
    const QString name = shared(withoutQuotesAndColons(text.sliced(shape.before.size(), nameSize)));
    std::map<QString, QString> options = shape.read.options.toStdMap();
    std::next(options.begin(), qsizetype(shape.namePlace))->second = name;
    IndexOptions& read = m_namedIndexOptions;
    read.options = StringMap(std::move(options));
    read.name = name;
    read.unique = shape.read.unique;
    read.type = shape.read.type;
    return &read;
}

} // namespace velmora::schemascan
