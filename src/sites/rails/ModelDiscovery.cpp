#include "sites/rails/ModelDiscovery.h"

#include "sites/rails/Inflection.h"
#include "sites/rails/ModelDiscoveryFacts.h"
#include "sites/rails/ModelSuggestions.h"
#include "sites/rails/SchemaScanning.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <unordered_map>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

bool endsWith(const QString& text, QStringView suffix) {
    return text.size() >= suffix.size() &&
           std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size());
}

template <size_t N> bool endsWith(const QString& text, const char16_t (&suffix)[N]) {
    return endsWith(text, schemascan::literal(suffix));
}

// Whether a comes before b by UTF-16 code units, a prefix first, as QString's < orders them: four
// units compared at a time, the first that differs found from the bits that do.
bool codeUnitsBefore(QStringView a, QStringView b) {
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    qsizetype i = 0;
    for (; i + 4 <= common; i += 4) {
        uint64_t p;
        uint64_t q;
        std::memcpy(&p, x + i, sizeof p);
        std::memcpy(&q, y + i, sizeof q);
        if (p != q) {
            const qsizetype at = i + qCountTrailingZeroBits(qToLittleEndian(p) ^ qToLittleEndian(q)) / 16;
            return x[at] < y[at];
        }
    }
    for (; i < common; ++i)
        if (x[i] != y[i])
            return x[i] < y[i];
    return a.size() < b.size();
}

// An attribute made from a column, made in its place in a list: the conversion's result is the
// element itself, neither a copy nor moved.
struct AttributeOf {
    const TableColumn& column;
    modelnames::NameFacts& name;
    modelnames::ColumnFactsCache& facts;

    operator ModelAttribute() const {
        const bool constrained = !column.constraints.isEmpty(); // most columns have no constraint
        // The fields in the order they are declared in.
        return ModelAttribute{nextRecordId(),
                              column.name,
                              facts.typeOf(column.dataType),
                              column.nullable,
                              column.defaultValue,
                              column.constraints,
                              (constrained && column.constraints.contains(u"PRIMARY KEY"_s)) || name.isId(),
                              constrained && column.constraints.contains(u"UNIQUE"_s),
                              name.isForeignKey(),
                              name.referencedTable(facts.texts())};
    }
};

// Names the schema repeats are mostly one shared text, found equal without looking at it.
bool sameText(const QString& a, const QString& b) {
    return modelnames::sameStorage(a, b) || a == b;
}

} // namespace

QString ModelDiscovery::classNameOf(const QString& tableName) {
    return inflection::camelize(inflection::singularize(tableName));
}

// Where the tables of the schema refer to each other, looked up once so that inferring the
// associations of every model stays linear in the size of the schema. A table is found by its
// place in the schema's list wherever it can be, rather than by its name.
struct ModelDiscovery::ReferenceMap {
    struct Reference {
        const DatabaseTable* from;
        uint32_t fromPlace;
        uint32_t key; // the index of the key among all keys, in file order
    };
    // By place: the first table of the same name as the table there.
    std::vector<const DatabaseTable*> firstOfName;
    // Where the names of the tables and of their join tables are made.
    mutable modelnames::TextArena texts;

    // The first table of the name, or null.
    const DatabaseTable* tableNamed(QStringView name) const {
        const uint32_t place =
            tableByName.find(name, [this](uint32_t at) -> const QString& { return tables[at].name; });
        return place == schemascan::NameIndex::none ? nullptr : &tables[place];
    }
    // By the place of the first table of each name, in file order: the references to that name,
    // and the tables with exactly two foreign keys of which one refers to it.
    std::span<const Reference> referencesTo(size_t place) const {
        return std::span(references)
            .subspan(referenceStarts[place], referenceStarts[place + 1] - referenceStarts[place]);
    }
    std::span<const DatabaseTable* const> joinTablesTo(size_t place) const {
        return std::span(joinTables).subspan(joinStarts[place], joinStarts[place + 1] - joinStarts[place]);
    }

