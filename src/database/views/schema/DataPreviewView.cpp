/*
 * Shows a small sample of a table's rows, or the reason there is none, as one of four stacked
 * pages. The owner hands rows, a loading flag and an error to present(), which picks the state,
 * fills the model if there are rows to show and switches the page. Nothing is loaded here: the
 * buttons only emit requests. The site's changed signal is followed too, because the error page
 * offers to start the site while it is not running.
 */
#include "database/views/schema/DataPreviewView.h"
#include "database/views/schema/SchemaWidgets.h"

#include "models/ProjectSite.h"
#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

// Caps rows and columns alike.
constexpr int kShown = 10;

} // namespace

SampleRowsModel::SampleRowsModel(QObject* parent)
    : QAbstractTableModel(parent) {}

// Column names come from the table description, not from the rows, so the headings stand even when
// no rows are given.
void SampleRowsModel::setContent(const DatabaseTable& table, std::vector<TableRow> rows) {
    beginResetModel();
    m_columns.clear();
    for (size_t i = 0; i < table.columns.size() && i < kShown; ++i)
        m_columns << table.columns[i].name;
    // Twelve columns give ten names and the extra "..." column, eleven in all; exactly ten give no
    // extra one.
    m_more = table.columns.size() > kShown;
    if (rows.size() > kShown)
        rows.resize(kShown);
    m_rows = std::move(rows);
    endResetModel();
}

int SampleRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SampleRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size()) + (m_more ? 1 : 0);
}

QVariant SampleRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // The extra column has no name in m_columns, so this has to be known before the list is
    // indexed.
    const bool moreColumn = index.column() >= m_columns.size();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return moreColumn ? QStringLiteral("...") : m_rows[size_t(index.row())].displayValue(m_columns[index.column()]);
    case Qt::FontRole: return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    case Qt::TextAlignmentRole: return moreColumn ? int(Qt::AlignCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant SampleRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section < m_columns.size() ? m_columns[section] : QStringLiteral("...");
}

DataPreviewView::DataPreviewView(const DatabaseTable& table, ProjectSite& site, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_site(&site)
    , m_model(new SampleRowsModel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // The pages are added in the order of the State enum (loading, error, rows, empty), because
    // the enum value is used as the stack index. A new state needs its page at the matching place.
    m_stack->addWidget(makeLoadingView(QStringLiteral("Loading sample data..."), m_stack));

    m_stack->addWidget(makeErrorView({}));

    auto* grid = new QTableView(m_stack);
    grid->setModel(m_model);
    grid->setAccessibleName(QStringLiteral("Sample data"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setDefaultSectionSize(120);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_stack->addWidget(grid);

    auto* empty = new ui::EmptyState(QStringLiteral("tablecells"), QStringLiteral("No Data Preview"),
                                     QStringLiteral("Click 'Load Sample Data' to preview table contents"), m_stack);
    m_load = empty->addAction(QStringLiteral("Load Sample Data"));
    connect(m_load, &QPushButton::clicked, this, &DataPreviewView::loadRequested);
    m_stack->addWidget(empty);
    m_stack->setCurrentIndex(int(State::Empty));

    // Needs the button that makeErrorView() stored above, for the direct call below as much as for
    // later signals.
    connect(&site, &ProjectSite::changed, this, &DataPreviewView::refreshStartSite);
    refreshStartSite();
}

// Loading wins over an error, and an error over rows, so rows passed along with an error are not
// shown. Outside the rows state the model keeps its previous content, hidden behind the other
// page.
void DataPreviewView::present(const std::vector<TableRow>& rows, bool isLoading, const std::optional<QString>& error) {
    if (isLoading)
        m_state = State::Loading;
    else if (error)
        m_state = State::Error;
    else if (!rows.empty())
        m_state = State::Rows;
    else
        m_state = State::Empty;
    // The error page is replaced only when its message changes; the same text again keeps the page
    // and its button.
    if (error && *error != m_error->description()) {
        QWidget* old = m_error;
        // The new page goes in at the error index and pushes the old one up by one; removing the
        // old one brings the later pages back to their places.
        m_stack->insertWidget(int(State::Error), makeErrorView(*error));
        m_stack->removeWidget(old);
        // Deferred, so a present() reached from a click on the old page's button does not destroy
        // that button while it is still emitting.
        old->deleteLater();
    }
    if (m_state == State::Rows)
        m_model->setContent(m_table, rows);
    m_stack->setCurrentIndex(int(m_state));
    // A rebuilt error page has a new button whose visibility has not been set yet.
    refreshStartSite();
}

// Repoints m_error and m_startSite at the new page, so pointers fetched earlier through
// errorView() or startSiteButton() go stale once the page is replaced.
ui::EmptyState* DataPreviewView::makeErrorView(const QString& message) {
    m_error = new ui::EmptyState(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Cannot Load Data"), message,
                                 m_stack);
    m_startSite = m_error->addAction(QStringLiteral("Start Site"));
    connect(m_startSite, &QPushButton::clicked, this, &DataPreviewView::startSiteRequested);
    return m_error;
}

// m_site is a QPointer and turns null when the site is destroyed; the button is then hidden
// instead of a dead object being asked.
void DataPreviewView::refreshStartSite() {
    m_startSite->setVisible(m_site && !m_site->isRunning());
}

} // namespace velmora::database::views
