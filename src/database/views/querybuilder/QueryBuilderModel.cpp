/*
 * Holds the logic of the query builder that needs no widgets: the shared query, edits to it,
 * tables of choices, and the drafts from which conditions and joins are made. withJoins and
 * withConditions leave their argument alone and return a changed copy, which a caller hands to
 * QueryBinding::set to store and announce. For a draft, canAdd tells whether the input is
 * sufficient and build converts it; build repeats little of that check, so canAdd comes first.
 * Some tables depend on their order, because an index is turned into an enumerator.
 */
#include "database/views/querybuilder/QueryBuilderModel.h"

#include "database/Overloaded.h"

#include <algorithm>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::NamedColor;

QueryBinding::QueryBinding(QObject* parent)
    : QObject(parent)
    , m_query(freshQuery(QString())) {}

void QueryBinding::set(QueryAST query) {
    // An equal query is dropped without a signal. That saves a redraw and ends the loop that would
    // arise if a listener set the same query again.
    if (query == m_query)
        return;
    // Stored before the signal goes out, because listeners such as rebuildRows read the query back
    // from this object.
    m_query = std::move(query);
    emit changed();
}

QueryAST freshQuery(const QString& baseModel, const QString& baseTable) {
    QueryAST query;
    query.baseModel = baseModel;
    query.baseTable = baseTable;
    return query;
}

QueryAST withJoins(const QueryAST& query, std::vector<Join> joins) {
    QueryAST next = query;
    // The copy keeps everything else from its source but gets an id of its own, so the edited
    // query can be told apart from the earlier one.
    next.id = QUuid::createUuid();
    next.joins = std::move(joins);
    return next;
}

QueryAST withConditions(const QueryAST& query, std::vector<Condition> conditions) {
    QueryAST next = query;
    // A new id here too, for the same reason as in withJoins.
    next.id = QUuid::createUuid();
    next.conditions = std::move(conditions);
    return next;
}

const std::vector<Choice>& modeChoices() {
    // The order must match the enumerators of QueryBuilderMode, since modeFromRaw casts the index
    // found here straight to that type.
    static const std::vector<Choice> choices{{u"Visual"_s, u"rectangle.3.group"_s},
                                             {u"Code"_s, u"curlybraces"_s},
                                             {u"Hybrid"_s, u"rectangle.split.2x1"_s}};
    return choices;
}

// The label must match exactly, including case: "Visual" gives the mode at index 0, while "visual"
// gives nullopt.
std::optional<QueryBuilderMode> modeFromRaw(const QString& raw) {
    const auto& choices = modeChoices();
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].label == raw)
            return QueryBuilderMode(i);
    return std::nullopt;
}

