#include "sites/rails/SchemaReader.h"

#include "sites/rails/Inflection.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::schemascan {

namespace {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'\n' && u <= u'\r') || u == u'\u0085' || u == u'\u2028' || u == u'\u2029';
}

constexpr size_t noPlace = size_t(-1);
constexpr QStringView columnOption = u"column";

// StringMap::contains over the few options of a key, with the comparison written out.
bool hasOption(const StringMap& options, QStringView key) {
    for (auto it = options.keyBegin(); it != options.keyEnd(); ++it)
        if (same(*it, key))
            return true;
    return false;
}

} // namespace

void SchemaReader::noteTable(const DatabaseTable& table, size_t place) {
    const auto nameAt = [this](uint32_t known) -> const QString& { return m_tables[known].name; };
    const auto next = uint32_t(m_tables.size());
    if (m_tableByName.insert(table.name, next, nameAt) == next)
        m_tables.push_back(KnownTable{table.name, place, std::nullopt});
    else
        m_idColumns.resize(m_idColumnsAt.back()); // keys go to the first table of the name alone
    m_idColumnsAt.push_back(uint32_t(m_idColumns.size()));
}

bool SchemaReader::hasColumn(const DatabaseTable& table, size_t place, const QString& name) const {
    if (place + 1 >= m_idColumnsAt.size() || !endsWithIdSuffix(name))
        return table.column(name) != nullptr;
    const uint32_t hash = NameIndex::hashOf(name);
    for (uint32_t i = m_idColumnsAt[place]; i < m_idColumnsAt[place + 1]; ++i)
        if (m_idColumns[i].hash == hash && same(table.columns[m_idColumns[i].index].name, name))
            return true;
    return false;
}

SchemaReader::KnownTable* SchemaReader::knownTable(QStringView name) {
    const uint32_t known =
        m_tableByName.find(name, [this](uint32_t at) -> const QString& { return m_tables[at].name; });
    return known == NameIndex::none ? nullptr : &m_tables[known];
}

// The column a key to the table takes without a column option, made once per table name.
QString SchemaReader::singularColumnOf(KnownTable* known, const QString& table) {
    if (known) {
        if (!known->singularColumn)
            known->singularColumn = inflection::singularize(table, idSuffix);
        return *known->singularColumn;
    }
    auto it = m_singularColumns.constFind(table);
    if (it == m_singularColumns.cend())
        it = m_singularColumns.insert(table, inflection::singularize(table, idSuffix));
    return *it;
}

std::optional<SchemaReader::ReadKey> SchemaReader::foreignKeyAt(QStringView text, qsizetype at,
                                                                std::vector<ForeignKey>& into) {
    // add_foreign_key "<from>", "<to>"[, <options to the end of the line>]
    const qsizetype fromAt = skipSpaces(text, at);
    const std::optional<QuotedName> from = fromAt == at ? std::nullopt : quotedNameAt(text, fromAt);
    const qsizetype comma = from ? skipSpaces(text, from->end) : text.size();
    if (comma == text.size() || text[comma] != u',')
        return std::nullopt;
    const std::optional<QuotedName> to = quotedNameAt(text, skipSpaces(text, comma + 1));
    if (!to)
        return std::nullopt;

    // Names of tables read before are shared with them.
    const KnownTable* fromTable = knownTable(from->name);
    KnownTable* toTable = knownTable(to->name);
    // The key is read: it is made in its place in the list.
    ForeignKey& key = into.emplace_back();
    key.fromTable = fromTable ? fromTable->name : m_pool.get(from->name);
    key.toTable = toTable ? toTable->name : m_pool.get(to->name);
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
    // One walk over the options (each key once) rather than a look-up per field.
    bool hasColumn = false;
    key.toColumn = u"id"_s;
    for (auto it = key.options.cbegin(); it != key.options.cend(); ++it) {
        const QString& option = it.key();
        if (same(option, columnOption)) {
            key.fromColumn = *it;
            hasColumn = true;
        } else if (same(option, u"primary_key")) {
            key.toColumn = *it;
        } else if (same(option, u"name")) {
            key.name = *it;
        } else if (same(option, u"on_delete")) {
            key.onDelete = *it;
        } else if (same(option, u"on_update")) {
            key.onUpdate = *it;
        }
    }
    if (!hasColumn)
        key.fromColumn = singularColumnOf(toTable, key.toTable);
    return ReadKey{end, fromTable ? fromTable->place : noPlace};
}

void SchemaReader::foreignKeys(QStringView text, QStringView part, std::vector<ForeignKey>& into) {
    static constexpr QStringView call = u"add_foreign_key";
    const qsizetype offset = part.data() - text.data();
    qsizetype at = find(part, call);
    // The dumper writes the keys after every table, and a schema has about as many keys as
    // tables: room for that many at the first key spares the list most of its moves as it grows.
    if (at >= 0 && into.empty() && into.capacity() < m_tables.size()) {
        into.reserve(m_tables.size());
        m_keyTables.reserve(m_tables.size());
    }
    while (at >= 0) {
        // The call is read in the whole text: its arguments may go on past the part.
        const std::optional<ReadKey> read = foreignKeyAt(text, offset + at + call.size(), into);
        if (!read) {
            at = find(part, call, at + 1);
            continue;
        }
        m_keyTables.push_back(read->place);
        const qsizetype next = read->end - offset;
        at = next < part.size() ? find(part, call, next) : -1;
    }
}

// Each key goes to the first table of its name, known already when the key came after it; a key
// on a table the text does not create is dropped.
void SchemaReader::attach(std::vector<ForeignKey> keys, std::vector<DatabaseTable>& tables) {
    // The places first, so that each table's list is made at its size once.
    if (m_keyTables.size() != keys.size())
        m_keyTables.assign(keys.size(), noPlace);
    std::vector<uint32_t> counts(tables.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        size_t& place = m_keyTables[i];
        if (place == noPlace) {
            const KnownTable* known = knownTable(keys[i].fromTable);
            if (!known)
                continue;
            place = known->place;
        }
        ++counts[place];
    }
    for (size_t place = 0; place < tables.size(); ++place)
        if (counts[place] > 0)
            tables[place].foreignKeys.reserve(counts[place]);
    for (size_t i = 0; i < keys.size(); ++i) {
        ForeignKey& key = keys[i];
        const size_t place = m_keyTables[i];
        if (place == noPlace)
            continue;
        DatabaseTable& table = tables[place];
        // Without column: the dumper's column is the singular of the referenced table + "_id",
        // which the key holds already; where the inflection differs from the one that named the
        // column, the table's own columns decide.
        if (!hasOption(key.options, columnOption) && !hasColumn(table, place, key.fromColumn)) {
            const QString chopped = key.toTable.chopped(key.toTable.isEmpty() ? 0 : 1) + idSuffix;
            if (hasColumn(table, place, chopped))
                key.fromColumn = chopped;
        }
        table.foreignKeys.push_back(std::move(key));
    }
}

} // namespace velmora::schemascan
