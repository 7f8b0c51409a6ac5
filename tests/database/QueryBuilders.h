/*
 * Short constructors for conditions, join conditions and whole queries, shared by test files so
 * that their cases stay readable. They return plain values that the caller may go on changing.
 */
#pragma once

#include "database/QueryAST.h"

namespace velmora::test {

using namespace velmora::database;

// Leave logical out for a condition that has nothing before it to be combined with. The field is
// read as Latin-1, so keep it to ASCII; the value is moved into the result.
inline Condition condition(const char* field, ConditionOperator op, ConditionValue value,
                           std::optional<LogicalOperator> logical = std::nullopt) {
    return {.field = QString::fromLatin1(field),
            .conditionOperator = op,
            .value = std::move(value),
            .logicalOperator = logical};
}

inline JoinCondition columns(const char* left, const char* right) {
    return {JoinCondition::Columns{QString::fromLatin1(left), QString::fromLatin1(right)}};
}

// The worked example: User, id and name, posts joined on users.id = posts.user_id, name = John
// and age > 30, newest first, 10 rows from the 21st.
inline QueryAST workedExample(Join join) {
    QueryAST q;
    q.baseModel = QStringLiteral("User");
    q.selections.push_back({Selection::SpecificColumns{{QStringLiteral("id"), QStringLiteral("name")}}});
    q.joins.push_back(std::move(join));
    q.conditions.push_back(
        condition("name", ConditionOperator::Kind::Equals, ConditionValue::string(QStringLiteral("John"))));
    q.conditions.push_back(condition("age", ConditionOperator::Kind::GreaterThan, ConditionValue::integer(30),
                                     LogicalOperator::And));
    q.orderings.push_back({.column = QStringLiteral("created_at"), .direction = OrderDirection::Descending});
    // The count comes first, then the offset: skipping 20 rows makes the 21st the first one
    // returned.
    q.limits = Limit{10, 20};
    return q;
}

inline QueryAST model(const char* name) {
    QueryAST q;
    q.baseModel = QString::fromLatin1(name);
    return q;
}

} // namespace velmora::test
