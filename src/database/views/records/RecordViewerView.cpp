/*
 * Shows one page of a table's rows in a grid, with sorting, filters, paging, export and a sheet
 * for a single record. Loads are started on the service with a callback that reports success or
 * failure, while the page itself is picked up in syncFromService, which the service's change
 * signals trigger and which ends in updateControls. updateControls alone chooses the content page
 * and enables the buttons, from the service's state, the model's page and m_failure. Each load
 * takes a ticket from m_loads, and a callback whose ticket has gone stale leaves the view alone.
 */
#include "database/views/records/RecordViewerView.h"

#include "database/DataService.h"
#include "database/views/records/ExportOptionsView.h"
#include "database/views/records/RecordDetailView.h"
#include "database/views/records/RecordFilterPanel.h"
#include "database/views/records/RecordSheets.h"
#include "database/views/records/RecordsTableModel.h"
#include "platform/views/SymbolIcons.h"
#include "ui/SearchBar.h"
#include "ui/Widgets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTableView>

#include <cstdio>

namespace velmora::database::records {

namespace {

QPushButton* symbolButton(const QString& symbol, const QString& text, QWidget* parent) {
    auto* button = ui::makeButton(text, ui::ButtonKind::Bordered, parent);
    button->setIcon(SymbolIcons::icon(symbol, ui::currentColors().text));
    return button;
}

// The one line a failed background load leaves: the screen itself shows no alert.
void reportFailure(const QString& prefix, const QString& error) {
    std::fprintf(stdout, "%s\n", qPrintable(prefix + error));
    std::fflush(stdout);
}

} // namespace

RecordViewerView::RecordViewerView(const DatabaseTableInfo& table, DataService& dataService, QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_service(dataService)
    , m_model(new RecordsTableModel(this)) {
    setAccessibleName(tr("Records"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The toolbar, filter box and content have to be built before the syncFromService call at the
    // end, which reaches into all three through updateControls.
    layout->addWidget(buildToolbar());
    layout->addWidget(ui::makeDivider(this));
    m_filters = new RecordFilterPanel(this);
    m_filters->setColumns(m_table.columns);
    m_filterBox = new QWidget(this);
    auto* filterLayout = new QVBoxLayout(m_filterBox);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->setSpacing(0);
    filterLayout->addWidget(m_filters);
    filterLayout->addWidget(ui::makeDivider(m_filterBox));
    m_filterBox->setVisible(false);
    layout->addWidget(m_filterBox);
    layout->addWidget(buildContent(), 1);

    // A filtersChanged signal loads again from page 1, while filtersEdited only brings the
    // controls up to date.
    connect(m_filters, &RecordFilterPanel::filtersChanged, this, &RecordViewerView::loadData);
    connect(m_filters, &RecordFilterPanel::filtersEdited, this, &RecordViewerView::updateControls);
    connect(m_model, &RecordsTableModel::selectionCountChanged, this, &RecordViewerView::updateControls);
    // The braced list compiles because the four signals share one member pointer type; a signal
    // with other parameters needs its own connect.
    for (auto signal : {&DataService::currentTableDataChanged, &DataService::isLoadingChanged,
                        &DataService::currentPageChanged, &DataService::totalPagesChanged})
        connect(&m_service, signal, this, &RecordViewerView::syncFromService);
    // The signals tell only of later changes, so a page the service already holds for this table
    // is picked up here.
    syncFromService();
}

RecordViewerView::~RecordViewerView() = default;

QWidget* RecordViewerView::buildToolbar() {
    auto* bar = new QFrame(this);
    // The style rule below selects by this name, which keeps the background from spreading to the
    // labels and buttons inside the bar.
    bar->setObjectName(QStringLiteral("RecordToolbar"));
    bar->setStyleSheet(QStringLiteral("#RecordToolbar { background: %1; }")
                           .arg(ui::currentColors().controlBackground.name()));
    auto* row = new QHBoxLayout(bar);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = ui::makeLabel(m_table.name, ui::TextStyle::Headline, bar);
    m_subtitle = ui::makeLabel({}, ui::TextStyle::Caption, bar, true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);
    row->addStretch(1);
    row->setSpacing(8);
    m_search = new ui::SearchBar(tr("Search records..."), bar);
    m_search->setFixedWidth(200);
    connect(m_search->field(), &QLineEdit::returnPressed, this, &RecordViewerView::loadData);
    row->addWidget(m_search);
    m_filterButton = symbolButton(QStringLiteral("line.3.horizontal.decrease.circle"), tr("Filters"), bar);
    connect(m_filterButton, &QPushButton::clicked, this, [this] {
        m_filterBox->setVisible(!m_filterBox->isVisible());
        updateControls();
    });
    row->addWidget(m_filterButton);
    m_exportButton = symbolButton(QStringLiteral("square.and.arrow.up"), tr("Export"), bar);
    connect(m_exportButton, &QPushButton::clicked, this, &RecordViewerView::openExport);
    row->addWidget(m_exportButton);
    m_refreshButton = symbolButton(QStringLiteral("arrow.clockwise"), {}, bar);
    // The button carries only an icon, so this name is what screen readers announce and what
    // findButton matches.
    m_refreshButton->setAccessibleName(tr("Refresh"));
    m_refreshButton->setToolTip(tr("Refresh"));
    connect(m_refreshButton, &QPushButton::clicked, this, &RecordViewerView::refresh);
    row->addWidget(m_refreshButton);
    return bar;
}

QWidget* RecordViewerView::buildContent() {
    m_content = new QStackedWidget(this);
    m_loading = new QWidget(m_content);
    auto* loading = new QVBoxLayout(m_loading);
    loading->setSpacing(16);
    loading->addStretch(1);
    auto* spinner = new QProgressBar(m_loading);
    // An empty range turns the bar into a busy indicator, as the length of a load isn't known.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(160);
    spinner->setTextVisible(false);
    spinner->setAccessibleName(tr("Loading"));
    loading->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* loadingText =
        ui::makeLabel(tr("Loading table data..."), ui::TextStyle::Subheadline, m_loading, true);
    loading->addWidget(loadingText, 0, Qt::AlignHCenter);
    // A sort or count on an unindexed column of a large table can take a while; the user may stop it.
    auto* stop = ui::makeButton(tr("Stop Loading"), ui::ButtonKind::Bordered, m_loading);
    // Only the service is told to stop. The ticket in m_loads isn't cancelled here, so this click
    // alone doesn't make the view ignore the load's callback.
    connect(stop, &QPushButton::clicked, this, [this] { m_service.cancelLoads(); });
    loading->addWidget(stop, 0, Qt::AlignHCenter);
    loading->addStretch(1);

    m_noTable = new ui::EmptyState(QStringLiteral("tablecells"), tr("Select a Table"),
                                   tr("Choose a table from the sidebar to view its data"), m_content);
    m_noData = new ui::EmptyState(QStringLiteral("tablecells"), tr("No Data"),
                                  tr("This table doesn't contain any data"), m_content);

    m_gridPage = new QWidget(m_content);
    auto* gridLayout = new QVBoxLayout(m_gridPage);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    m_grid = new QTableView(m_gridPage);
    m_grid->setAccessibleName(tr("Records Grid"));
    m_grid->setModel(m_model);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells aren't edited in place; a row opens in a RecordDetailView instead.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(false);
    m_grid->setTextElideMode(Qt::ElideRight);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setSortIndicatorShown(false);
    m_grid->horizontalHeader()->setDefaultSectionSize(kColumnWidth + 16);
    m_grid->horizontalHeader()->setMinimumSectionSize(40);
    m_grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Section 0 holds the ticks, so section n stands for columns[n - 1]. With 5 columns the
    // sections 1 to 5 are valid, hence the "<=" in the bounds check.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section == RecordsTableModel::kCheckColumn)
            m_model->toggleAll();
        else if (m_model->page() && size_t(section) <= m_model->page()->columns.size())
            sortBy(m_model->page()->columns[size_t(section - 1)].name);
    });
    // A click in the tick column must not open the record's sheet.
    connect(m_grid, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() != RecordsTableModel::kCheckColumn)
            openRecord(index.row());
    });
    // Activation, such as pressing Enter, opens the current row from any column, the tick column
    // included.
    connect(m_grid, &QTableView::activated, this,
            [this](const QModelIndex& index) { openRecord(index.row()); });
    auto* tickAll = new QAction(tr("Select All Rows"), m_grid);
    tickAll->setShortcut(QKeySequence::SelectAll);
    // The key works only while the grid itself has the focus, so in the search field the same key
    // still selects the typed text.
    tickAll->setShortcutContext(Qt::WidgetShortcut);
    connect(tickAll, &QAction::triggered, m_model, &RecordsTableModel::toggleAll);
    m_grid->addAction(tickAll);
    auto* tickRow = new QAction(tr("Tick Row"), m_grid);
    tickRow->setShortcut(Qt::Key_Space);
    // Limited to the grid for the same reason: elsewhere Space types a blank or presses the
    // focused button.
    tickRow->setShortcutContext(Qt::WidgetShortcut);
    connect(tickRow, &QAction::triggered, this, [this] { m_model->toggleRow(m_grid->currentIndex().row()); });
    m_grid->addAction(tickRow);
    // The header's click by keyboard: the column of the current cell.
    auto* sortHere = new QAction(tr("Sort by This Column"), m_grid);
    sortHere->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    sortHere->setShortcutContext(Qt::WidgetShortcut);
    connect(sortHere, &QAction::triggered, this, [this] {
        const int column = m_grid->currentIndex().column();
        // Without a current cell the column is -1, and the tick column is 0. Neither has an entry
        // in columns, and 0 would lead to an index below the first one.
        if (column > 0 && m_model->page() && size_t(column) <= m_model->page()->columns.size())
            sortBy(m_model->page()->columns[size_t(column - 1)].name);
    });
    m_grid->addAction(sortHere);
    gridLayout->addWidget(m_grid, 1);
    // The footer takes m_gridPage as its parent, so that page has to exist by now.
    gridLayout->addWidget(buildFooter());

