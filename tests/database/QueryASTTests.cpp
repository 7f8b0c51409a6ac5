/*
 * Pins the plain value types that a query is built from: the ids computed for selections and
 * joins, the SQL, Ruby and display texts of operators, values and conditions, and the texts of the
 * enums. The tests build their values in place and compare nearly all texts exactly, so a change
 * of spacing, quoting or letter case shows up here. Copying, equality and hashing are checked
 * through nested queries as well. No database is involved and the tests share no state, so they
 * can run in any order.
 */
#include "database/QueryAST.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velmora::database;
using K = ConditionOperator::Kind;

TEST(QueryAST, EmptinessAndAggregation) {
    QueryAST q;
    EXPECT_TRUE(q.isEmpty());
    q.baseModel = QStringLiteral("User");
    // The base model alone doesn't count as content. The limit set below does, even without an
    // offset.
    EXPECT_TRUE(q.isEmpty());
    EXPECT_FALSE(q.hasAggregation());
    q.limits = Limit{10, std::nullopt};
    EXPECT_FALSE(q.isEmpty());

    // Aggregation is recognised from either side: a grouping, even one left at its defaults, or an
    // aggregate selection with no grouping at all.
    QueryAST grouped;
    grouped.groupings.push_back({});
    EXPECT_TRUE(grouped.hasAggregation());
    QueryAST counted;
    counted.selections.push_back({Selection::Aggregate{AggregateFunction::Count, {}, {}}});
    EXPECT_TRUE(counted.hasAggregation());
}

TEST(QueryAST, ComputedIds) {
    EXPECT_EQ(Selection{Selection::AllColumns{}}.id(), QStringLiteral("all_columns"));
    // The column names are appended to a fixed prefix, so an empty list leaves the prefix with its
    // trailing underscore.
    EXPECT_EQ(Selection{Selection::SpecificColumns{}}.id(), QStringLiteral("specific_"));
    EXPECT_EQ((Selection{Selection::SpecificColumns{{QStringLiteral("id"), QStringLiteral("name")}}}.id()),
              QStringLiteral("specific_id_name"));
    // The two members left empty add nothing between the separators, so the id ends in two
    // underscores.
    EXPECT_EQ((Selection{Selection::Aggregate{AggregateFunction::Count, {}, {}}}.id()),
              QStringLiteral("aggregate_count__"));
    // The id is made from the second member, s; the expression a+b doesn't appear in it.
    EXPECT_EQ((Selection{Selection::CalculatedColumn{QStringLiteral("a+b"), QStringLiteral("s")}}.id()),
              QStringLiteral("calculated_s"));
    // Only the prefix of a raw id is pinned. What follows it may take any form, as long as two
    // selections built separately from the same SQL get the same id.
    const Selection raw{Selection::RawSQL{QStringLiteral("1")}};
    EXPECT_TRUE(raw.id().startsWith(QStringLiteral("raw_")));
    EXPECT_EQ(raw.id(), (Selection{Selection::RawSQL{QStringLiteral("1")}}.id()));

    const JoinCondition on{JoinCondition::Columns{QStringLiteral("a"), QStringLiteral("b")}};
    EXPECT_EQ(Join::inner(QStringLiteral("posts"), on).id(), QStringLiteral("inner_posts"));
    // The condition takes no part in the id: the same table joined with the same kind gives
    // inner_posts again. Two such joins in one query therefore can't be told apart by id.
    EXPECT_EQ(
        Join::inner(QStringLiteral("posts"), JoinCondition{JoinCondition::Expression{QStringLiteral("x")}})
            .id(),
        QStringLiteral("inner_posts"));
    EXPECT_EQ(Join::left(QStringLiteral("posts"), on).id(), QStringLiteral("left_posts"));
    EXPECT_EQ((Join{Join::Association{QStringLiteral("posts"), {}}}.id()),
              QStringLiteral("association_posts"));
    EXPECT_TRUE((Join{Join::Custom{QStringLiteral("JOIN x")}}.id().startsWith(QStringLiteral("custom_"))));
}

TEST(QueryAST, JoinConditionTexts) {
    // The parts are written in list order with AND between them and no parentheses around them.
    const JoinCondition multiple{JoinCondition::Multiple{
        {JoinCondition{JoinCondition::Columns{QStringLiteral("a"), QStringLiteral("b")}},
         JoinCondition{JoinCondition::Expression{QStringLiteral("c > 1")}}}}};
    EXPECT_EQ(multiple.sqlString(), QStringLiteral("a = b AND c > 1"));
    // An empty list gives an empty text, with no stray AND.
    EXPECT_EQ(JoinCondition{JoinCondition::Multiple{}}.sqlString(), QString());
}

