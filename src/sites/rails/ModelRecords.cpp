/*
 * Turns the enumerations of the model records into raw text and back, classifies database column
 * types, and gives the records their small queries and hash functions. An AttributeDataType can
 * come from two kinds of text: a raw name, whose lookup may give nothing, or a column type, which
 * is searched for fragments and always gets an answer. The column-type path runs through a table
 * kept per thread, the one state here that changes between calls. Hashes build upward, from
 * enumerations and association types to the records holding them and then to the whole model.
 */
#include "sites/rails/ModelRecords.h"

#include "platform/EnumNames.h"
#include "sites/rails/Inflection.h"
#include "sites/rails/RecordHash.h"

#include <QHash>

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// Raw values of the text-valued enumerations, in case order.
constexpr EnumNames<AttributeDataType, 17> attributeDataTypeNames(
    {u"string", u"text", u"integer", u"bigint", u"float", u"decimal", u"boolean", u"date", u"datetime",
     u"timestamp", u"time", u"binary", u"json", u"jsonb", u"uuid", u"inet", u"array"});
// The short and the _all forms are separate values, so "delete" and "delete_all" must each keep
// their own place in the list.
constexpr EnumNames<DependentAction, 6> dependentActionNames({u"destroy", u"delete", u"nullify", u"restrict",
                                                              u"delete_all", u"destroy_all"});
constexpr EnumNames<ValidationType, 9> validationTypeNames({u"presence", u"uniqueness", u"length", u"format",
                                                            u"inclusion", u"exclusion", u"numericality",
                                                            u"confirmation", u"acceptance"});

} // namespace

QString rawValue(AttributeDataType type) {
    return attributeDataTypeNames.raw(type);
}

// Takes the enumeration's own names, not column types: "bigint" is both, while "varchar" is known
// only to the column-type rules.
std::optional<AttributeDataType> attributeDataTypeFromRaw(const QString& raw) {
    return attributeDataTypeNames.parse(raw);
}

namespace {

// Searches for fragments rather than whole names, so lengths and qualifiers do no harm: "character
// varying(255)" is decided by "character" and "smallint" by "int".
AttributeDataType dataTypeOfColumnType(const QString& columnType) {
    struct Rule {
        const char16_t* fragment;
        AttributeDataType type;
    };
    // Order matters: the first fragment found decides, so "bigint" must come before "int" and
    // "timestamp" before "time".
    static constexpr Rule rules[] = {
        {u"varchar", AttributeDataType::String},    {u"character", AttributeDataType::String},
        {u"text", AttributeDataType::Text},         {u"bigint", AttributeDataType::Bigint},
        {u"int8", AttributeDataType::Bigint},       {u"integer", AttributeDataType::Integer},
        {u"int", AttributeDataType::Integer},       {u"decimal", AttributeDataType::Decimal},
        {u"numeric", AttributeDataType::Decimal},   {u"float", AttributeDataType::Float},
        {u"real", AttributeDataType::Float},        {u"boolean", AttributeDataType::Boolean},
        {u"bool", AttributeDataType::Boolean},      {u"timestamp", AttributeDataType::Timestamp},
        {u"datetime", AttributeDataType::Datetime}, {u"date", AttributeDataType::Date},
        {u"time", AttributeDataType::Time},         {u"json", AttributeDataType::Json},
        {u"uuid", AttributeDataType::Uuid},         {u"inet", AttributeDataType::Inet},
        {u"bytea", AttributeDataType::Binary},      {u"blob", AttributeDataType::Binary},
    };
    // The fragments are lower case and the search is case-sensitive, so "VARCHAR(80)" matches only
    // through this copy.
    const QString lower = columnType.toLower();
    for (const Rule& rule : rules) {
        if (!lower.contains(QStringView(rule.fragment)))
            continue;
        // "json" is also found inside "jsonb", so one rule catches both and this test tells them
        // apart.
        if (rule.type == AttributeDataType::Json && lower.contains(u"jsonb"))
            return AttributeDataType::Jsonb;
        return rule.type;
    }
    // Reached when no fragment occurs, as with an empty type or the plain word "string".
    return AttributeDataType::String;
}

} // namespace

// A schema names few column types many times over: each is looked up once per thread, in a small
// table placed by the type's length and letters (cheaper than a hash of the whole text). A type
// that finds its place taken by another is looked up again, so unusual types cannot make it grow.
AttributeDataType attributeDataTypeFromColumnType(const QString& columnType) {
    // An unused slot has an empty columnType, just like a slot filled for an empty type; the
    // filled flag tells the two apart.
    struct Known {
        QString columnType;
        AttributeDataType type = AttributeDataType::String;
        bool filled = false;
    };
    // Each thread has its own table, so reads and replacements need no lock. The size must agree
    // with the modulus below.
    thread_local std::array<Known, 64> known;
    const qsizetype n = columnType.size();
    // Empty text goes to place 0 because it has no letters to index. For "text" the sum is 4*5 +
    // 116*3 + 116 + 120 = 604, which leaves place 28; "date" gives 537 and place 25.
    const size_t place = n == 0 ? 0
                                : (size_t(n) * 5 + columnType[0].unicode() * 3 + columnType[n - 1].unicode() +
                                   columnType[n / 2].unicode()) %
                                      64;
    // The slot holds a QString and not a view: sharing the text keeps its storage alive, so an
    // equal address and length still mean the same characters later.
    Known& slot = known[place];
    // The parser shares the text of each type among its columns: most look-ups find the very same
    // characters and need no comparison. An equal text held elsewhere takes the slot's place, as
    // the next columns most likely share it.
    if (slot.filled && slot.columnType.size() == n && slot.columnType.constData() == columnType.constData())
        return slot.type;
    // A different text is classified and overwrites the slot; an equal one keeps the stored type
    // and skips the rule search.
    if (!slot.filled || slot.columnType != columnType)
        slot = Known{columnType, dataTypeOfColumnType(columnType), true};
    else
        slot.columnType = columnType;
    return slot.type;
}