    // The casts give the list a single element type. buildFailurePage runs while the list is made
    // and sets m_failed, which updateControls needs later.
    for (QWidget* page : {m_loading, static_cast<QWidget*>(m_noTable), static_cast<QWidget*>(m_noData),
                          m_gridPage, buildFailurePage()})
        m_content->addWidget(page);
    return m_content;
}

// Where a load that failed (a locked or damaged database) says why, with Retry.
QWidget* RecordViewerView::buildFailurePage() {
    m_failed = new QWidget(m_content);
    m_failed->setAccessibleName(tr("Could Not Load Records"));
    auto* layout = new QVBoxLayout(m_failed);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(ui::makeLabel(tr("Could Not Load Records"), ui::TextStyle::Headline, m_failed), 0,
                      Qt::AlignHCenter);
    m_failureText = ui::makeLabel({}, ui::TextStyle::Subheadline, m_failed, true);
    m_failureText->setTextFormat(Qt::PlainText); // the database's own words
    m_failureText->setWordWrap(true);
    m_failureText->setAlignment(Qt::AlignHCenter);
    // Lets the user select the message and copy it.
    m_failureText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_failureText);
    auto* retry = ui::makeButton(tr("Retry"), ui::ButtonKind::Prominent, m_failed);
    retry->setAccessibleName(tr("Retry"));
    connect(retry, &QPushButton::clicked, this, [this] {
        // m_retry is empty until a first load or refresh has set it.
        if (m_retry)
            m_retry();
    });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return m_failed;
}