TEST(QueryAST, OperatorTexts) {
    // Each row holds the kind, the name shown to the user and the SQL symbol. The custom operator
    // stands outside the table because it carries a text of its own.
    const std::tuple<K, const char*, const char*> cases[] = {
        {K::Equals, "equals", "="},
        {K::NotEquals, "not equals", "!="},
        {K::GreaterThan, "greater than", ">"},
        {K::GreaterThanOrEqual, "greater than or equal", ">="},
        {K::LessThan, "less than", "<"},
        {K::LessThanOrEqual, "less than or equal", "<="},
        {K::Like, "like", "LIKE"},
        {K::Ilike, "like (case insensitive)", "ILIKE"},
        {K::In, "in", "IN"},
        {K::NotIn, "not in", "NOT IN"},
        {K::IsNull, "is null", "IS NULL"},
        {K::IsNotNull, "is not null", "IS NOT NULL"},
        {K::Between, "between", "BETWEEN"},
    };
    for (const auto& [kind, name, symbol] : cases) {
        EXPECT_EQ(ConditionOperator(kind).displayName(), QLatin1String(name));
        EXPECT_EQ(ConditionOperator(kind).sqlSymbol(), QLatin1String(symbol));
    }
    // A custom operator has nothing but the text it was given, so that text serves as both symbol
    // and name.
    EXPECT_EQ(ConditionOperator::custom(QStringLiteral("~")).sqlSymbol(), QStringLiteral("~"));
    EXPECT_EQ(ConditionOperator::custom(QStringLiteral("~")).displayName(), QStringLiteral("~"));
}

TEST(QueryAST, ValueLiterals) {
    // One value with the three texts expected of it, which differ in quoting and in how they write
    // null, arrays and parameters.
    struct Case {
        ConditionValue value;
        const char* display;
        const char* sql;
        const char* ruby;
    };
    QueryAST nested;
    nested.baseModel = QStringLiteral("Post");
    // The quote in O'Brien is doubled for SQL, escaped with a backslash for Ruby and left as it is
    // for display. The real 1.0 keeps its decimal, so it doesn't turn into an integer literal. A
    // subquery is shown in SQL by its model name in parentheses, not as a full statement.
    const Case cases[] = {
        {ConditionValue::string(QStringLiteral("O'Brien")), "\"O'Brien\"", "'O''Brien'", "'O\\'Brien'"},
        {ConditionValue::integer(-42), "-42", "-42", "-42"},
        {ConditionValue::real(1.0), "1.0", "1.0", "1.0"},
        {ConditionValue::real(0.1), "0.1", "0.1", "0.1"},
        {ConditionValue::boolean(true), "true", "TRUE", "true"},
        {ConditionValue::array({}), "[]", "()", "[]"},
        {ConditionValue::array({QStringLiteral("a"), QStringLiteral("b")}), "[a, b]", "('a', 'b')",
         "['a', 'b']"},
        {ConditionValue::parameter(QStringLiteral("p")), "{p}", "?p", "p"},
        {ConditionValue::subquery(nested), "(subquery)", "(Post)", "subquery"},
        {ConditionValue::null(), "null", "NULL", "nil"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.displayString(), QString::fromUtf8(c.display));
        EXPECT_EQ(c.value.sqlLiteral(), QString::fromUtf8(c.sql));
        EXPECT_EQ(c.value.rubyLiteral(), QString::fromUtf8(c.ruby));
    }
    // One minute past the epoch, so hour, minute and second come out as 0, 1, 0: unpadded as Ruby
    // arguments, padded to two digits in the SQL text.
    const QDateTime minute(QDate(1970, 1, 1), QTime(0, 1), QTimeZone::utc());
    // Dates stand as the instant itself, in UTC as Rails keeps them.
    EXPECT_EQ(ConditionValue::date(minute).rubyLiteral(), QStringLiteral("Time.utc(1970, 1, 1, 0, 1, 0)"));
    EXPECT_EQ(ConditionValue::date(minute).sqlLiteral(), QStringLiteral("'1970-01-01 00:01:00'"));
}

