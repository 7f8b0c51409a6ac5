// Grades a visual query by counting its parts; no database, schema or row count is consulted.
#include "database/ActiveRecordGenerator.h"

#include <QSet>

namespace velmora::database {

namespace {

// Names a join for the advice text: a table join gives its table, an association join its
// association name, and any other kind the fixed word "custom".
QString includeName(const Join& join) {
    if (const auto* t = std::get_if<Join::Table>(&join.kind))
        return t->table;
    if (const auto* a = std::get_if<Join::Association>(&join.kind))
        return a->name;
    return QStringLiteral("custom");
}

// Tests run from the heaviest grade down and the first match wins. One CTE or window function is
// enough for Complex, as are four joins; two or three joins, or four conditions, give
// Intermediate.
QueryComplexity complexityOf(const QueryAST& q) {
    if (!q.ctes.empty() || !q.windowFunctions.empty() || q.joins.size() > 3)
        return QueryComplexity::Complex;
    if (q.hasAggregation() || q.joins.size() >= 2 || q.conditions.size() >= 4)
        return QueryComplexity::Intermediate;
    return QueryComplexity::Simple;
}

void addAdvice(const QueryAST& q, QueryAnalysis& analysis) {
    // A single include of any kind silences this advice. Otherwise every join is named in one
    // suggestion, in query order.
    if (!q.joins.empty() && q.includes.empty()) {
        analysis.warnings << QStringLiteral("Consider adding .includes() to prevent N+1 queries");
        QStringList names;
        for (const Join& j : q.joins)
            names << includeName(j);
        analysis.suggestions << QStringLiteral("Add includes for: ") + names.join(QStringLiteral(", "));
    }
    // Advice is given per condition, so two LIKE conditions repeat the warning, each with a
    // suggestion for its own field.
    for (const Condition& c : q.conditions) {
        using K = ConditionOperator::Kind;
        if (c.conditionOperator.kind == K::Like || c.conditionOperator.kind == K::Ilike) {
            analysis.warnings << QStringLiteral("LIKE/ILIKE queries may be slow without proper indexes");
            analysis.suggestions << QStringLiteral("Consider adding a database index on ") + c.field;
        }
    }
    const bool selectsAll = std::any_of(q.selections.begin(), q.selections.end(), [](const Selection& s) {
        return std::holds_alternative<Selection::AllColumns>(s.kind);
    });
    if (selectsAll) {
        analysis.warnings << QStringLiteral("SELECT * may fetch unnecessary data");
        analysis.suggestions << QStringLiteral("Consider selecting only the columns you need");
    }
    // Aggregating queries are exempt from the LIMIT hint.
    if (!q.hasAggregation() && !q.limits)
        analysis.suggestions << QStringLiteral("Consider adding a LIMIT to prevent loading too many records");
}

} // namespace

// Starts from 100 and adds or subtracts a fixed weight per feature. Two joins, three conditions
// and a limit give 100 - 20 - 15 + 5 = 70, which is Good. The score is not clamped: it can pass
// 100, or drop below zero and still read as Poor.
PerformanceEstimate ActiveRecordGenerator::estimatePerformance(const QueryAST& q) {
    int64_t score = 100 - 10 * int64_t(q.joins.size()) - 5 * int64_t(q.conditions.size());
    if (q.hasAggregation())
        score -= 15;
    if (!q.ctes.empty())
        score -= 20;
    if (!q.windowFunctions.empty())
        score -= 25;
    if (!q.includes.empty())
        score += 10;
    if (q.limits)
        score += 5;
    // Lower bounds are inclusive and tested from the top, so 80 is Excellent and 79 is Good.
    if (score >= 80)
        return PerformanceEstimate::Excellent;
    if (score >= 60)
        return PerformanceEstimate::Good;
    if (score >= 40)
        return PerformanceEstimate::Fair;
    return PerformanceEstimate::Poor;
}

QStringList ActiveRecordGenerator::recommendIndexes(const QueryAST& q) {
    const QString table = tableName(q);
    QStringList indexes;
    // Skips a statement already listed, so a column used in several conditions is recommended once
    // and first-seen order is kept.
    const auto add = [&indexes](const QString& statement) {
        if (!indexes.contains(statement))
            indexes << statement;
    };
    for (const Condition& c : q.conditions)
        add(QStringLiteral("add_index :") + table + QStringLiteral(", :") + c.field);
    for (const Join& j : q.joins) {
        const auto* t = std::get_if<Join::Table>(&j.kind);
        // Only a table join on a pair of columns names something to index. The null check on t
        // must come before its condition is read; association, custom and expression joins end up
        // null here and are skipped.
        const auto* columns = t ? std::get_if<JoinCondition::Columns>(&t->on.kind) : nullptr;
        if (!columns)
            continue;
        add(QStringLiteral("add_index :") + table + QStringLiteral(", :") + columns->left);
        add(QStringLiteral("add_index :other_table, :") + columns->right);
    }
    return indexes;
}

// Runs the separate graders over one query. Each fills its own fields of the result and none reads
// another's, so their order does not matter.
QueryAnalysis ActiveRecordGenerator::analyzeQuery(const QueryAST& query) {
    QueryAnalysis analysis;
    analysis.complexity = complexityOf(query);
    addAdvice(query, analysis);
    analysis.estimatedPerformance = estimatePerformance(query);
    analysis.recommendedIndexes = recommendIndexes(query);
    return analysis;
}

} // namespace velmora::database