QWidget* RecordViewerView::buildFooter() {
    auto* footer = new QFrame(m_gridPage);
    footer->setObjectName(QStringLiteral("RecordFooter"));
    footer->setStyleSheet(QStringLiteral("#RecordFooter { background: %1; }")
                              .arg(ui::currentColors().controlBackground.name()));
    auto* row = new QHBoxLayout(footer);
    row->setSpacing(8);
    m_pageLabel = ui::makeLabel({}, ui::TextStyle::Caption, footer, true);
    row->addWidget(m_pageLabel);
    row->addStretch(1);
    // Makes one paging button and appends it to the row, so the order of the calls below is the
    // order on screen. pageOf is asked at the click, not now: on page 3 Previous asks for page 2,
    // whatever page was shown when the footer was built.
    auto pager = [this, footer, row](const QString& text, auto pageOf) {
        auto* button = ui::makeButton(text, ui::ButtonKind::Bordered, footer);
        ui::setSmallControl(button);
        connect(button, &QPushButton::clicked, this, [this, pageOf] { loadPage(pageOf(m_service)); });
        row->addWidget(button);
        return button;
    };
    m_first = pager(tr("First"), [](const DataService&) { return 1; });
    m_previous = pager(tr("Previous"), [](const DataService& s) { return s.currentPage() - 1; });
    m_pageOf = ui::makeLabel({}, ui::TextStyle::Caption, footer);
    m_pageOf->setContentsMargins(8, 0, 8, 0);
    // Added between the pager calls so that the page count stands between Previous and Next.
    row->addWidget(m_pageOf);
    m_next = pager(tr("Next"), [](const DataService& s) { return s.currentPage() + 1; });
    m_last = pager(tr("Last"), [](const DataService& s) { return s.totalPages(); });
    return footer;
}