TEST(QueryAST, ConditionSqlText) {
    // IS NULL takes no operand, so a value left over in the condition must not reach the SQL.
    Condition isNull{.field = QStringLiteral("deleted_at"),
                     .conditionOperator = K::IsNull,
                     .value = ConditionValue::string(QStringLiteral("ignored"))};
    EXPECT_EQ(isNull.sqlText(), QStringLiteral("deleted_at IS NULL"));
    Condition custom{.field = QStringLiteral("name"),
                     .conditionOperator = ConditionOperator::custom(QStringLiteral("~")),
                     .value = ConditionValue::string(QStringLiteral("x"))};
    EXPECT_EQ(custom.sqlText(), QStringLiteral("name ~ 'x'"));
    // The two array elements become the bounds. They are texts, so they are quoted even though
    // they look like numbers.
    Condition between{.field = QStringLiteral("pages"),
                      .conditionOperator = K::Between,
                      .value = ConditionValue::array({QStringLiteral("1"), QStringLiteral("9")})};
    EXPECT_EQ(between.sqlText(), QStringLiteral("pages BETWEEN '1' AND '9'"));
    // A single value serves as both bounds, which keeps the SQL complete: 3 becomes BETWEEN 3 AND
    // 3.
    between.value = ConditionValue::integer(3);
    EXPECT_EQ(between.sqlText(), QStringLiteral("pages BETWEEN 3 AND 3"));
    // IN needs a list, so a single value is wrapped in parentheses as a list of one.
    Condition in{.field = QStringLiteral("title"), .conditionOperator = K::In, .value = ConditionValue::string(QStringLiteral("a"))};
    EXPECT_EQ(in.sqlText(), QStringLiteral("title IN ('a')"));
}

TEST(QueryAST, EqualityAndHashingAreMemberwise) {
    // The query nests values in several places: a CTE, a subquery value, an include within an
    // include and an association type. Comparing and hashing have to go through all of them.
    QueryAST inner;
    inner.baseModel = QStringLiteral("Post");
    QueryAST q;
    q.baseModel = QStringLiteral("User");
    q.ctes.push_back({.name = QStringLiteral("recent"), .query = inner});
    q.conditions.push_back({.field = QStringLiteral("a"), .value = ConditionValue::subquery(inner)});
    q.includes.push_back(
        {.association = QStringLiteral("posts"), .nested = {{.association = QStringLiteral("tags")}}});
    q.joins.push_back({Join::Association{
        QStringLiteral("posts"),
        velmora::AssociationType{velmora::AssociationType::HasMany{QStringLiteral("Post"), {}, {}}}}});
    QueryAST copy = q;
    EXPECT_EQ(copy, q);
    // Equal queries must have equal hashes, or lookups in Qt's hash containers would miss them.
    EXPECT_EQ(qHash(copy), qHash(q));

    copy.ctes[0].query = [&] {
        QueryAST changed = inner;
        changed.baseModel = QStringLiteral("Comment");
        return changed;
    }();
    EXPECT_NE(copy, q); // a copy owns its nested queries
    EXPECT_EQ(q.ctes[0].query->baseModel, QStringLiteral("Post"));

    // The id is part of equality. A copy equals its source because it carries the id along; the
    // same content under a new id is a different query.
    QueryAST fresh = q;
    fresh.id = QUuid::createUuid();
    EXPECT_NE(fresh, q);
}

TEST(QueryAST, EnumTextsRoundTrip) {
    EXPECT_EQ(text(NullsPosition::Last), QStringLiteral("NULLS LAST"));
    // The lookup is case sensitive: array_agg is found, while ARRAY_AGG gives an empty result.
    EXPECT_EQ(fromText<AggregateFunction>(QStringLiteral("array_agg")), AggregateFunction::ArrayAgg);
    EXPECT_FALSE(fromText<AggregateFunction>(QStringLiteral("ARRAY_AGG")));
    EXPECT_EQ(fromText<FrameBound>(QStringLiteral("CURRENT ROW")), FrameBound::CurrentRow);
    // The number and the order of the listed cases are pinned here, so adding or moving an
    // enumerator means updating these lines.
    EXPECT_EQ(allCases<WindowFunctionType>().size(), 11u);
    EXPECT_EQ(allCases<SubqueryType>()[2], SubqueryType::NotExists);
    // Going from operator to text and back must return the same operator, which also means that no
    // two operators may share a text.
    for (LogicalOperator op : allCases<LogicalOperator>())
        EXPECT_EQ(fromText<LogicalOperator>(text(op)), op);
}