    // What a table or table-like name is called in the code, each computed once per name: the
    // inflections cost more than a look-up.
    struct Names {
        QString className;                      // BlogPost
        QString classNameAgain;                 // Blogpost: camelized once more, a model's own
        QString member;                         // blogPost: the singular, as one object is named
        QString collection;                     // blogPosts: the name as it is, as a list is named
        mutable std::optional<QString> through; // blogPost: the class name camelized in lower case
    };
    Names namesFor(const QString& name) const {
        inflection::CamelizedSingular singular = inflection::camelizeSingular(name, texts);
        return Names{std::move(singular.upper), std::move(singular.again), std::move(singular.lower),
                     std::move(singular.lowerWord), std::nullopt};
    }
    // The names of a table of the schema are kept by its place; those of other names by name.
    const Names& namesOf(const QString& name) const {
        if (const DatabaseTable* table = tableNamed(name))
            return namesOf(*table);
        const auto [found, added] = names.try_emplace(name); // the name hashed once
        if (added) {
            try {
                found->second = namesFor(name);
            } catch (...) {
                names.erase(found);
                throw;
            }
        }
        return found->second;
    }
    // A table of the schema, found by its place rather than by its name.
    const Names& namesOf(const DatabaseTable& table) const {
        std::optional<Names>& known = tableNames[placeOf(table)];
        if (!known)
            known = namesFor(table.name);
        return *known;
    }
    // The names of the table a key refers to: by its place when the schema has that table.
    const Names& targetNamesOf(const DatabaseTable& table, size_t keyIndex) const {
        const DatabaseTable* target = keyTargets[keyStarts[placeOf(table)] + keyIndex];
        return target ? namesOf(*target) : namesOf(table.foreignKeys[keyIndex].toTable);
    }
    // The name of the column of a key, by the key's index among all keys or in its table: a copy
    // made with the table's names, which the associations of the key copy in turn.
    const QString& keyColumnName(size_t key) const { return keyColumnNames[key]; }
    const QString& keyColumnName(const DatabaseTable& table, size_t keyIndex) const {
        return keyColumnNames[keyStarts[placeOf(table)] + keyIndex];
    }
    // The column of a table's key, or null: the first of its name. Looked for once, when first
    // asked for.
    const TableColumn* keyColumnOf(const DatabaseTable& table, size_t keyIndex) const {
        const TableColumn*& column = keyColumns[keyStarts[placeOf(table)] + keyIndex];
        if (column == unknownColumn())
            column = table.column(table.foreignKeys[keyIndex].fromColumn);
        return column;
    }
    // The reference reads as one-to-one: its column is unique, or its table's name reads so.
    // Found once, when first asked for.
    bool isOneToOne(const Reference& ref) const {
        Answer& known = keyOneToOne[ref.key];
        if (known == Answer::Unknown)
            known = readsAsOneToOne(*ref.from, ref.key - keyStarts[ref.fromPlace]) ? Answer::Yes : Answer::No;
        return known == Answer::Yes;
    }
    // The first of the name is the table, found by places.
    bool sameName(const Reference& ref, const DatabaseTable& table) const {
        return firstOfName[ref.fromPlace] == &table;
    }
    // The side of a join table that is not the table: the key's index, or none when neither key
    // refers to the table's name (the first key's target is found before the second's).
    std::optional<size_t> otherSideOf(const DatabaseTable& join, const DatabaseTable& table) const {
        const size_t first = keyStarts[placeOf(join)];
        if (keyTargets[first] == &table)
            return 1;
        if (keyTargets[first + 1] == &table)
            return 0;
        return std::nullopt;
    }
    // A join table's name is <one>_<other> with one of the two parts the table's name.
    bool joinNamedAfter(const DatabaseTable& join, const DatabaseTable& table) const {
        const std::array<const DatabaseTable*, 2>& named = joinNameTables(join);
        return named[0] == &table || named[1] == &table;
    }
    // What other tables ask of this one, found while it is read for its own model: its keys'
    // columns, how its references read, and the tables its name names as a join table.
    void readFactsOf(const DatabaseTable& table) const {
        const size_t place = placeOf(table);
        for (size_t k = 0; k < table.foreignKeys.size(); ++k) {
            keyColumnOf(table, k);
            if (keyTargets[keyStarts[place] + k])
                isOneToOne(Reference{&table, uint32_t(place), uint32_t(keyStarts[place] + k)});
        }
        if (table.foreignKeys.size() == 2)
            joinNameTables(table);
    }
    size_t placeOf(const DatabaseTable& table) const { return size_t(&table - tables.data()); }

