/*
 * Builds the query builder page and keeps it in step with the model registry and the shared query.
 * Discovery fills the registry, whose signals rebuild the model picker and choose the visible
 * page. Picking a model replaces the query and rebuilds the builder pane. A change to the query
 * goes through regenerate(), which derives code, SQL and analysis from it and passes them to the
 * output pane. The refresh methods redraw from the members, so state has to be changed before the
 * matching refresh is called.
 */
#include "database/views/querybuilder/QueryBuilderView.h"
#include "ui/AccessibleRole.h"

#include "database/views/querybuilder/BuilderHosts.h"
#include "database/views/querybuilder/BuilderWidgets.h"
#include "database/views/querybuilder/QueryAnalysisViews.h"
#include "database/views/querybuilder/QueryOutputPane.h"
#include "models/ProjectSite.h"
#include "platform/views/SymbolIcons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::querybuilder {

using namespace Qt::StringLiterals;
using ui::TextStyle;

namespace {
// Indices into m_mainArea. They must match the order in which buildMainArea() adds its pages:
// loading, no models, split.
constexpr int kLoadingPage = 0;
constexpr int kNoModelsPage = 1;
constexpr int kSplitPage = 2;
constexpr std::chrono::milliseconds kExecutionDelay{1000};
} // namespace

// Null before the first run and again once the dialog has been closed, because the sheet deletes
// itself and the guarded pointer follows. Check the result before using it.
QueryResultsView* QueryBuilderView::resultsSheet() const {
    return m_resultsSheet;
}

QueryBuilderView::QueryBuilderView(ProjectSite& site, QWidget* parent)
    : QWidget(parent)
    , m_site(site) {
    setWindowTitle(u"Query Builder"_s);
    setAccessibleName(u"Query Builder"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ui::makeDivider(this));
    layout->addWidget(buildMainArea(), 1);

    // Connected only after both build calls, since the slots use widgets such as m_mainArea,
    // m_modelRow and m_output without checking them for null.
    connect(&m_query, &QueryBinding::changed, this, &QueryBuilderView::regenerate);
    connect(&m_registry, &ModelRegistry::modelsChanged, this, &QueryBuilderView::refreshModels);
    connect(&m_registry, &ModelRegistry::isLoadingChanged, this, &QueryBuilderView::refreshModels);
    // No signal has arrived yet, so the first state is drawn by hand: the picker with its
    // placeholder row, the prompt to select a model, and the controls for an empty query.
    refreshModels();
    refreshBuilder();
    refreshControls();
}

QueryBuilderView::~QueryBuilderView() = default;

QWidget* QueryBuilderView::buildHeader() {
    auto* header = new ui::Card(this);
    QVBoxLayout* column = header->contentLayout();
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(ui::makeLabel(u"ActiveRecord Query Builder"_s, TextStyle::Title2, header));
    titles->addWidget(ui::makeLabel(u"Build complex queries visually or with code"_s, TextStyle::Subheadline,
                                    header, true));
    titleRow->addLayout(titles);
    titleRow->addStretch(1);

    m_modePicker = new SegmentedPicker(u"View Mode"_s, modeChoices(), header);
    m_modePicker->setFixedWidth(250);
    m_executing = new QProgressBar(header);
    // A range of 0 to 0 makes Qt draw a busy indicator instead of a percentage; nothing ever sets
    // a value on it.
    m_executing->setRange(0, 0);
    m_executing->setFixedSize(40, 10);
    m_executing->setTextVisible(false);
    m_executing->setAccessibleName(u"Executing"_s);
    m_execute = ui::makeButton(u"Execute"_s, ui::ButtonKind::Prominent, header);
    m_execute->setIcon(SymbolIcons::icon(u"play.fill"_s, Qt::white));
    m_discover = new QToolButton(header);
    m_discover->setIcon(SymbolIcons::icon(u"arrow.clockwise"_s, ui::currentColors().text));
    m_discover->setAccessibleName(u"Discover Models"_s);
    m_discover->setToolTip(u"Discover Models"_s);
    titleRow->addWidget(m_modePicker);
    titleRow->addSpacing(12);
    titleRow->addWidget(m_executing);
    titleRow->addWidget(m_execute);
    titleRow->addSpacing(12);
    titleRow->addWidget(m_discover);
    column->addLayout(titleRow);
    column->addWidget(buildModelRow());

    // The index is cast straight to the enum, so modeChoices() has to list its entries in enum
    // order: 0 is Visual, 1 is Code, 2 is Hybrid.
    connect(m_modePicker, &SegmentedPicker::currentChanged, this,
            [this](int index) { setViewMode(QueryBuilderMode(index)); });
    connect(m_execute, &QPushButton::clicked, this, &QueryBuilderView::execute);
    connect(m_discover, &QToolButton::clicked, this, &QueryBuilderView::discover);
    return header;
}