void RecordViewerView::setTable(const DatabaseTableInfo& table) {
    // The same table may be passed again, for instance with new columns. Only the title and the
    // filter columns are then renewed, and nothing is loaded.
    const bool renamed = table.name != m_table.name;
    if (renamed) {
        // A sort belongs to its table: the next table has its own columns.
        m_sorts.insert(m_table.name, {m_sortColumn, m_sortDirection});
        // A table without a saved entry gets a default Sort. All this has to happen before m_table
        // is replaced, because the old name is the key the outgoing sort is saved under.
        const Sort next = m_sorts.value(table.name);
        m_sortColumn = next.column;
        m_sortDirection = next.direction;
    }
    m_table = table;
    m_title->setText(m_table.name);
    m_filters->setColumns(m_table.columns);
    if (!renamed)
        return;
    m_loads.cancel(); // a completion of the old table's load no longer speaks for this view
    // Takes the old table's rows off the grid at once, as the service's page no longer bears this
    // table's name.
    syncFromService();
    // A hidden view waits: showEvent loads when it appears.
    if (isVisible())
        loadData();
}

void RecordViewerView::loadData() {
    // Starts over at page 1, since a changed sort or filter puts other rows on the page the user
    // was on.
    startLoad(1, QStringLiteral("Failed to load table data: "));
}

void RecordViewerView::loadPage(int page) {
    startLoad(page, QStringLiteral("Failed to load page: "));
}