    // Each list by place is a run of one array: counted first, then filled in file order.
    explicit ReferenceMap(const SchemaFile& schema)
        : tables(schema.tables)
        , tableNames(schema.tables.size())
        , joinNamed(schema.tables.size()) {
        const size_t count = tables.size();
        tableByName.reserve(count);
        firstOfName.reserve(count);
        keyStarts.reserve(count);
        size_t keyCount = 0;
        const auto nameAt = [this](uint32_t at) -> const QString& { return tables[at].name; };
        for (size_t place = 0; place < count; ++place) {
            const DatabaseTable& table = tables[place];
            firstOfName.push_back(&tables[tableByName.insert(table.name, uint32_t(place), nameAt)]);
            keyStarts.push_back(keyCount);
            keyCount += table.foreignKeys.size();
        }
        keyTargets.reserve(keyCount);
        keyColumnNames.reserve(keyCount);
        keyColumns.assign(keyCount, unknownColumn());
        keyOneToOne.assign(keyCount, Answer::Unknown);
        referenceStarts.assign(count + 1, 0);
        joinStarts.assign(count + 1, 0);
        // The places a table with two keys joins, its keys' targets ending at keyEnd: none where a
        // key refers to no table of the schema, and the second not when both refer to one name.
        constexpr size_t nowhere = size_t(-1);
        const auto joinedPlaces = [this](const DatabaseTable& table, size_t keyEnd) {
            const DatabaseTable* first = keyTargets[keyEnd - 2];
            const DatabaseTable* second = keyTargets[keyEnd - 1];
            return std::array<size_t, 2>{
                first ? placeOf(*first) : nowhere,
                second && table.foreignKeys[1].toTable != table.foreignKeys[0].toTable ? placeOf(*second)
                                                                                       : nowhere};
        };
        for (const DatabaseTable& table : tables) {
            for (const ForeignKey& key : table.foreignKeys) {
                const DatabaseTable* target = tableNamed(key.toTable);
                keyTargets.push_back(target);
                keyColumnNames.push_back(texts.make(key.fromColumn));
                if (target)
                    ++referenceStarts[placeOf(*target) + 1];
            }
            if (table.foreignKeys.size() == 2)
                for (size_t place : joinedPlaces(table, keyTargets.size()))
                    if (place != nowhere)
                        ++joinStarts[place + 1];
        }
        for (size_t place = 0; place < count; ++place) {
            referenceStarts[place + 1] += referenceStarts[place];
            joinStarts[place + 1] += joinStarts[place];
        }
        references.resize(referenceStarts[count]);
        joinTables.resize(joinStarts[count]);
        std::vector<size_t> nextReference(referenceStarts.begin(), referenceStarts.end() - 1);
        std::vector<size_t> nextJoin(joinStarts.begin(), joinStarts.end() - 1);
        size_t keyIndex = 0;
        for (const DatabaseTable& table : tables) {
            for (const size_t end = keyIndex + table.foreignKeys.size(); keyIndex < end; ++keyIndex)
                if (const DatabaseTable* target = keyTargets[keyIndex])
                    references[nextReference[placeOf(*target)]++] =
                        Reference{&table, uint32_t(placeOf(table)), uint32_t(keyIndex)};
            if (table.foreignKeys.size() == 2)
                for (size_t place : joinedPlaces(table, keyIndex))
                    if (place != nowhere)
                        joinTables[nextJoin[place]++] = &table;
        }
    }

private:
    enum class Answer : uint8_t { Unknown, No, Yes };

    // The tables a join table's name names, <one>_<other> with exactly one underscore: each the
    // first table of its name, or none. Found once, when first asked for.
    const std::array<const DatabaseTable*, 2>& joinNameTables(const DatabaseTable& join) const {
        std::optional<std::array<const DatabaseTable*, 2>>& named = joinNamed[placeOf(join)];
        if (!named) {
            const QStringView name = join.name;
            const qsizetype underscore = schemascan::find(name, u"_");
            if (underscore < 0 || schemascan::find(name, u"_", underscore + 1) >= 0)
                named = std::array<const DatabaseTable*, 2>{};
            else
                named =
                    std::array{tableNamed(name.first(underscore)), tableNamed(name.sliced(underscore + 1))};
        }
        return *named;
    }