QWidget* QueryBuilderView::buildModelRow() {
    m_modelRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_modelRow);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* label = colouredLabel(u"Base Model:"_s, TextStyle::Subheadline, ui::currentColors().text, 500);
    row->addWidget(label);
    m_modelPicker = new ui::ComboBox(m_modelRow);
    m_modelPicker->setAccessibleName(u"Base Model"_s);
    m_modelPicker->setFixedWidth(200);
    label->setBuddy(m_modelPicker);
    row->addWidget(m_modelPicker);
    m_modelFacts = ui::makeLabel({}, TextStyle::Caption, m_modelRow, true);
    m_modelFacts->setAccessibleName(u"Base Model Facts"_s);
    row->addWidget(m_modelFacts);
    row->addStretch(1);
    // activated fires only when the user picks an entry, not when code moves the selection. Row 0
    // is the placeholder, so row n stands for models[n - 1]: row 3 selects models[2], while row 0
    // or a row past the list selects no model.
    connect(m_modelPicker, &QComboBox::activated, this, [this](int index) {
        const auto& models = m_registry.models();
        selectModel(index > 0 && size_t(index - 1) < models.size() ? std::optional(models[size_t(index - 1)])
                                                                   : std::nullopt);
    });
    return m_modelRow;
}

QWidget* QueryBuilderView::buildMainArea() {
    m_mainArea = new QStackedWidget(this);
    auto* loading = new QWidget(m_mainArea);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->setSpacing(16);
    loadingColumn->addStretch(1);
    auto* spinner = new QProgressBar(loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(120);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(ui::makeLabel(u"Discovering Rails models..."_s, TextStyle::Headline, loading), 0,
                             Qt::AlignHCenter);
    QLabel* analyzing = ui::makeLabel(u"Analyzing schema files and inferring model relationships"_s,
                                      TextStyle::Subheadline, loading, true);
    analyzing->setAlignment(Qt::AlignCenter);
    loadingColumn->addWidget(analyzing);
    loadingColumn->addStretch(1);
    m_mainArea->addWidget(loading);

    auto* none = new ui::EmptyState(u"cylinder.split.1x2"_s, u"No Models Found"_s,
                                    u"No Rails models could be discovered from the schema files. Make sure "
                                    u"this is a Rails project with a "
                                    u"valid schema.rb file."_s,
                                    m_mainArea);
    connect(none->addAction(u"Retry Discovery"_s), &QPushButton::clicked, this, &QueryBuilderView::discover);
    m_mainArea->addWidget(none);

    auto* split = new QSplitter(Qt::Horizontal, m_mainArea);
    // Dragging the handle stops at each pane's minimum width of 400 instead of folding the pane
    // away.
    split->setChildrenCollapsible(false);
    split->addWidget(buildBuilderPane());
    m_output = new QueryOutputPane(split);
    split->addWidget(m_output);
    m_mainArea->addWidget(split);
    return m_mainArea;
}

// The pane is created without a parent; adding it to the splitter gives it one. Its scroll area
// stays empty until refreshBuilder() installs the first content.
QWidget* QueryBuilderView::buildBuilderPane() {
    auto* pane = new QWidget;
    pane->setMinimumWidth(400);
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new ui::Card(pane);
    auto* row = new QHBoxLayout;
    header->contentLayout()->addLayout(row);
    row->addWidget(ui::makeLabel(u"Query Builder"_s, TextStyle::Headline, header));
    row->addStretch(1);
    m_clear = ui::makeButton(u"Clear Query"_s, ui::ButtonKind::Bordered, header);
    ui::setSmallControl(m_clear);
    row->addWidget(m_clear);
    layout->addWidget(header);
    layout->addWidget(ui::makeDivider(pane));
    m_builderScroll = new QScrollArea(pane);
    m_builderScroll->setWidgetResizable(true);
    m_builderScroll->setFrameShape(QFrame::NoFrame);
    // A permanent scroll bar keeps the usable width constant, so the builders do not shift
    // sideways when joins or conditions make them taller than the view.
    m_builderScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(m_builderScroll, 1);
    connect(m_clear, &QPushButton::clicked, this, &QueryBuilderView::clearQuery);
    return pane;
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Skipping them limits discovery to shows made by the application, which includes each
// return to the page after it was hidden.
void QueryBuilderView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous())
        discover();
}

