#pragma once

#include "database/views/querybuilder/QueryBuilderModel.h"

#include <QDialog>
#include <QWidget>

// The analysis badge, the analysis panel and the results sheet of the query builder page.
namespace velmora::database::querybuilder {

// One line summing up an analysis: complexity, performance, and the warning count when there is one.
class QueryAnalysisIndicator : public QWidget {
    Q_OBJECT
public:
    explicit QueryAnalysisIndicator(const QueryAnalysis& analysis, QWidget* parent = nullptr);
};

// The whole analysis: complexity and performance, then warnings, suggestions and recommended
// indexes, each section only when its list holds something.
class QueryAnalysisView : public QWidget {
    Q_OBJECT
public:
    explicit QueryAnalysisView(const QueryAnalysis& analysis, QWidget* parent = nullptr);
};

// The sheet opened after an execution. The result is kept, not shown yet.
class QueryResultsView : public QDialog {
    Q_OBJECT
public:
    QueryResultsView(QueryExecutionResult results, QWidget* parent = nullptr);
    const QueryExecutionResult& results() const { return m_results; }

private:
    QueryExecutionResult m_results;
};

} // namespace velmora::database::querybuilder