    // A key's column is unique, by a unique index or its own constraint, or its table's name reads
    // as one-to-one.
    bool readsAsOneToOne(const DatabaseTable& table, size_t keyIndex) const {
        const QString& columnName = table.foreignKeys[keyIndex].fromColumn;
        for (const TableIndex& index : table.indexes)
            if (index.unique && std::any_of(index.columns.cbegin(), index.columns.cend(),
                                            [&](const QString& name) { return sameText(name, columnName); }))
                return true;
        const TableColumn* column = keyColumnOf(table, keyIndex);
        return (column && !column->constraints.isEmpty() && column->constraints.contains(u"UNIQUE"_s)) ||
               readsAsOneToOne(table.name);
    }
    // Stands for a key column not looked for yet.
    static const TableColumn* unknownColumn() {
        static const TableColumn unknown;
        return &unknown;
    }
    // The name holds "profile", "setting" or "detail": one pass, each word compared where its
    // first letter is.
    static bool readsAsOneToOne(QStringView name) {
        const qsizetype n = name.size();
        for (qsizetype at = 0; at + 6 <= n; ++at) {
            const char16_t c = name[at].unicode();
            if ((c == u'p' && at + 7 <= n && schemascan::same(name.sliced(at, 7), u"profile")) ||
                (c == u's' && at + 7 <= n && schemascan::same(name.sliced(at, 7), u"setting")) ||
                (c == u'd' && schemascan::same(name.sliced(at, 6), u"detail")))
                return true;
        }
        return false;
    }

    const std::vector<DatabaseTable>& tables;
    schemascan::NameIndex tableByName; // the place of the first table of each name
    std::vector<Reference> references;
    std::vector<size_t> referenceStarts; // by place, and one past the last
    std::vector<const DatabaseTable*> joinTables;
    std::vector<size_t> joinStarts;
    mutable std::vector<std::optional<Names>> tableNames;
    std::vector<size_t> keyStarts;                      // by place: the index of its first key in keyTargets
    std::vector<const DatabaseTable*> keyTargets;       // per key in file order: the first table of its name
    std::vector<QString> keyColumnNames;                // per key in file order
    mutable std::vector<const TableColumn*> keyColumns; // per key in file order: its column in its table
    mutable std::vector<Answer> keyOneToOne;            // per key in file order: how its reference reads
    mutable std::vector<std::optional<std::array<const DatabaseTable*, 2>>> joinNamed; // by place
    struct Hash {
        size_t operator()(const QString& text) const { return qHash(text); }
    };
    mutable std::unordered_map<QString, Names, Hash> names; // references to its entries stay valid
};

const SchemaFile* ModelDiscovery::mainSchemaFile(const std::vector<SchemaFile>& files) {
    if (files.empty())
        return nullptr;
    for (const SchemaFile& file : files)
        if (file.name == u"schema.rb" && file.relativePath == u"db/schema.rb")
            return &file;
    return &files.front();
}

std::vector<ActiveRecordModel> ModelDiscovery::discoverModels(const std::vector<SchemaFile>& files) {
    const SchemaFile* schema = mainSchemaFile(files);
    if (!schema)
        return {};

    const ReferenceMap references(*schema);
    modelnames::ColumnFactsCache facts;
    SuggestionTexts texts;
    std::vector<ActiveRecordModel> models;
    models.reserve(schema->tables.size());
    // First each model is made from its table while the table is at hand: its class name, the
    // model name camelized once more (BlogPost -> Blogpost); its attributes, and the scopes and
    // validations they suggest; and the associations of its table's own columns and keys. The
    // table's are those of the first table of its name, found by the place of the table the model
    // is made from. What other tables' associations ask of this one is read then too.
    std::vector<std::pair<size_t, Association>> polymorphic; // by place, in file order: few
    for (size_t place = 0; place < schema->tables.size(); ++place) {
        const DatabaseTable& table = schema->tables[place];
        const DatabaseTable& first = *references.firstOfName[place];
        ActiveRecordModel& model = models.emplace_back();
        const ReferenceMap::Names& names = references.namesOf(table);
        model.name = names.className;
        model.tableName = table.name;
        model.className = names.classNameAgain;
        SuggestionSources sources;
        model.attributes = buildAttributes(table.columns, facts, &sources);
        model.scopes = suggestScopes(sources, texts);
        model.validations = suggestValidations(sources, texts);
        model.associations.reserve(usualAssociationCount(first, references));
        addBelongsTo(first, references, model.associations);
        std::vector<Association> own;
        addPolymorphic(first, own);
        for (Association& association : own)
            polymorphic.emplace_back(place, std::move(association));
        references.readFactsOf(table);
    }
    // Then the associations that come from the tables referring to each, in their order.
    auto nextPolymorphic = polymorphic.begin();
    for (size_t place = 0; place < models.size(); ++place) {
        const DatabaseTable& first = *references.firstOfName[place];
        std::vector<Association>& associations = models[place].associations;
        addReferring(first, references, associations);
        for (; nextPolymorphic != polymorphic.end() && nextPolymorphic->first == place; ++nextPolymorphic)
            associations.push_back(std::move(nextPolymorphic->second));
        addJoined(first, references, associations);
    }
    return sortedByName(std::move(models));
}