// Nothing is redrawn here; the outcome reaches the page through the registry's modelsChanged and
// isLoadingChanged signals.
void QueryBuilderView::discover() {
    m_registry.loadModels(m_site);
}

void QueryBuilderView::selectModel(std::optional<ActiveRecordModel> model) {
    if (model == m_selectedModel)
        return; // the same entry chosen again changes nothing
    m_selectedModel = std::move(model);
    if (m_selectedModel) {
        m_query.set(freshQuery(m_selectedModel->name, m_selectedModel->tableName));
        // set() announces only a value that differs, so this direct call rebuilds the outputs in
        // either case. A repeated run derives the same texts from the same query.
        regenerate();
    }
    refreshModelRow();
    // The builder widgets receive their model when constructed, so another model needs new
    // widgets. m_selectedModel must already hold it at this point.
    refreshBuilder();
    refreshControls();
}

// The mode is stored before the picker is moved. Should the picker report that move through
// currentChanged, the nested call finds the mode unchanged and returns at once, so the builder is
// not rebuilt twice.
void QueryBuilderView::setViewMode(QueryBuilderMode mode) {
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    m_modePicker->setCurrent(int(mode));
    refreshBuilder();
}

// Drops joins and conditions but keeps the chosen model and the view mode. Without a model the new
// query has an empty base model, which makes regenerate() blank the outputs.
void QueryBuilderView::clearQuery() {
    m_query.set(m_selectedModel ? freshQuery(m_selectedModel->name, m_selectedModel->tableName) : freshQuery({}));
    regenerate();
}

// Runs on every announced query change and directly after a reset. An empty base model means there
// is nothing to generate: code, SQL and analysis are then cleared together, so no text of an
// earlier query stays visible and execute() finds no code to run.
void QueryBuilderView::regenerate() {
    const QueryAST& query = m_query.query();
    if (!query.baseModel.isEmpty()) {
        m_generatedCode = ActiveRecordGenerator::generateActiveRecordCode(query);
        m_generatedSQL = ActiveRecordGenerator::generateSQL(query);
        m_queryAnalysis = ActiveRecordGenerator::analyzeQuery(query);
    } else {
        m_generatedCode.clear();
        m_generatedSQL.clear();
        m_queryAnalysis.reset();
    }
    m_output->display(m_generatedCode, m_generatedSQL, m_queryAnalysis);
    // Has to follow the update of m_queryAnalysis, because the badge in the model row is built
    // from it.
    refreshModelRow();
    refreshControls();
}

void QueryBuilderView::refreshModels() {
    const auto& models = m_registry.models();
    // Loading takes precedence over the list, so a repeated discovery shows the loading page even
    // when models from an earlier one are still present. Only an idle registry is judged by
    // whether it is empty.
    m_mainArea->setCurrentIndex(m_registry.isLoading() ? kLoadingPage
                                : models.empty()       ? kNoModelsPage
                                                       : kSplitPage);
    m_modelRow->setVisible(!models.empty());
    m_discover->setEnabled(!m_registry.isLoading());
    // Clearing and refilling the combo box changes its current index several times; the blocker
    // keeps those intermediate states from its listeners until the method returns.
    QSignalBlocker block(m_modelPicker);
    m_modelPicker->clear();
    m_modelPicker->addItem(u"Select a model..."_s);
    // Starts at the placeholder row and moves only if the selected model is found again in the new
    // list. A match at i = 2 gives row 3, because the placeholder takes row 0.
    int current = 0;
    for (size_t i = 0; i < models.size(); ++i) {
        m_modelPicker->addItem(models[i].name);
        if (m_selectedModel && models[i] == *m_selectedModel)
            current = int(i) + 1;
    }
    m_modelPicker->setCurrentIndex(current);
}

void QueryBuilderView::refreshModelRow() {
    QStringList facts;
    if (m_selectedModel) {
        // For a table "users" with 5 attributes and 2 associations the joined text reads "(users)
        // • 5 attributes  • 2 associations".
        facts << u"("_s + m_selectedModel->tableName + u')'
              << u"\u2022 %1 attributes"_s.arg(m_selectedModel->attributes.size())
              << u"\u2022 %1 associations"_s.arg(m_selectedModel->associations.size());
    }
    m_modelFacts->setText(facts.join(u"  "_s));
    m_modelFacts->setVisible(m_selectedModel.has_value());
    // The badge is replaced, not updated. Deleting the widget also takes it out of the row's
    // layout, and the pointer is reset because without an analysis no new badge is made and the
    // next call would delete the old address again.
    delete m_analysisBadge;
    m_analysisBadge = nullptr;
    if (m_queryAnalysis) {
        m_analysisBadge = new QueryAnalysisIndicator(*m_queryAnalysis, m_modelRow);
        m_modelRow->layout()->addWidget(m_analysisBadge);
    }
}

