/*
 * Shows the tables of a TableMetadataService in a filterable column and signals the one the user
 * picks. The service owns the full list. A change to it, the search text, the sort order or the
 * system switch leads to updateFilteredTables, which filters the service's list again, gives the
 * result to the model and then refreshes header and content. The delegate paints each row from the
 * model's roles. The highlight goes by table id, not by row, so it outlives a new filter or order.
 */
#include "database/views/schema/TableBrowserSidebar.h"
#include "ui/AccessibleRole.h"
#include "database/views/schema/SchemaWidgets.h"

#include "database/TableMetadataService.h"
#include "platform/views/SymbolIcons.h"
#include "ui/SearchBar.h"
#include "ui/Widgets.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListView>
#include <QLoggingCategory>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

// The sidebar's trace lines; on with QT_LOGGING_RULES="velmora.database.sidebar.debug=true".
Q_LOGGING_CATEGORY(lcTableSidebar, "velmora.database.sidebar", QtInfoMsg)

namespace velmora::database::views {

namespace {

// The position in this array doubles as the row in the sort picker. A picked row is looked up
// here, while setSortBy selects the row with int(option), so the order must match the numeric
// values of the enum.
constexpr TableSortOption kSortOptions[] = {TableSortOption::Name, TableSortOption::RowCount, TableSortOption::Size};

// Gives the value label back through the out parameter, empty at first, so that refreshHeader can
// fill it later. The pointer is written before the function returns, and the label belongs to the
// returned item.
QWidget* statItem(const QString& symbol, const QString& label, QLabel** value, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* column = new QVBoxLayout(item);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    auto* icon = new QLabel(item);
    icon->setPixmap(SymbolIcons::icon(symbol).pixmap(10, 10));
    row->addWidget(icon);
    *value = ui::makeLabel({}, ui::TextStyle::Caption, item);
    row->addWidget(*value);
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(ui::makeLabel(label, ui::TextStyle::Caption2, item, true));
    (*value)->setObjectName(label);
    return item;
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

TableListModel::TableListModel(QObject* parent)
    : QAbstractListModel(parent) {}

// The reset tells attached views to drop what they know of the old rows. m_selectedId stays as it
// is, so the chosen table is highlighted again as soon as a new list contains it.
void TableListModel::setTables(std::vector<DatabaseTableInfo> tables) {
    beginResetModel();
    m_tables = std::move(tables);
    endResetModel();
}

// Announces the whole range, because the row that loses the highlight changes as well as the one
// that gains it, and neither is looked up. An empty list has no first index to announce, but the
// id is still stored and applies to the next list.
void TableListModel::setSelectedId(const QUuid& id) {
    m_selectedId = id;
    if (!m_tables.empty())
        emit dataChanged(index(0), index(int(m_tables.size()) - 1), {SelectedRole});
}

// A valid parent is a table row, and rows have no children in a flat list, hence 0.
int TableListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_tables.size());
}

// checkIndex turns away invalid indexes, those of another model and rows past the end, so the row
// can be used directly as a position in m_tables.
QVariant TableListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const DatabaseTableInfo& table = m_tables[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return table.name;
    case ColumnsTextRole: return QStringLiteral("%1 cols").arg(table.columns.size());
    // The explicit QString gives the variant a finished string, also where the + operator is set
    // to build a lazy QStringBuilder expression.
    case Qt::AccessibleTextRole: return QString(table.name + QStringLiteral(", %1 cols").arg(table.columns.size()));
    // A null id means that nothing is chosen. Without the null test, a table whose own id is null
    // would light up whenever there is no selection.
    case SelectedRole: return !m_selectedId.isNull() && table.id == m_selectedId;
    // Tells the delegate where to leave out the separator: with five tables, row 4 is the last.
    case LastRole: return index.row() == int(m_tables.size()) - 1;
    default: return {};
    }
}

