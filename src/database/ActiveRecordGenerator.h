#pragma once

#include "database/QueryAST.h"

#include <QStringList>

namespace velmora::database {

enum class QueryComplexity { Simple, Intermediate, Complex };
enum class PerformanceEstimate { Excellent, Good, Fair, Poor };

template <> struct EnumTexts<QueryComplexity> {
    static constexpr std::array<std::pair<QueryComplexity, const char*>, 3> table{
        {{QueryComplexity::Simple, "Simple"},
         {QueryComplexity::Intermediate, "Intermediate"},
         {QueryComplexity::Complex, "Complex"}}};
};
template <> struct EnumTexts<PerformanceEstimate> {
    static constexpr std::array<std::pair<PerformanceEstimate, const char*>, 4> table{
        {{PerformanceEstimate::Excellent, "Excellent"},
         {PerformanceEstimate::Good, "Good"},
         {PerformanceEstimate::Fair, "Fair"},
         {PerformanceEstimate::Poor, "Poor"}}};
};

struct QueryAnalysis {
    QueryComplexity complexity = QueryComplexity::Simple;
    QStringList warnings;
    QStringList suggestions;
    PerformanceEstimate estimatedPerformance = PerformanceEstimate::Excellent;
    QStringList recommendedIndexes; // duplicates removed, in no particular order
};

// Renders a visual query as one line of SQL, as a chain of ActiveRecord calls, and grades it.
// The texts are for display and copying only: names and values stand in them as the user wrote
// them, and nothing here runs them. Stateless.
class ActiveRecordGenerator {
public:
    static QString generateSQL(const QueryAST& query);
    static QString generateActiveRecordCode(const QueryAST& query);
    static QueryAnalysis analyzeQuery(const QueryAST& query);
    static PerformanceEstimate estimatePerformance(const QueryAST& query);
    static QStringList recommendIndexes(const QueryAST& query);

    // The base model lower-cased and pluralized: BlogPost -> blogposts.
    static QString tableName(const QueryAST& query);
};

} // namespace velmora::database