// Rebuilds the whole builder pane for the current model and mode. Edits survive this because the
// builders work on the shared m_query rather than on a query of their own.
void QueryBuilderView::refreshBuilder() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(16);
    if (!m_selectedModel) {
        column->setContentsMargins(40, 40, 40, 40);
        column->addStretch(1);
        column->addWidget(symbolLabel(u"arrow.up"_s, ui::currentColors().secondaryText, 24, content), 0,
                          Qt::AlignHCenter);
        column->addWidget(ui::makeLabel(u"Select a base model to start building your query"_s,
                                        TextStyle::Subheadline, content, true),
                          0, Qt::AlignHCenter);
    } else {
        // The three tests combine per mode: Visual passes only the first, Code only the last, and
        // Hybrid all three, which puts the divider between the two builders.
        if (m_viewMode != QueryBuilderMode::Code)
            column->addWidget(new VisualQueryBuilderView(*m_selectedModel, m_registry, m_query, content));
        if (m_viewMode == QueryBuilderMode::Hybrid)
            column->addWidget(ui::makeDivider(content));
        if (m_viewMode != QueryBuilderMode::Visual)
            column->addWidget(new CodeQueryBuilderView(*m_selectedModel, m_registry, m_query, content));
    }
    // Keeps the builders at the top of a tall pane; together with the leading stretch of the
    // no-model case it centres the prompt vertically.
    column->addStretch(1);
    m_builderScroll->setWidget(content); // deletes the previous content
}

// Looked up on each call instead of stored, since refreshBuilder() replaces the content. The
// result is null in Code mode or without a model, and must not be kept across a rebuild.
VisualQueryBuilderView* QueryBuilderView::visualBuilder() const {
    return m_builderScroll->widget() ? m_builderScroll->widget()->findChild<VisualQueryBuilderView*>()
                                     : nullptr;
}

void QueryBuilderView::refreshControls() {
    m_clear->setEnabled(!m_query.query().isEmpty());
    // Requires a base model and no run in progress, so a second click cannot start an overlapping
    // run; execute() checks the running flag again for direct callers.
    m_execute->setEnabled(!m_query.query().baseModel.isEmpty() && !m_isExecuting);
    m_execute->setText(m_isExecuting ? u"Executing..."_s : u"Execute"_s);
    m_execute->setIcon(m_isExecuting ? QIcon() : SymbolIcons::icon(u"play.fill"_s, Qt::white));
    m_executing->setVisible(m_isExecuting);
}

void QueryBuilderView::execute() {
    if (m_generatedCode.isEmpty() || m_isExecuting)
        return;
    m_isExecuting = true;
    m_errorMessage.reset();
    refreshControls();
    // The code is captured by value, so edits made during the delay do not change the query the
    // result reports. With the page as context object, the timer's callback is dropped if the page
    // is destroyed first.
    QTimer::singleShot(kExecutionDelay, this, [this, code = m_generatedCode] { finishExecution(code); });
}

void QueryBuilderView::finishExecution(const QString& code) {
    // Every run yields the same fixed time, a count of 0 and no rows; only the query text varies.
    m_executionResults = QueryExecutionResult{code, 0.123, 0, {}, {}};
    m_isExecuting = false;
    m_showingResults = true;
    refreshControls();
    m_resultsSheet = new QueryResultsView(*m_executionResults, this);
    // Closing destroys the dialog and thereby resets m_resultsSheet. The result itself stays
    // available in m_executionResults.
    m_resultsSheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_resultsSheet, &QDialog::finished, this, [this] { m_showingResults = false; });
    // open() shows the dialog window-modally and returns at once, so the end of the dialog is
    // learned from the finished signal connected above.
    m_resultsSheet->open();
}

// Without a parent the caller owns the page. The page keeps a reference to the site, which
// therefore has to outlive it.
QWidget* makeQueryBuilder(ProjectSite& site, QWidget* parent) {
    return new QueryBuilderView(site, parent);
}

} // namespace velmora::database::querybuilder