QString rawValue(DependentAction action) {
    return dependentActionNames.raw(action);
}

std::optional<DependentAction> dependentActionFromRaw(const QString& raw) {
    return dependentActionNames.parse(raw);
}

QString rawValue(ValidationType type) {
    return validationTypeNames.raw(type);
}

std::optional<ValidationType> validationTypeFromRaw(const QString& raw) {
    return validationTypeNames.parse(raw);
}

// The reference points into this object's own variant, so it lasts only until the object dies or
// its kind is reassigned. The lambda spells out its reference return type because a deduced one
// would return a copy, leaving the caller with a dangling reference.
const QString& AssociationType::firstValue() const {
    return std::visit(
        [](const auto& payload) -> const QString& {
            if constexpr (std::is_same_v<std::decay_t<decltype(payload)>, Polymorphic>)
                return payload.name;
            else
                return payload.className;
        },
        kind);
}

// A polymorphic association holds its name instead of a class name, so that name is camelized; the
// other kinds already hold the class name and return it unchanged.
QString Association::targetModelName() const {
    if (std::holds_alternative<AssociationType::Polymorphic>(type.kind))
        return inflection::camelize(type.firstValue());
    return type.firstValue();
}

// Matches by exact name and ignores the data type. The result holds copies in attribute order, and
// is empty when neither column exists.
std::vector<ModelAttribute> ActiveRecordModel::timestampAttributes() const {
    std::vector<ModelAttribute> result;
    for (const ModelAttribute& attribute : attributes)
        if (attribute.name == u"created_at" || attribute.name == u"updated_at")
            result.push_back(attribute);
    return result;
}

// The global qualifier is needed: inside this namespace an unqualified qHash would find the
// overloads declared here and hide Qt's one for int.
size_t qHash(AttributeDataType type, size_t seed) {
    return ::qHash(int(type), seed);
}
size_t qHash(DependentAction action, size_t seed) {
    return ::qHash(int(action), seed);
}
size_t qHash(ValidationType type, size_t seed) {
    return ::qHash(int(type), seed);
}

// The index of the alternative goes into the seed first, so a BelongsTo and a HasOne with the same
// class and foreign key, which share a branch below, still start from different seeds.
size_t qHash(const AssociationType& type, size_t seed) {
    seed = ::qHash(type.kind.index(), seed);
    return std::visit(
        [seed](const auto& p) -> size_t {
            using P = std::decay_t<decltype(p)>;
            // The last branch takes whatever the earlier ones leave, so a new alternative without
            // name, typeColumn and idColumn fails to compile until it gets its own branch.
            if constexpr (std::is_same_v<P, AssociationType::BelongsTo> ||
                          std::is_same_v<P, AssociationType::HasOne>)
                return recordhash::combine(seed, p.className, p.foreignKey);
            else if constexpr (std::is_same_v<P, AssociationType::HasMany>)
                return recordhash::combine(seed, p.className, p.foreignKey, p.through);
            else if constexpr (std::is_same_v<P, AssociationType::HasManyThrough>)
                return recordhash::combine(seed, p.className, p.through, p.source);
            else if constexpr (std::is_same_v<P, AssociationType::HasAndBelongsToMany>)
                return recordhash::combine(seed, p.className, p.joinTable);
            else
                return recordhash::combine(seed, p.name, p.typeColumn, p.idColumn);
        },
        type.kind);
}

// The id counts here as in the other records, so two associations alike in all but id feed
// different values to the hash. Equal records must hash equally, so a field that equality ignores
// must not be added.
size_t qHash(const Association& a, size_t seed) {
    return recordhash::combine(seed, a.id, a.name, a.type, a.optional, a.polymorphic, a.dependent, a.inverse);
}

size_t qHash(const ModelAttribute& a, size_t seed) {
    return recordhash::combine(seed, a.id, a.name, a.dataType, a.nullable, a.defaultValue, a.constraints,
                               a.isPrimaryKey, a.isUnique, a.isForeignKey, a.referencedTable);
}

size_t qHash(const ScopeParameter& p, size_t seed) {
    return recordhash::combine(seed, p.id, p.name, p.type, p.defaultValue, p.required);
}

size_t qHash(const Scope& s, size_t seed) {
    return recordhash::combine(seed, s.id, s.name, s.parameters, s.body, s.description);
}

size_t qHash(const Validation& v, size_t seed) {
    return recordhash::combine(seed, v.id, v.type, v.attributes, v.options, v.message);
}

// Covers the full lists of attributes, associations, scopes and validations, so the cost grows
// with the model and a change in a nested record reaches this hash too.
size_t qHash(const ActiveRecordModel& m, size_t seed) {
    return recordhash::combine(seed, m.id, m.name, m.tableName, m.className, m.attributes, m.associations,
                               m.scopes, m.validations);
}

} // namespace velmora