void RecordViewerView::startLoad(int page, const QString& failurePrefix) {
    const JobTracker::Ticket load = m_loads.start();
    // Without this, updateControls would go back to the old failure page as soon as loading ends.
    // The screen itself changes only at the next updateControls.
    m_failure.reset();
    // The sort is kept by value because showFailure sets the members back to the sort of the page
    // still held, before the user can press Retry.
    m_retry = [this, page, failurePrefix, sort = Sort{m_sortColumn, m_sortDirection}] {
        m_sortColumn = sort.column; // the sort that failed, asked for again
        m_sortDirection = sort.direction;
        startLoad(page, failurePrefix);
    };
    // The answer may come after the view is gone; the pointer is then null and the callback
    // returns without touching it.
    QPointer<RecordViewerView> self(this);
    // Raises a page below 1, such as Previous asked for on page 1, to the first page. There is no
    // upper limit here.
    m_service.loadTableData(m_table.name, std::max(1, page), m_sortColumn, m_sortDirection,
                            m_filters->filters(),
                            [self, load, failurePrefix](const DataResult<void>& r) {
                                // Reported ahead of the check below, so a failure leaves its line
                                // even when the view is gone or the load was replaced.
                                if (!r)
                                    reportFailure(failurePrefix, r.error().message());
                                if (!self || load.isStale())
                                    return;
                                if (!r)
                                    self->showFailure(failurePrefix + r.error().message());
                                // An empty string stands for success.
                                emit self->loadFinished(r ? QString() : r.error().message());
                            });
}

// The page shown before stays in the service; the chevron goes back to the sort it was found with
// rather than claim the one that failed.
void RecordViewerView::showFailure(const QString& message) {
    m_failure = message;
    m_failureText->setText(message);
    const auto& shown = m_service.currentTableData();
    // False when the service holds no page or one of another table; the sort then falls back to
    // none, ascending.
    const bool ours = shown && shown->tableName == m_table.name;
    m_sortColumn = ours ? shown->sortColumn : std::nullopt;
    m_sortDirection = ours ? shown->sortDirection : SortDirection::Ascending;
    // Comes last because it draws the chevron from the sort set above and, through updateControls,
    // turns to the failure page once m_failure is set.
    syncFromService();
}

void RecordViewerView::refresh() {
    // The service reloads its own table and page; a page of another table is not reloaded here.
    if (!m_service.currentTableData() || m_service.currentTableData()->tableName != m_table.name)
        return loadData();
    const JobTracker::Ticket load = m_loads.start();
    m_failure.reset();
    // Goes through refresh again, so the check of whose page the service holds is repeated at that
    // time.
    m_retry = [this] { refresh(); };
    QPointer<RecordViewerView> self(this);
    m_service.refreshData([self, load](const DataResult<void>& r) {
        const QString prefix = QStringLiteral("Failed to refresh data: ");
        if (!r)
            reportFailure(prefix, r.error().message());
        // The same order as in startLoad: report first, then drop an answer this view no longer
        // waits for.
        if (!self || load.isStale())
            return;
        if (!r)
            self->showFailure(prefix + r.error().message());
        emit self->loadFinished(r ? QString() : r.error().message());
    });
}

void RecordViewerView::sortBy(const QString& column) {
    // An unset sort equals no column, so a first click sorts ascending. Clicking name, name, age
    // gives name ascending, name descending, age ascending; no click takes the sort away.
    if (m_sortColumn == column) {
        m_sortDirection = m_sortDirection == SortDirection::Ascending ? SortDirection::Descending
                                                                      : SortDirection::Ascending;
    } else {
        m_sortColumn = column;
        m_sortDirection = SortDirection::Ascending;
    }
    loadData();
}