// A sort of the names' places rather than of the models, so that each model moves only once; by
// UTF-16 code units as QString compares, ties in file order. The names are read from a list of
// their own, close together, and compared in place.
std::vector<ActiveRecordModel> ModelDiscovery::sortedByName(std::vector<ActiveRecordModel> models) {
    constexpr size_t maximumMergedRuns = 32;
    struct Name {
        QStringView text;
        uint32_t place;
    };
    std::vector<Name> names;
    names.reserve(models.size());
    for (uint32_t i = 0; i < models.size(); ++i)
        names.push_back({models[i].name, i});
    const auto before = [](const Name& a, const Name& b) { return codeUnitsBefore(a.text, b.text); };
    // Schemas list their tables by name, and their class names mostly keep that order: the runs in
    // order are found and merged, unless there are many.
    std::vector<size_t> runStarts{0};
    for (size_t i = 1; i < names.size() && runStarts.size() <= maximumMergedRuns; ++i)
        if (before(names[i], names[i - 1]))
            runStarts.push_back(i);
    if (runStarts.size() > maximumMergedRuns) {
        std::stable_sort(names.begin(), names.end(), before);
    } else {
        runStarts.push_back(names.size());
        while (runStarts.size() > 2) {
            std::vector<size_t> merged;
            for (size_t r = 0; r + 2 < runStarts.size(); r += 2) {
                std::inplace_merge(names.begin() + runStarts[r], names.begin() + runStarts[r + 1],
                                   names.begin() + runStarts[r + 2], before);
                merged.push_back(runStarts[r]);
            }
            if (runStarts.size() % 2 == 0) // a run left over, merged in the next round
                merged.push_back(runStarts[runStarts.size() - 2]);
            merged.push_back(names.size());
            runStarts = std::move(merged);
        }
    }
    std::vector<ActiveRecordModel> sorted;
    sorted.reserve(models.size());
    for (const Name& name : names)
        sorted.push_back(std::move(models[name.place]));
    return sorted;
}

std::vector<ModelAttribute> ModelDiscovery::buildAttributes(const std::vector<TableColumn>& columns) {
    modelnames::ColumnFactsCache facts;
    return buildAttributes(columns, facts, nullptr);
}

std::vector<ModelAttribute> ModelDiscovery::buildAttributes(const std::vector<TableColumn>& columns,
                                                            modelnames::ColumnFactsCache& facts,
                                                            SuggestionSources* sources) {
    std::vector<ModelAttribute> attributes;
    attributes.reserve(columns.size()); // the attributes stay in their places for the sources
    for (const TableColumn& column : columns) {
        modelnames::NameFacts& name = facts.of(column.name);
        const ModelAttribute& attribute = attributes.emplace_back(AttributeOf{column, name, facts});
        if (sources)
            sources->add(attribute, name);
    }
    return attributes;
}

std::vector<ActiveRecordModel>
ModelDiscovery::discoverAssociations(const std::vector<ActiveRecordModel>& models, const SchemaFile& schema) {
    const ReferenceMap references(schema);
    std::vector<ActiveRecordModel> result = models;
    for (ActiveRecordModel& model : result)
        model.className = inflection::camelize(model.name);
    attachAssociations(result, references);
    return result;
}

// Each model gets a new identity, and its table's associations when the schema has its table.
void ModelDiscovery::attachAssociations(std::vector<ActiveRecordModel>& models,
                                        const ReferenceMap& references) {
    for (ActiveRecordModel& model : models) {
        model.id = nextRecordId();
        if (const DatabaseTable* table = references.tableNamed(model.tableName))
            model.associations = associationsOf(*table, references);
    }
}

std::vector<Association> ModelDiscovery::associationsOf(const DatabaseTable& table,
                                                        const ReferenceMap& references) {
    std::vector<Association> associations;
    associations.reserve(usualAssociationCount(table, references));
    addBelongsTo(table, references, associations);
    addReferring(table, references, associations);
    addPolymorphic(table, associations);
    addJoined(table, references, associations);
    return associations;
}