// Paints the whole row itself, without the base class. The column count is measured and drawn
// first, because its width decides how much room is left for the name.
void TableRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const ui::ThemeColors colors = ui::currentColors();
    painter->save();
    // The highlight comes from the model, since the view runs without a selection of its own. It
    // takes precedence, so the fainter focus tint appears just on a row that is not the chosen
    // one.
    if (index.data(TableListModel::SelectedRole).toBool())
        painter->fillRect(option.rect, ui::withOpacity(colors.accent, 0.2));
    else if (option.state & QStyle::State_HasFocus)
        painter->fillRect(option.rect, ui::withOpacity(colors.accent, 0.08));
    const QRect inner = option.rect.adjusted(12, 8, -12, -8);
    QFont small = option.font;
    small.setPointSizeF(option.font.pointSizeF() * 0.85);
    const QString cols = index.data(TableListModel::ColumnsTextRole).toString();
    // Measured in the small font the count is drawn with; the width in the row's own font would
    // leave the wrong gap.
    const int colsWidth = QFontMetrics(small).horizontalAdvance(cols);
    painter->setFont(small);
    painter->setPen(colors.secondaryText);
    painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, cols);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setWeight(QFont::Medium);
    painter->setFont(mono);
    painter->setPen(colors.text);
    // Keeps 8 pixels between name and count. In a row 200 wide, inner is 176 wide; a count 40 wide
    // leaves 176 - 40 - 8 = 128 for the name, and a longer name is elided.
    const QRect nameRect = inner.adjusted(0, 0, -colsWidth - 8, 0);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(mono).elidedText(index.data().toString(), Qt::ElideRight, nameRect.width()));
    // The line starts 12 pixels in, level with the text, and runs to the right edge.
    if (!index.data(TableListModel::LastRole).toBool()) {
        painter->setPen(colors.separator);
        painter->drawLine(option.rect.left() + 12, option.rect.bottom(), option.rect.right(), option.rect.bottom());
    }
    // Undoes the font and pen set above, as the view uses the same painter for the rows that
    // follow.
    painter->restore();
}

// The 16 is the 8 pixels above and below the text that paint takes off, so the two must change
// together. A font height of 17 gives a row of 33.
QSize TableRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {200, QFontMetrics(option.font).height() + 16};
}

