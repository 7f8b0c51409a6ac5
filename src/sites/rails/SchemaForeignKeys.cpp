#include "sites/rails/SchemaReader.h"

#include "sites/rails/Inflection.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace velmora::schemascan {

namespace {

bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'\n' && u <= u'\r') || u == u'\u0085' || u == u'\u2028' || u == u'\u2029';
}

constexpr QStringView columnOption = u"column";

} // namespace

void SchemaReader::noteTable(const DatabaseTable& table, size_t place) {
    const auto next = uint32_t(m_tables.size());
    // The name to insert is not kept yet: the index compares it only with names kept before.
    if (m_tableByName.insert(table.name, next, [this](uint32_t known) { return kept(m_tables[known].keptName); }) ==
        next)
        m_tables.push_back(KnownTable{table.name, place, keep(table.name), std::nullopt});
    else
        m_idColumns.resize(m_idColumnsAt.back()); // keys go to the first table of the name alone
    m_idColumnsAt.push_back(uint32_t(m_idColumns.size()));
}

void SchemaReader::expectTables(size_t count) {
    // The names kept so far, for as many tables as are expected.
    const size_t tables = std::max<size_t>(m_idColumnsAt.size() - 1, 1);
    m_keptNames.reserve(m_keptNames.size() * count / tables);
    m_idColumns.reserve(m_idColumns.size() * count / tables);
    m_tables.reserve(count);
    m_tableByName.reserve(count);
    m_idColumnsAt.reserve(count + 1);
}

SchemaReader::KeptName SchemaReader::keep(QStringView name) {
    const KeptName kept{uint32_t(m_keptNames.size()), uint32_t(name.size())};
    m_keptNames.insert(m_keptNames.end(), name.utf16(), name.utf16() + name.size());
    return kept;
}

bool SchemaReader::hasColumn(const DatabaseTable& table, size_t place, const QString& name) const {
    if (place + 1 >= m_idColumnsAt.size() || !endsWithIdSuffix(name))
        return table.column(name) != nullptr;
    const uint32_t hash = NameIndex::hashOf(name);
    for (uint32_t i = m_idColumnsAt[place]; i < m_idColumnsAt[place + 1]; ++i)
        if (m_idColumns[i].hash == hash && same(kept(m_idColumns[i].name), name))
            return true;
    return false;
}

