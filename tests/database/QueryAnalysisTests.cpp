/*
 * Checks the analysis made of a query: its complexity, warnings, suggestions, performance estimate
 * and recommended indexes. The tests start from small queries out of the shared builders and add
 * joins, includes, CTEs, groupings or conditions, so the expectations show what such an addition
 * changes. Messages are compared word for word. The tests open no database; they look only at what
 * is derived from the query value.
 */
#include "database/ActiveRecordGenerator.h"

#include "QueryBuilders.h"

#include <gtest/gtest.h>

using namespace velmora::database;
using namespace velmora::test;
using K = ConditionOperator::Kind;

namespace {
const QString kLimitSuggestion =
    QStringLiteral("Consider adding a LIMIT to prevent loading too many records");
const QString kNPlusOne = QStringLiteral("Consider adding .includes() to prevent N+1 queries");

// Adds count association joins named a0, a1 and so on. It adds no includes, so with at least one
// join the result draws the N+1 warning.
QueryAST withJoins(int count) {
    QueryAST q = model("User");
    for (int i = 0; i < count; ++i)
        q.joins.push_back({Join::Association{QStringLiteral("a%1").arg(i), {}}});
    return q;
}
} // namespace

TEST(QueryAnalysis, WorkedExample) {
    const auto a = ActiveRecordGenerator::analyzeQuery(
        workedExample(Join::inner(QStringLiteral("posts"), columns("users.id", "posts.user_id"))));
    EXPECT_EQ(a.complexity, QueryComplexity::Simple);
    EXPECT_EQ(a.warnings, QStringList{kNPlusOne});
    // The worked example already has a limit of 10, so the only suggestion left is the one about
    // includes.
    EXPECT_EQ(a.suggestions, QStringList{QStringLiteral("Add includes for: posts")});
    EXPECT_EQ(a.estimatedPerformance, PerformanceEstimate::Excellent);
    // Sorted first, so that the check doesn't depend on the order in which the indexes are found.
    QStringList indexes = a.recommendedIndexes;
    indexes.sort();
    EXPECT_EQ(indexes, (QStringList{QStringLiteral("add_index :other_table, :posts.user_id"),
                                    QStringLiteral("add_index :users, :age"),
                                    QStringLiteral("add_index :users, :name"),
                                    QStringLiteral("add_index :users, :users.id")}));
}

TEST(QueryAnalysis, GradesByCounting) {
    const auto bare = ActiveRecordGenerator::analyzeQuery(model("User"));
    EXPECT_EQ(bare.complexity, QueryComplexity::Simple);
    EXPECT_TRUE(bare.warnings.isEmpty());
    EXPECT_EQ(bare.suggestions, QStringList{kLimitSuggestion});
    EXPECT_EQ(bare.estimatedPerformance, PerformanceEstimate::Excellent);
    EXPECT_TRUE(bare.recommendedIndexes.isEmpty());

    QueryAST limited = model("User");
    limited.limits = Limit{1, std::nullopt};
    EXPECT_TRUE(ActiveRecordGenerator::analyzeQuery(limited).suggestions.isEmpty());

    // The numbers at the line ends are the scores behind the estimates. Four joins without
    // includes score 60; one include removes the warning and raises the score to 70, which is
    // still Good.
    QueryAST four = withJoins(4);
    auto a = ActiveRecordGenerator::analyzeQuery(four);
    EXPECT_EQ(a.complexity, QueryComplexity::Complex);
    EXPECT_EQ(a.warnings, QStringList{kNPlusOne});
    EXPECT_EQ(a.estimatedPerformance, PerformanceEstimate::Good); // 60
    four.includes.push_back({.association = QStringLiteral("a0")});
    a = ActiveRecordGenerator::analyzeQuery(four);
    EXPECT_TRUE(a.warnings.isEmpty());
    EXPECT_EQ(a.estimatedPerformance, PerformanceEstimate::Good); // 70
    // One join more than the four above lowers the estimate from Good to Fair, and eleven joins
    // are Poor.
    EXPECT_EQ(ActiveRecordGenerator::estimatePerformance(withJoins(5)), PerformanceEstimate::Fair);
    EXPECT_EQ(ActiveRecordGenerator::estimatePerformance(withJoins(11)), PerformanceEstimate::Poor);

    // Complexity and performance are graded separately: a single CTE makes the query Complex, yet
    // at 80 it is still Excellent.
    QueryAST cte = model("User");
    cte.ctes.push_back({.name = QStringLiteral("r"), .query = model("Post")});
    a = ActiveRecordGenerator::analyzeQuery(cte);
    EXPECT_EQ(a.complexity, QueryComplexity::Complex);
    EXPECT_EQ(a.estimatedPerformance, PerformanceEstimate::Excellent); // 80
    EXPECT_EQ(a.suggestions, QStringList{kLimitSuggestion});

    // A grouped query gets no advice to add a limit, although it has none, unlike the bare model
    // above.
    QueryAST grouped = model("User");
    grouped.groupings.push_back({.columns = {QStringLiteral("status")}});
    a = ActiveRecordGenerator::analyzeQuery(grouped);
    EXPECT_EQ(a.complexity, QueryComplexity::Intermediate);
    EXPECT_TRUE(a.suggestions.isEmpty());
    EXPECT_EQ(a.estimatedPerformance, PerformanceEstimate::Excellent); // 85
}

TEST(QueryAnalysis, WarningsPerConditionAndIndexesOnce) {
    QueryAST q = model("User");
    // The three conditions are identical on purpose. The warning and the suggestion come once per
    // condition, while the index on name is recommended just once.
    for (int i = 0; i < 3; ++i)
        q.conditions.push_back(condition("name", K::Like, ConditionValue::string(QStringLiteral("%a%"))));
    q.selections.push_back({Selection::AllColumns{}});
    // A custom join names no association, so the includes suggestion below lists it as custom.
    q.joins.push_back({Join::Custom{QStringLiteral("JOIN x")}});
    const auto a = ActiveRecordGenerator::analyzeQuery(q);
    const QString like = QStringLiteral("LIKE/ILIKE queries may be slow without proper indexes");
    // The order counts here: the join warning, then the conditions, then the selection.
    EXPECT_EQ(a.warnings, (QStringList{kNPlusOne, like, like, like,
                                       QStringLiteral("SELECT * may fetch unnecessary data")}));
    EXPECT_EQ(a.suggestions.first(), QStringLiteral("Add includes for: custom"));
    EXPECT_EQ(a.suggestions.count(QStringLiteral("Consider adding a database index on name")), 3);
    EXPECT_EQ(a.suggestions.last(), kLimitSuggestion);
    EXPECT_EQ(a.recommendedIndexes, QStringList{QStringLiteral("add_index :users, :name")});

    EXPECT_EQ(text(QueryComplexity::Intermediate), QStringLiteral("Intermediate"));
    EXPECT_EQ(fromText<PerformanceEstimate>(QStringLiteral("Fair")), PerformanceEstimate::Fair);
}