void RecordViewerView::openRecord(int row) {
    // Null when the row has no record. The lines below rely on this check when they use the
    // model's page without testing it.
    const DatabaseRecord* record = m_model->recordAt(row);
    if (!record)
        return;
    // Works on a copy, so the columns and key flags filled in below don't reach m_table.
    DatabaseTableInfo table = m_table;
    // A table that came without its columns borrows those of the page shown.
    if (table.columns.empty())
        table.columns = m_model->page()->columns;
    // The page knows every column of a composite key; each of them stays as it is.
    for (ColumnInfo& column : table.columns)
        for (const ColumnInfo& shown : m_model->page()->columns)
            if (shown.name == column.name && shown.isPrimaryKey)
                column.isPrimaryKey = true;
    // Columns marked as keys above are refused by isEditable, which keeps the values that address
    // the row from being edited.
    auto* sheet = new RecordDetailView(*record, table, m_service, this);
    // open() returns at once and leaves the sheet running, so nobody here can delete it; it
    // deletes itself when closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void RecordViewerView::openExport() {
    // The same condition enables the Export button in updateControls. The sheet is given the page
    // in the grid, not the whole table.
    if (!m_model->page() || m_model->page()->rows.empty())
        return;
    auto* sheet = new ExportOptionsView(*m_model->page(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

QWidget* RecordViewerView::currentContent() const {
    return m_content->currentWidget();
}

QPushButton* RecordViewerView::button(const QString& accessibleName) const {
    return findButton(this, accessibleName);
}

void RecordViewerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, such as restoring a minimized window, and
    // needs no new load. Showing the view from within the program does load, back at page 1.
    if (!event->spontaneous())
        loadData();
}

// Minimizing the window is spontaneous too and lets a running load go on. Counting is asked for
// separately from loading, so either one is enough to cancel.
void RecordViewerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving the screen: a sort or count still running is of no use any more.
    if (!event->spontaneous() && (m_service.isLoading() || m_service.isCounting()))
        m_service.cancelLoads();
}

void RecordViewerView::syncFromService() {
    const auto& data = m_service.currentTableData();
    // The service may hold another table's page. That one is never put in the grid; the model is
    // emptied instead, unless it already is.
    if (data && data->tableName == m_table.name)
        m_model->setPage(data);
    else if (m_model->page())
        m_model->setPage(std::nullopt);
    QHeaderView* header = m_grid->horizontalHeader();
    // Done after setPage, as sections made for a new page start at the wider default size.
    header->resizeSection(RecordsTableModel::kCheckColumn, 40);
    if (const auto& page = m_model->page()) {
        // The tick column shifts the sections by one: columns[2] is section 3.
        for (size_t i = 0; i < page->columns.size(); ++i)
            if (page->columns[i].name == m_sortColumn)
                // The header draws Qt's ascending order as a downward arrow; the grid shows an
                // upward chevron for ascending and a downward one for descending.
                header->setSortIndicator(int(i) + 1, m_sortDirection == SortDirection::Ascending
                                                         ? Qt::DescendingOrder
                                                         : Qt::AscendingOrder);
    }
    header->setSortIndicatorShown(m_sortColumn.has_value());
    updateControls();
}

void RecordViewerView::updateControls() {
    const auto& page = m_model->page();
    // The order decides. Loading hides an earlier failure, and a failure hides the rows, because
    // the model may still hold the page from before the failed load.
    if (m_service.isLoading())
        m_content->setCurrentWidget(m_loading);
    else if (m_failure)
        m_content->setCurrentWidget(m_failed);
    else if (!page)
        m_content->setCurrentWidget(m_noTable);
    else if (page->rows.empty())
        m_content->setCurrentWidget(m_noData);
    else
        m_content->setCurrentWidget(m_gridPage);
    m_subtitle->setText(page ? page->pageDescription() : QString());
    m_subtitle->setVisible(page.has_value());
    m_pageLabel->setText(m_subtitle->text());
    // The button stays tinted while filters are set even with the panel closed, so the user can
    // tell that rows may be missing.
    const bool filtering = m_filterBox->isVisible() || !m_filters->filters().empty();
    m_filterButton->setStyleSheet(
        filtering ? QStringLiteral("color: %1;").arg(ui::currentColors().accent.name()) : QString());
    m_exportButton->setEnabled(page && !page->rows.empty());
    m_refreshButton->setEnabled(!m_service.isLoading());
    const int current = m_service.currentPage();
    const int total = m_service.totalPages();
    m_pageOf->setText(tr("Page %1 of %2").arg(current).arg(total));
    // On page 1 of 5 only Next and Last work, on page 5 only First and Previous, and on page 1 of
    // 1 none of the four.
    m_first->setEnabled(current >= 2);
    m_previous->setEnabled(current >= 2);
    m_next->setEnabled(current < total);
    m_last->setEnabled(current < total);
}

} // namespace velmora::database::records