SchemaReader::KnownTable* SchemaReader::knownTable(QStringView name) {
    // Keys come sorted by their table, and a key's other table is often one just named: the
    // tables found last are compared with first, their names still in the cache.
    for (const uint32_t recent : m_recentTables)
        if (recent != NameIndex::none && same(kept(m_tables[recent].keptName), name))
            return &m_tables[recent];
    const uint32_t known = m_tableByName.find(name, [this](uint32_t at) { return kept(m_tables[at].keptName); });
    if (known == NameIndex::none)
        return nullptr;
    std::copy_backward(m_recentTables.begin(), m_recentTables.end() - 1, m_recentTables.end());
    m_recentTables[0] = known;
    return &m_tables[known];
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

std::optional<qsizetype> SchemaReader::foreignKeyAt(QStringView text, qsizetype at, qsizetype lineFrom) {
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
    const KnownTable* toTable = knownTable(to->name);
    ReadKey& key = m_keys.emplace_back();
    key.from = fromTable ? uint32_t(fromTable - m_tables.data()) : NameIndex::none;
    key.to = toTable ? uint32_t(toTable - m_tables.data()) : NameIndex::none;
    const auto nameOf = [this](QStringView name) {
        m_keyNames.push_back(m_pool.get(name));
        return uint32_t(m_keyNames.size() - 1);
    };
    key.fromName = fromTable ? NameIndex::none : nameOf(from->name);
    key.toName = toTable ? NameIndex::none : nameOf(to->name);
    qsizetype end = to->end;
    if (const qsizetype next = skipSpaces(text, end); next < text.size() && text[next] == u',') {
        const qsizetype optionsAt = skipSpaces(text, next + 1);
        qsizetype lineEnd = std::max(optionsAt, lineFrom);
        while (lineEnd < text.size() && !isLineBreak(text[lineEnd]))
            ++lineEnd;
        if (lineEnd > optionsAt) {
            key.options = options(text.sliced(optionsAt, lineEnd - optionsAt));
            end = lineEnd;
        }
    }
    return end;
}

void SchemaReader::foreignKeys(QStringView text, QStringView part, bool partIsLine) {
    static constexpr QStringView call = u"add_foreign_key";
    const qsizetype offset = part.data() - text.data();
    qsizetype at = find(part, call);
    // The dumper writes the keys after every table, and a schema has about as many keys as
    // tables, or a few more: room for that many at the first key spares the list its moves as it
    // grows.
    if (at >= 0 && m_keys.empty() && m_keys.capacity() < m_tables.size())
        m_keys.reserve(m_tables.size() + m_tables.size() / 2);
    // A line holds no line break: the end of the line is looked for from the end of the part on.
    const qsizetype lineFrom = partIsLine ? offset + part.size() : 0;
    while (at >= 0) {
        // The call is read in the whole text: its arguments may go on past the part.
        const std::optional<qsizetype> end = foreignKeyAt(text, offset + at + call.size(), lineFrom);
        if (!end) {
            at = find(part, call, at + 1);
            continue;
        }
        const qsizetype next = *end - offset;
        at = next < part.size() ? find(part, call, next) : -1;
    }
}

bool SchemaReader::makeKey(ReadKey& read, ForeignKey& key) {
    KnownTable* const toTable = read.to == NameIndex::none ? nullptr : &m_tables[read.to];
    key.fromTable = read.from == NameIndex::none ? m_keyNames[read.fromName] : m_tables[read.from].name;
    key.toTable = toTable ? toTable->name : m_keyNames[read.toName];
    key.options = std::move(read.options);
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
    return hasColumn;
}

std::vector<ForeignKey> SchemaReader::takeForeignKeys() {
    std::vector<ForeignKey> keys(m_keys.size());
    for (size_t i = 0; i < m_keys.size(); ++i)
        makeKey(m_keys[i], keys[i]);
    m_keys.clear();
    m_keyNames.clear();
    return keys;
}

// A key's record shares the names of its tables, whose counts of users are far out of the cache
// by the time the keys are attached, at the end of the text: they are asked for some keys ahead,
// so that they come in side by side rather than one after the other.
void SchemaReader::prefetchNames(const ReadKey& read) {
    for (const uint32_t known : {read.from, read.to})
        if (known != NameIndex::none)
            __builtin_prefetch(m_tables[known].name.data_ptr().d_ptr(), 1);
}

// Each key goes to the first table of its name, known already when the key came after it; a key
// on a table the text does not create is dropped.
void SchemaReader::attach(std::vector<DatabaseTable>& tables) {
    // The places first, so that each table's list is made at its size once, and its keys in it.
    std::vector<uint32_t> places(m_keys.size(), NameIndex::none);
    std::vector<uint32_t> counts(tables.size());
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const ReadKey& read = m_keys[i];
        const KnownTable* known =
            read.from != NameIndex::none ? &m_tables[read.from] : knownTable(m_keyNames[read.fromName]);
        if (!known)
            continue;
        places[i] = uint32_t(known->place);
        ++counts[known->place];
    }
    for (size_t place = 0; place < tables.size(); ++place)
        if (counts[place] > 0)
            tables[place].foreignKeys.reserve(counts[place]);
    for (size_t i = 0; i < m_keys.size(); ++i) {
        if (i + prefetchDistance < m_keys.size())
            prefetchNames(m_keys[i + prefetchDistance]);
        const uint32_t place = places[i];
        if (place == NameIndex::none)
            continue;
        DatabaseTable& table = tables[place];
        ForeignKey& key = table.foreignKeys.emplace_back();
        // Without column: the dumper's column is the singular of the referenced table + "_id",
        // which the key holds already; where the inflection differs from the one that named the
        // column, the table's own columns decide.
        if (!makeKey(m_keys[i], key) && !hasColumn(table, place, key.fromColumn)) {
            const QString chopped = key.toTable.chopped(key.toTable.isEmpty() ? 0 : 1) + idSuffix;
            if (hasColumn(table, place, chopped))
                key.fromColumn = chopped;
        }
    }
    m_keys.clear();
    m_keyNames.clear();
}

} // namespace velmora::schemascan
