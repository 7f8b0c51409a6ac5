#pragma once

#include "database/views/querybuilder/QueryBuilderModel.h"
#include "platform/TaskOwner.h"
#include "sites/rails/ModelRegistry.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace velmora {
class ProjectSite;
}

namespace velmora::database::querybuilder {

class QueryOutputPane;
class QueryResultsView;
class SegmentedPicker;
class VisualQueryBuilderView;

// The "ActiveRecord Query Builder" page of one site: it discovers the project's models, takes a
// base model, lets the joins and conditions be built visually, and shows the query as ActiveRecord
// code, SQL and an analysis, regenerated on every change. The texts are for reading and copying;
// nothing here runs them. "Execute" is a placeholder that opens an empty result after a second.
class QueryBuilderView : public QWidget {
    Q_OBJECT
public:
    explicit QueryBuilderView(ProjectSite& site, QWidget* parent = nullptr);
    ~QueryBuilderView() override;

    ModelRegistry& modelRegistry() { return m_registry; }
    const QueryAST& currentQuery() const { return m_query.query(); }
    const std::optional<ActiveRecordModel>& selectedModel() const { return m_selectedModel; }
    QueryBuilderMode viewMode() const { return m_viewMode; }
    const QString& generatedCode() const { return m_generatedCode; }
    const QString& generatedSQL() const { return m_generatedSQL; }
    const std::optional<QueryAnalysis>& queryAnalysis() const { return m_queryAnalysis; }
    bool isExecuting() const { return m_isExecuting; }
    const std::optional<QueryExecutionResult>& executionResults() const { return m_executionResults; }
    bool showingResults() const { return m_showingResults; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    VisualQueryBuilderView* visualBuilder() const;
    QueryResultsView* resultsSheet() const;

    void discover();
    void selectModel(std::optional<ActiveRecordModel> model);
    void setViewMode(QueryBuilderMode mode);
    void clearQuery();
    void execute();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildModelRow();
    QWidget* buildMainArea();
    QWidget* buildBuilderPane();
    void regenerate();
    void refreshModels();
    void refreshModelRow();
    void refreshBuilder();
    void refreshControls();
    void finishExecution(const QString& code);

    ProjectSite& m_site;
    QueryBinding m_query;
    std::optional<ActiveRecordModel> m_selectedModel;
    QueryBuilderMode m_viewMode = QueryBuilderMode::Visual;
    QString m_generatedCode;
    QString m_generatedSQL;
    std::optional<QueryAnalysis> m_queryAnalysis;
    bool m_isExecuting = false;
    std::optional<QueryExecutionResult> m_executionResults;
    bool m_showingResults = false;
    std::optional<QString> m_errorMessage;

    SegmentedPicker* m_modePicker = nullptr;
    QPushButton* m_execute = nullptr;
    QProgressBar* m_executing = nullptr;
    QToolButton* m_discover = nullptr;
    QWidget* m_modelRow = nullptr;
    QComboBox* m_modelPicker = nullptr;
    QLabel* m_modelFacts = nullptr;
    QWidget* m_analysisBadge = nullptr;
    QStackedWidget* m_mainArea = nullptr;
    QPushButton* m_clear = nullptr;
    QScrollArea* m_builderScroll = nullptr;
    QueryOutputPane* m_output = nullptr;
    QPointer<QueryResultsView> m_resultsSheet;

    // The schema reading runs here, off the main thread; it carries only the project path and
    // reports back through a guarded pointer. Destroyed after the registry, waiting for its block
    // with a bound.
    TaskOwner m_discovery{QStringLiteral("querybuilder.discovery")};
    ModelRegistry m_registry{m_discovery};
};

// The page for the site's Database tab.
QWidget* makeQueryBuilder(ProjectSite& site, QWidget* parent = nullptr);

} // namespace velmora::database::querybuilder