namespace {
bool isNewline(QChar c) {
    const char16_t u = c.unicode();
    // The range covers line feed, vertical tab, form feed and carriage return. The single values
    // are next line, line separator and paragraph separator.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}
} // namespace

int lineCount(const QString& text) {
    // There is one more line than there are breaks, so empty text counts as 1 and "a\nb" as 2.
    // Carriage return and line feed count separately, so "a\r\nb" gives 3.
    return 1 + int(std::count_if(text.begin(), text.end(), isNewline));
}

QString lineCountText(const QString& text) {
    return QString::number(lineCount(text)) + u" lines"_s;
}

// The switch has no default, so a compiler can warn when an enumerator is added without a case.
// The last enumerator breaks out to the final return, which gives the function a value on every
// path. performancePresentation and tablePresentation are built alike.
Presentation complexityPresentation(QueryComplexity complexity) {
    switch (complexity) {
    case QueryComplexity::Simple:
        return {u"Simple"_s, NamedColor::Green, {}};
    case QueryComplexity::Intermediate:
        return {u"Intermediate"_s, NamedColor::Orange, {}};
    case QueryComplexity::Complex:
        break;
    }
    return {u"Complex"_s, NamedColor::Red, {}};
}

Presentation performancePresentation(PerformanceEstimate estimate) {
    switch (estimate) {
    case PerformanceEstimate::Excellent:
        return {u"Excellent"_s, NamedColor::Green, u"bolt.fill"_s};
    case PerformanceEstimate::Good:
        return {u"Good"_s, NamedColor::Blue, u"bolt"_s};
    case PerformanceEstimate::Fair:
        return {u"Fair"_s, NamedColor::Orange, u"tortoise"_s};
    case PerformanceEstimate::Poor:
        break;
    }
    return {u"Poor"_s, NamedColor::Red, u"exclamationmark.triangle"_s};
}

// The entries stand in the order in which ConditionDraft::build handles the value types: Text is
// String, Number is Integer and Decimal is Float.
const std::vector<Choice>& valueTypeChoices() {
    static const std::vector<Choice> choices{
        {u"Text"_s, u"textformat"_s},          {u"Number"_s, u"number"_s}, {u"Decimal"_s, u"number.circle"_s},
        {u"Boolean"_s, u"checkmark.circle"_s}, {u"Date"_s, u"calendar"_s}, {u"Array"_s, u"list.bullet"_s}};
    return choices;
}

const std::vector<ConditionOperator::Kind>& offeredOperators() {
    using K = ConditionOperator::Kind;
    static const std::vector<K> kinds{K::Equals,   K::NotEquals,       K::GreaterThan, K::GreaterThanOrEqual,
                                      K::LessThan, K::LessThanOrEqual, K::Like,        K::Ilike,
                                      K::In,       K::NotIn,           K::IsNull,      K::IsNotNull,
                                      K::Between};
    return kinds;
}

QStringList availableFields(const ActiveRecordModel& baseModel,
                            const std::vector<ActiveRecordModel>& models) {
    // Fields of the base model keep their bare names and those from `models` get their table in
    // front. A base with "id" and "name" and a model on table "posts" with "title" give id, name
    // and posts.title.
    QStringList fields;
    for (const ModelAttribute& attribute : baseModel.attributes)
        fields << attribute.name;
    for (const ActiveRecordModel& model : models) {
        const auto found = std::find_if(models.begin(), models.end(), [&model](const ActiveRecordModel& t) {
            return t.name == model.name || t.className == model.name;
        });
        if (found == models.end())
            continue;
        for (const ModelAttribute& attribute : found->attributes)
            fields << model.tableName + u'.' + attribute.name;
    }
    // QString compares UTF-16 units; code point order differs only for surrogates, which column
    // names do not hold, so compare by code point explicitly to stay exact.
    std::stable_sort(fields.begin(), fields.end(), [](const QString& a, const QString& b) {
        // In code point order capitals come before small letters, so "Zone" is listed ahead of
        // "area".
        const auto ua = a.toUcs4();
        const auto ub = b.toUcs4();
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
    });
    return fields;
}

QStringList splitArrayValues(const QString& text) {
    QStringList items;
    // Empty parts are kept, so the result has one item more than there are commas: "a,,b" gives
    // three items, and empty text gives a single empty one.
    for (const QString& segment : text.split(u',')) {
        qsizetype start = 0;
        qsizetype end = segment.size();
        // Only spaces and tabs at the ends are removed, so " new york\t" becomes "new york". The
        // bound on `start` leaves a part made only of blanks as an empty item.
        while (start < end && (segment[start] == u' ' || segment[start] == u'\t'))
            ++start;
        while (end > start && (segment[end - 1] == u' ' || segment[end - 1] == u'\t'))
            --end;
        items << segment.mid(start, end - start);
    }
    return items;
}

// Both canAdd and build ask this, so they agree on which operators go without a value.
bool ConditionDraft::takesValue() const {
    return selectedOperator != ConditionOperator::Kind::IsNull &&
           selectedOperator != ConditionOperator::Kind::IsNotNull;
}

bool ConditionDraft::canAdd() const {
    if (selectedField.isEmpty())
        return false;
    // This has to come before the checks on the value, or IS NULL would be refused whenever the
    // unused text is empty.
    if (!takesValue())
        return true;
    // BETWEEN needs its two bounds, given as a list of two.
    if (selectedOperator == ConditionOperator::Kind::Between)
        return selectedValueType == ValueType::Array && splitArrayValues(arrayValues).size() == 2;
    // Text and array input can be empty and must hold something. The other types have a value in
    // the draft at any time, so nothing remains to be checked.
    switch (selectedValueType) {
    case ValueType::String:
        return !stringValue.isEmpty();
    case ValueType::Array:
        return !arrayValues.isEmpty();
    default:
        return true;
    }
}

Condition ConditionDraft::build() const {
    Condition condition;
    condition.field = selectedField;
    condition.conditionOperator = ConditionOperator(selectedOperator);
    condition.logicalOperator = logicalOperator;
    // Whatever was entered earlier is ignored here: a draft holding the text "x" whose operator is
    // then switched to IS NULL yields a null value.
    if (!takesValue()) {
        condition.value = ConditionValue::null();
        return condition;
    }
    // Only the input that belongs to the selected type is read; entries left over from other types
    // have no effect.
    switch (selectedValueType) {
    case ValueType::String:
        condition.value = ConditionValue::string(stringValue);
        break;
    case ValueType::Integer:
        condition.value = ConditionValue::integer(intValue);
        break;
    case ValueType::Float:
        condition.value = ConditionValue::real(floatValue);
        break;
    case ValueType::Boolean:
        condition.value = ConditionValue::boolean(boolValue);
        break;
    case ValueType::Date:
        condition.value = ConditionValue::date(dateValue);
        break;
    case ValueType::Array:
        // Uses the same splitting as canAdd, so "1, 5", accepted there as two bounds for BETWEEN,
        // arrives as "1" and "5".
        condition.value = ConditionValue::array(splitArrayValues(arrayValues));
        break;
    }
    return condition;
}

const std::vector<Choice>& joinTypeChoices() {
    // The entries follow the order of the cases in JoinDraft::build. A full join is not offered
    // and build makes none, though tablePresentation can draw one.
    static const std::vector<Choice> choices{{u"Association"_s, u"link.circle"_s},
                                             {u"Inner Join"_s, u"arrow.right.circle"_s},
                                             {u"Left Join"_s, u"arrow.left.circle"_s},
                                             {u"Right Join"_s, u"arrow.right.circle.fill"_s},
                                             {u"Custom SQL"_s, u"gear.circle"_s}};
    return choices;
}

namespace {
JoinPresentation tablePresentation(const Join::Table& table) {
    const QString detail = table.on.sqlString();
    switch (table.kind) {
    case Join::Table::Kind::Inner:
        return {u"arrow.right.circle"_s, NamedColor::Blue, u"INNER JOIN"_s, table.table, detail};
    case Join::Table::Kind::Left:
        return {u"arrow.left.circle"_s, NamedColor::Green, u"LEFT JOIN"_s, table.table, detail};
    case Join::Table::Kind::Right:
        return {u"arrow.right.circle.fill"_s, NamedColor::Orange, u"RIGHT JOIN"_s, table.table, detail};
    case Join::Table::Kind::Full:
        break;
    }
    return {u"arrow.left.arrow.right.circle"_s, NamedColor::Purple, u"FULL JOIN"_s, table.table, detail};
}
} // namespace

JoinPresentation joinPresentation(const Join& join) {
    // There is one lambda for each kind of join, so a new kind will not compile until it is
    // handled here. An association named "posts" gets the target "posts" and the detail "via
    // :posts association".
    return std::visit(
        Overloaded{
            [](const Join::Table& t) { return tablePresentation(t); },
            [](const Join::Association& a) {
                return JoinPresentation{u"link.circle"_s, NamedColor::Teal, u"ASSOCIATION"_s, a.name,
                                        u"via :"_s + a.name + u" association"_s};
            },
            [](const Join::Custom& c) {
                return JoinPresentation{u"gear.circle"_s, NamedColor::Gray, u"CUSTOM"_s, u"custom"_s, c.sql};
            },
        },
        join.kind);
}

// The mapping cannot be reversed: a has-many-through shares "has_many" with the plain form, and a
// polymorphic association shares "belongs_to".
QString associationKeyword(const AssociationType& type) {
    return std::visit(
        Overloaded{
            [](const AssociationType::BelongsTo&) { return u"belongs_to"_s; },
            [](const AssociationType::HasMany&) { return u"has_many"_s; },
            [](const AssociationType::HasOne&) { return u"has_one"_s; },
            [](const AssociationType::HasManyThrough&) { return u"has_many"_s; },
            [](const AssociationType::HasAndBelongsToMany&) { return u"has_and_belongs_to_many"_s; },
            [](const AssociationType::Polymorphic&) { return u"belongs_to"_s; },
        },
        type.kind);
}

std::optional<QString> foreignKeyColumn(const AssociationType& type) {
    // All branches must return the same type, hence the explicit optional around idColumn. The
    // generic last branch takes the through and many-to-many kinds, and would also accept a newly
    // added kind without a compile error.
    return std::visit(
        Overloaded{
            [](const AssociationType::BelongsTo& t) { return t.foreignKey; },
            [](const AssociationType::HasMany& t) { return t.foreignKey; },
            [](const AssociationType::HasOne& t) { return t.foreignKey; },
            [](const AssociationType::Polymorphic& t) { return std::optional<QString>(t.idColumn); },
            [](const auto&) { return std::optional<QString>(); },
        },
        type.kind);
}

std::vector<ActiveRecordModel> targetModels(const ActiveRecordModel& baseModel,
                                            const std::vector<ActiveRecordModel>& models) {
    std::vector<ActiveRecordModel> targets;
    // Models are compared by id, so another model with the same name as the base stays in the
    // list. The result holds copies, independent of `models`.
    for (const ActiveRecordModel& model : models)
        if (model.id != baseModel.id)
            targets.push_back(model);
    return targets;
}

bool JoinDraft::canAdd() const {
    switch (selectedJoinType) {
    case JoinType::Association:
        return selectedAssociation.has_value();
    case JoinType::Custom:
        // SQL made only of white space is refused. The trimming serves this test alone; build
        // passes the text on as it was typed.
        return !customSQL.trimmed().isEmpty();
    default:
        // A table join needs a target, either a chosen model or a typed table name, and a column
        // on both sides.
        return (selectedTargetModel || !customTable.isEmpty()) && !leftColumn.isEmpty() &&
               !rightColumn.isEmpty();
    }
}

std::optional<Join> JoinDraft::build() const {
    // A chosen model wins over typed text: with a model on table "users" and "logs" in
    // customTable, the join goes to "users".
    const QString table = selectedTargetModel ? selectedTargetModel->tableName : customTable;
    const JoinCondition on{JoinCondition::Columns{leftColumn, rightColumn}};
    switch (selectedJoinType) {
    case JoinType::Association:
        // The one case that yields nullopt. It keeps the line below from dereferencing an empty
        // optional when build is called without canAdd.
        if (!selectedAssociation)
            return std::nullopt;
        return Join{Join::Association{selectedAssociation->name, selectedAssociation->type}};
    case JoinType::Inner:
        return Join{Join::Table{Join::Table::Kind::Inner, table, on}};
    case JoinType::Left:
        return Join{Join::Table{Join::Table::Kind::Left, table, on}};
    case JoinType::Right:
        return Join{Join::Table{Join::Table::Kind::Right, table, on}};
    case JoinType::Custom:
        break;
    }
    return Join{Join::Custom{customSQL}};
}

} // namespace velmora::database::querybuilder