// The build order matters: the header labels, search controls and content pages must exist before
// the first updateFilteredTables at the end, which writes to them.
TableBrowserSidebar::TableBrowserSidebar(TableMetadataService& metadataService, QWidget* parent)
    : QWidget(parent)
    , m_service(metadataService)
    , m_model(new TableListModel(this)) {
    setAccessibleName(QStringLiteral("Tables"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(ui::makeDivider(this));
    layout->addWidget(makeSearchSection());
    layout->addWidget(ui::makeDivider(this));

    // The page order is fixed: loading is 0, the list 1 and the empty state 2. refreshContent
    // switches by these numbers, and content() casts the current index to the Content enum.
    m_content = new QStackedWidget(this);
    m_content->addWidget(makeLoadingView(QStringLiteral("Loading tables..."), m_content));

    m_list = new QListView(m_content);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TableRowDelegate(m_list));
    m_list->setAccessibleName(QStringLiteral("Table list"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Turned off because the highlight follows the model's selected id, which the page can also
    // set from outside. A view selection would be a second, separate state.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    connect(m_list, &QListView::clicked, this, &TableBrowserSidebar::select);
    connect(m_list, &QListView::activated, this, &TableBrowserSidebar::select);
    m_content->addWidget(m_list);
    // A lasting page around the replaceable empty state, so that swapping the EmptyState leaves
    // the page numbers of the stack alone.
    m_emptyHolder = new QWidget(m_content);
    new QVBoxLayout(m_emptyHolder);
    m_content->addWidget(m_emptyHolder);
    layout->addWidget(m_content, 1);

    // The count passed along serves the trace only; the filter reads the tables from the service
    // itself. With this as context object, the connection ends with the sidebar.
    connect(&m_service, &TableMetadataService::tablesChanged, this, [this] {
        qCDebug(lcTableSidebar).noquote() << "DEBUG: Received tables update - count:" << m_service.tables().size();
        updateFilteredTables(m_service.tables().size());
    });
    // Loading changes which page is shown, not which tables match, so the rows are not filtered
    // again.
    connect(&m_service, &TableMetadataService::isLoadingChanged, this, [this] {
        qCDebug(lcTableSidebar).noquote() << "DEBUG: Loading state changed:" << boolText(m_service.isLoading());
        refreshContent();
    });
    qCDebug(lcTableSidebar).noquote() << "DEBUG: TableBrowserSidebar onAppear - tables count:" << m_service.tables().size();
    // The service may hold its tables already, in which case no signal would bring them here.
    // Without a source count, the trace prints -1.
    updateFilteredTables();
}

QWidget* TableBrowserSidebar::makeHeader() {
    auto* header = new QWidget(this);
    // The style below selects by this name, which keeps the background on the header itself; a
    // bare rule would pass down to its child widgets.
    header->setObjectName(QStringLiteral("sidebarHeader"));
    header->setStyleSheet(QStringLiteral("#sidebarHeader { background: %1; }").arg(ui::currentColors().controlBackground.name()));
    auto* column = new QVBoxLayout(header);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    auto* label = ui::makeLabel(QStringLiteral("Tables"), ui::TextStyle::Headline, header);
    title->addWidget(label);
    title->addStretch(1);
    m_count = ui::makeLabel({}, ui::TextStyle::Caption, header, true);
    m_count->setAccessibleName(QStringLiteral("Listed tables"));
    // HexArgb keeps the alpha of the faded colour; the plain colour name would drop it and give a
    // solid badge.
    m_count->setStyleSheet(QStringLiteral("padding: 2px 6px; border-radius: 4px; background: %1;")
                               .arg(ui::withOpacity(ui::currentColors().secondaryText, 0.2).name(QColor::HexArgb)));
    title->addWidget(m_count);
    column->addLayout(title);
    // One widget around the three figures lets refreshHeader hide them together and statistics()
    // ask a single visibility.
    m_stats = new QWidget(header);
    auto* stats = new QHBoxLayout(m_stats);
    stats->setContentsMargins(0, 0, 0, 0);
    stats->setSpacing(12);
    stats->addWidget(statItem(QStringLiteral("tablecells"), QStringLiteral("Total"), &m_total, m_stats));
    stats->addWidget(statItem(QStringLiteral("eye.slash"), QStringLiteral("System"), &m_systemCount, m_stats));
    stats->addWidget(statItem(QStringLiteral("number"), QStringLiteral("Rows"), &m_rows, m_stats));
    stats->addStretch(1);
    column->addWidget(m_stats);
    return header;
}

QWidget* TableBrowserSidebar::makeSearchSection() {
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setSpacing(8);
    m_search = new ui::SearchBar(QStringLiteral("Search tables and columns..."), section);
    connect(m_search, &ui::SearchBar::textChanged, this, &TableBrowserSidebar::setSearchText);
    column->addWidget(m_search);
    auto* controls = new QHBoxLayout;
    m_sort = new ui::ComboBox(section);
    m_sort->setAccessibleName(QStringLiteral("Sort by"));
    m_sort->setToolTip(QStringLiteral("Sort by"));
    // The picker is filled before its signal is connected, because adding the first item moves the
    // current index from -1 to 0 and would already call setSortBy.
    for (TableSortOption option : kSortOptions)
        m_sort->addItem(SymbolIcons::icon(symbolName(option)), rawValue(option));
    // The clamp turns -1, a picker with nothing current, into the first option. Its upper bound 2
    // is the last position in kSortOptions and has to grow with that array.
    connect(m_sort, &QComboBox::currentIndexChanged, this,
            [this](int index) { setSortBy(kSortOptions[std::clamp(index, 0, 2)]); });
    controls->addWidget(m_sort, 1);
    m_system = new QToolButton(section);
    m_system->setText(QStringLiteral("System"));
    m_system->setAccessibleName(QStringLiteral("System"));
    m_system->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_system->setCheckable(true);
    m_system->setAutoRaise(true);
    connect(m_system, &QToolButton::toggled, this, &TableBrowserSidebar::setShowSystemTables);
    controls->addWidget(m_system);
    column->addLayout(controls);
    // Gives the button its first icon. The checked state is already false like m_showSystem, so no
    // toggled signal results.
    refreshSystemToggle();
    return section;
}

// Reached from typing as well as from code. The text is stored before the search bar is written,
// so the textChanged that setText sets off comes back with an equal text and returns at once, and
// the list is filtered once per change.
void TableBrowserSidebar::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    if (m_search->text() != text)
        m_search->setText(text);
    qCDebug(lcTableSidebar).noquote() << QString(QStringLiteral("DEBUG: Search text changed: '") + text + u'\'');
    updateFilteredTables();
}

// Stores the flag before refreshSystemToggle checks the button; the toggled signal this may cause
// then finds nothing changed and stops.
void TableBrowserSidebar::setShowSystemTables(bool show) {
    if (show == m_showSystem)
        return;
    m_showSystem = show;
    refreshSystemToggle();
    qCDebug(lcTableSidebar).noquote() << "DEBUG: Show system tables changed:" << boolText(show);
    updateFilteredTables();
}

// Works like the other setters: m_sortBy is set first, so the index change in the picker does not
// start a second update.
void TableBrowserSidebar::setSortBy(TableSortOption option) {
    if (option == m_sortBy)
        return;
    m_sortBy = option;
    m_sort->setCurrentIndex(int(option));
    qCDebug(lcTableSidebar).noquote() << "DEBUG: Sort by changed:" << caseName(option);
    updateFilteredTables();
}

void TableBrowserSidebar::refreshSystemToggle() {
    m_system->setChecked(m_showSystem);
    m_system->setIcon(SymbolIcons::icon(m_showSystem ? QStringLiteral("eye") : QStringLiteral("eye.slash")));
}

// Starts from the service's full list each time, so shortening the search text brings rows back.
// The model must be filled before the two refresh calls, since both read the listed tables from
// it.
void TableBrowserSidebar::updateFilteredTables(std::optional<size_t> sourceCount) {
    const auto& all = m_service.tables();
    auto list = views::filteredTables(all, m_searchText, m_showSystem, m_sortBy);
    // Tracing runs the filter a second time, so it is skipped while the category is off. It has to
    // come before the list is moved into the model.
    if (lcTableSidebar().isDebugEnabled())
        traceUpdate(sourceCount, list);
    m_model->setTables(std::move(list));
    qCDebug(lcTableSidebar).noquote() << "DEBUG: filteredTables updated on main thread with" << m_model->tables().size()
                                      << "items";
    qCDebug(lcTableSidebar).noquote() << "DEBUG: tableList rendering with" << m_model->tables().size()
                                      << "tables:" << nameList(m_model->tables());
    refreshHeader();
    refreshContent();
}

// The trail of one update, step by step, for the debug log.
void TableBrowserSidebar::traceUpdate(std::optional<size_t> sourceCount, const std::vector<DatabaseTableInfo>& result) {
    const auto& all = m_service.tables();
    const auto debug = [] { return QMessageLogger().debug(lcTableSidebar()).noquote(); };
    debug() << "DEBUG: updateFilteredTables called with" << (sourceCount ? qint64(*sourceCount) : -1)
            << "source tables, metadataService has" << all.size();
    debug() << "DEBUG: Total tables:" << all.size();
    debug() << "DEBUG: Show system tables:" << boolText(m_showSystem);
    debug() << QString(QStringLiteral("DEBUG: Search text: '") + m_searchText + u'\'');
    size_t count = all.size();
    if (!m_showSystem) {
        // Filters once more without search text to learn how many tables the system filter alone
        // leaves. With ten tables, three of them system tables, and a search that finds two, the
        // trace reads "7 (was 10)" and then "2 (was 7)".
        const size_t kept = views::filteredTables(all, {}, false, m_sortBy).size();
        debug() << QStringLiteral("DEBUG: After filtering system tables: %1 (was %2)").arg(kept).arg(count);
        count = kept;
    }
    if (!m_searchText.isEmpty())
        debug() << QStringLiteral("DEBUG: After search filter: %1 (was %2)").arg(result.size()).arg(count);
    debug() << "DEBUG: Final filtered tables:" << nameList(result);
    debug() << "DEBUG: Setting filteredTables to" << result.size() << "items";
}

// The badge counts the listed tables, while the three figures cover all tables of the service, so
// a search changes the badge alone. With no tables at all, both are hidden.
void TableBrowserSidebar::refreshHeader() {
    const auto& all = m_service.tables();
    m_count->setVisible(!all.empty());
    m_stats->setVisible(!all.empty());
    m_count->setText(QString::number(m_model->tables().size()));
    int64_t rows = 0;
    int system = 0;
    for (const DatabaseTableInfo& table : all) {
        // A table of unknown row count adds nothing: 5, unknown and 7 make 12.
        rows += table.rowCount.value_or(0);
        system += table.isSystemTable() ? 1 : 0;
    }
    m_total->setText(QString::number(all.size()));
    m_systemCount->setText(QString::number(system));
    m_rows->setText(groupedNumber(rows));
}

// Loading goes first, so rows still in the model are covered while the service works. The empty
// page comes up only when loading is over and the model has no rows.
void TableBrowserSidebar::refreshContent() {
    if (m_service.isLoading()) {
        m_content->setCurrentIndex(0);
        return;
    }
    if (!m_model->tables().empty()) {
        m_content->setCurrentIndex(1);
        return;
    }
    const bool searching = !m_searchText.isEmpty();
    delete m_empty;
    m_empty = new ui::EmptyState(searching ? QStringLiteral("magnifyingglass") : QStringLiteral("tablecells"),
                                 searching ? QStringLiteral("No Matching Tables") : QStringLiteral("No Tables Found"),
                                 searching ? QStringLiteral("No tables match your search criteria")
                                           : QStringLiteral("This database doesn't contain any tables"),
                                 m_emptyHolder);
    if (searching) {
        QPushButton* clear = m_empty->addAction(QStringLiteral("Clear Search"));
        ui::setButtonKind(clear, ui::ButtonKind::Bordered);
        connect(clear, &QPushButton::clicked, this, [this] { setSearchText({}); });
    }
    m_emptyHolder->layout()->addWidget(m_empty);
    m_content->setCurrentIndex(2);
}

void TableBrowserSidebar::select(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // A copy, because a receiver of tableSelected may cause a new table list, and a reference into
    // the model's vector would then dangle.
    const DatabaseTableInfo table = m_model->tables()[size_t(index.row())];
    std::printf("Selected table: %s\n", qPrintable(table.name));
    // Output to a pipe or file is buffered; the flush brings the line out at once.
    std::fflush(stdout);
    m_model->setSelectedId(table.id);
    emit tableSelected(table);
}

// No table becomes the null id, which the model reads as no highlight. Nothing is emitted, so the
// page can call this from its tableSelected handler without a loop.
void TableBrowserSidebar::setSelectedTable(const std::optional<DatabaseTableInfo>& table) {
    m_model->setSelectedId(table ? table->id : QUuid());
}

// isVisibleTo asks whether the badge would show if the sidebar did, so the answer also holds
// before the window is on screen.
QString TableBrowserSidebar::countBadgeText() const {
    return m_count->isVisibleTo(this) ? m_count->text() : QString();
}

// Reads the texts back from the labels, so it reports what refreshHeader last wrote, and gives an
// empty list while the figures are hidden.
QStringList TableBrowserSidebar::statistics() const {
    if (!m_stats->isVisibleTo(this))
        return {};
    return {m_total->text() + QStringLiteral(" Total"), m_systemCount->text() + QStringLiteral(" System"),
            m_rows->text() + QStringLiteral(" Rows")};
}

TableBrowserSidebar::Content TableBrowserSidebar::content() const {
    return Content(m_content->currentIndex());
}

} // namespace velmora::database::views