namespace {

// Made from the one alternative of its kind given.
template <typename Kind>
Association& addAssociation(std::vector<Association>& associations, const QString& name, Kind&& kind,
                            bool optional = true) {
    // Made in its place in the list: the conversion's result is the element itself.
    struct Made {
        const QString& name;
        Kind&& kind;
        bool optional;
        operator Association() const {
            return Association{nextRecordId(), name,  AssociationType{std::forward<Kind>(kind)},
                               optional,       false, std::nullopt,
                               std::nullopt};
        }
    };
    return associations.emplace_back(Made{name, std::forward<Kind>(kind), optional});
}

} // namespace

// The table is the first of its name: what refers to that name is listed under its place. The
// usual count: a belongs-to per key, a has-many per reference, a has-many-through per join.
size_t ModelDiscovery::usualAssociationCount(const DatabaseTable& table, const ReferenceMap& references) {
    const size_t place = references.placeOf(table);
    return table.foreignKeys.size() + references.referencesTo(place).size() +
           references.joinTablesTo(place).size();
}

// Belongs-to, from the table's own foreign keys; whether the referenced table exists is not looked
// at.
void ModelDiscovery::addBelongsTo(const DatabaseTable& table, const ReferenceMap& references,
                                  std::vector<Association>& associations) {
    for (size_t k = 0; k < table.foreignKeys.size(); ++k) {
        const TableColumn* column = references.keyColumnOf(table, k);
        const ReferenceMap::Names& target = references.targetNamesOf(table, k);
        addAssociation(associations, target.member,
                       AssociationType::BelongsTo{target.className, references.keyColumnName(table, k)},
                       column ? column->nullable : true);
    }
}

void ModelDiscovery::addReferring(const DatabaseTable& table, const ReferenceMap& references,
                                  std::vector<Association>& associations) {
    const std::span<const ReferenceMap::Reference> incoming =
        references.referencesTo(references.placeOf(table));
    // Has-many, from the other tables' references to this one; a self-reference gives none.
    for (const ReferenceMap::Reference& ref : incoming) {
        if (references.sameName(ref, table))
            continue;
        const ReferenceMap::Names& from = references.namesOf(*ref.from);
        addAssociation(
            associations, from.collection,
            AssociationType::HasMany{from.className, references.keyColumnName(ref.key), std::nullopt});
    }
    // Has-one, for references that are unique or whose table name reads as one-to-one. They come on
    // top of the has-many of the same reference.
    for (const ReferenceMap::Reference& ref : incoming) {
        if (references.sameName(ref, table) || !references.isOneToOne(ref))
            continue;
        const ReferenceMap::Names& names = references.namesOf(*ref.from);
        addAssociation(associations, names.member,
                       AssociationType::HasOne{names.className, references.keyColumnName(ref.key)});
    }
}

// Polymorphic, from a <base>_type column beside a <base>_id column.
void ModelDiscovery::addPolymorphic(const DatabaseTable& table, std::vector<Association>& associations) {
    using inflection::camelizeLower;
    for (const TableColumn& column : table.columns) {
        if (!endsWith(column.name, u"_type"))
            continue;
        const QString base = column.name.chopped(5);
        if (!table.column(base + u"_id"))
            continue;
        addAssociation(associations, camelizeLower(base),
                       AssociationType::Polymorphic{camelizeLower(base), column.name, base + u"_id"},
                       column.nullable)
            .polymorphic = true;
    }
}

// Join tables: exactly two foreign keys, one of them to this table. The table itself counts.
void ModelDiscovery::addJoined(const DatabaseTable& table, const ReferenceMap& references,
                               std::vector<Association>& associations) {
    const std::span<const DatabaseTable* const> joins = references.joinTablesTo(references.placeOf(table));
    for (const DatabaseTable* join : joins) {
        if (std::optional<size_t> other = references.otherSideOf(*join, table)) {
            const ReferenceMap::Names& names = references.targetNamesOf(*join, *other);
            const ReferenceMap::Names& joinNames = references.namesOf(*join);
            if (!joinNames.through)
                joinNames.through = inflection::camelizeLower(joinNames.className, references.texts);
            addAssociation(
                associations, names.collection,
                AssociationType::HasManyThrough{names.className, *joinNames.through, names.member});
        }
    }
    // Has-and-belongs-to-many: join tables named <one>_<other>, one of the two parts this table.
    for (const DatabaseTable* join : joins) {
        if (!references.joinNamedAfter(*join, table))
            continue;
        if (std::optional<size_t> other = references.otherSideOf(*join, table)) {
            const ReferenceMap::Names& names = references.targetNamesOf(*join, *other);
            addAssociation(associations, names.collection,
                           AssociationType::HasAndBelongsToMany{names.className, join->name});
        }
    }
}

} // namespace velmora
