/*
 * Draws the schema browser as a mirror of the tab's model. Clicks, picks and typing only write to
 * the model; its schemaChanged signal then runs refresh(), which sets header, page, list, details
 * and diagram from the model's present state. The table list points at records the model owns and
 * the diagram shares them, so a refresh reaches both even while their page is hidden. The widgets
 * are built once in the constructor, except the detail view, made per table, and the diagram, made
 * when first needed.
 */
#include "database/sitetab/views/SchemaBrowserView.h"
#include "ui/AccessibleRole.h"

#include "database/views/schema/RelationshipDiagramView.h"
#include "database/views/schema/SchemaWidgets.h"
#include "database/views/schema/TableDetailView.h"
#include "platform/views/SymbolIcons.h"
#include "ui/SearchBar.h"
#include "ui/Theme.h"
#include "ui/Widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::sitetab::views {

namespace {

QWidget* emptyPanel(const QString& symbol, const QString& title, const QString& description, QWidget* parent) {
    auto* panel = new ui::EmptyState(symbol, title, description, parent);
    panel->setAccessibleName(title);
    return panel;
}

} // namespace

// Takes pointers only; the records stay with their owner and must live as long as they are listed
// here. The full reset makes attached views drop the indexes they hold into the old rows.
void SchemaTableListModel::setTables(std::vector<const DatabaseTable*> tables) {
    beginResetModel();
    m_tables = std::move(tables);
    endResetModel();
}

// A row has no children: answering 0 for a valid parent keeps the list flat.
int SchemaTableListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_tables.size());
}

// Counts of zero are left out, except for columns: 5 columns, 1 index and no foreign key give "5
// columns • 1 indexes".
QString SchemaTableListModel::detailText(const DatabaseTable& table) {
    QString text = QStringLiteral("%1 columns").arg(table.columns.size());
    if (!table.indexes.empty())
        text += QStringLiteral(" • %1 indexes").arg(table.indexes.size());
    if (!table.foreignKeys.empty())
        text += QStringLiteral(" • %1 relationships").arg(table.foreignKeys.size());
    return text;
}

QVariant SchemaTableListModel::data(const QModelIndex& index, int role) const {
    // Besides an unset index this turns away one of another model or with a row past the end, so
    // the lookup below stays within m_tables.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DatabaseTable& table = *m_tables[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return QString(table.name + QLatin1Char('\n') + detailText(table));
    case Qt::AccessibleTextRole:
    case NameRole: return table.name;
    case DetailRole: return detailText(table);
    case Qt::DecorationRole:
        // There is one icon per row, and foreign keys win over timestamps: a table with both shows
        // the link, while its tooltip names both on two lines.
        if (!table.foreignKeys.empty())
            return SymbolIcons::icon(QStringLiteral("link"), ui::namedColor(ui::NamedColor::Green));
        if (table.hasTimestamps())
            return SymbolIcons::icon(QStringLiteral("clock"), ui::namedColor(ui::NamedColor::Blue));
        return {};
    case Qt::ToolTipRole: {
        QStringList help;
        if (table.hasTimestamps())
            help << QStringLiteral("Has timestamps");
        if (!table.foreignKeys.empty())
            help << QStringLiteral("Has relationships");
        return help.isEmpty() ? QVariant() : QVariant(help.join(QLatin1Char('\n')));
    }
    default: return {};
    }
}

SchemaBrowserView::SchemaBrowserView(SiteDatabaseModel& model, ProjectSite& site, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_site(site) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(ui::makeDivider(this));
    m_states = new QStackedWidget(this);
    m_loading = database::views::makeLoadingView(QStringLiteral("Loading schema files..."), m_states);
    m_noFiles = emptyPanel(QStringLiteral("cylinder"), QStringLiteral("No Schema Files Found"),
                           QStringLiteral("No schema.rb files found in this Rails project"), m_states);
    m_diagramMode = new QStackedWidget(m_states);
    m_noSchema = emptyPanel(QStringLiteral("circle.hexagongrid"), QStringLiteral("No Schema Selected"),
                            QStringLiteral("Select a schema file to view the relationship diagram"), m_diagramMode);
    m_diagramMode->addWidget(m_noSchema);
    // The braced list needs one element type, hence the cast. buildListMode() runs here and must
    // have run before refresh(), which uses the list widgets.
    for (QWidget* page : {m_loading, m_noFiles, buildListMode(), static_cast<QWidget*>(m_diagramMode)})
        m_states->addWidget(page);
    layout->addWidget(m_states, 1);
    connect(&m_model, &SiteDatabaseModel::schemaChanged, this, &SchemaBrowserView::refresh);
    // No signal announces the state the model is already in, so the first refresh is called by
    // hand, after the widgets it touches exist.
    refresh();
}

QWidget* SchemaBrowserView::buildHeader() {
    auto* header = new QWidget(this);
    ui::fillWithControlBackground(header);
    auto* layout = new QVBoxLayout(header);
    layout->setSpacing(12);
    auto* modeRow = new QHBoxLayout;
    auto* group = new QButtonGroup(header);
    for (SchemaViewMode mode : {SchemaViewMode::List, SchemaViewMode::Diagram}) {
        QToolButton* button = database::views::makeTabButton(viewModeSymbol(mode), viewModeText(mode), header);
        group->addButton(button);
        connect(button, &QToolButton::clicked, this, [this, mode] { m_model.setViewMode(mode); });
        modeRow->addWidget(button);
        (mode == SchemaViewMode::List ? m_listButton : m_diagramButton) = button;
    }
    modeRow->addStretch(1);
    layout->addLayout(modeRow);
    layout->addLayout(buildFileRow(header));
    return header;
}

QHBoxLayout* SchemaBrowserView::buildFileRow(QWidget* header) {
    auto* fileRow = new QHBoxLayout;
    m_filePicker = new ui::ComboBox(header);
    m_filePicker->setAccessibleName(QStringLiteral("Schema File"));
    m_filePicker->setFixedWidth(250);
    // activated comes from the person's choice, not from refreshHeader() filling the box, so a
    // refresh selects no file by itself. An item's index is also the file's place in
    // schemaFiles(), since the items are added in that order.
    connect(m_filePicker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_model.schemaFiles().size())
            m_model.setSelectedSchema(m_model.schemaFiles()[size_t(index)]);
    });
    fileRow->addWidget(m_filePicker);
    m_search = new ui::SearchBar(QStringLiteral("Search tables and columns..."), header);
    m_search->setMinimumWidth(240);
    m_search->setMaximumWidth(300);
    connect(m_search, &ui::SearchBar::textChanged, this, [this](const QString& text) { m_model.setSearchText(text); });
    fileRow->addWidget(m_search);
    fileRow->addStretch(1);
    auto* counts = new QVBoxLayout;
    counts->setSpacing(2);
    m_tableCount = ui::makeLabel(QString(), ui::TextStyle::Caption, header, true);
    m_version = ui::makeLabel(QString(), ui::TextStyle::Caption, header, true);
    counts->addWidget(m_tableCount, 0, Qt::AlignRight);
    counts->addWidget(m_version, 0, Qt::AlignRight);
    fileRow->addLayout(counts);
    return fileRow;
}

QWidget* SchemaBrowserView::buildListMode() {
    m_listMode = new QWidget(this);
    auto* split = new QHBoxLayout(m_listMode);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);
    auto* left = new QWidget(m_listMode);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto* listHeader = new QHBoxLayout;
    listHeader->setContentsMargins(12, 8, 12, 8);
    listHeader->addWidget(ui::makeLabel(QStringLiteral("Tables"), ui::TextStyle::Headline, left));
    listHeader->addStretch(1);
    m_listCount = ui::makeLabel(QString(), ui::TextStyle::Caption, left, true);
    listHeader->addWidget(m_listCount);
    leftLayout->addLayout(listHeader);
    leftLayout->addWidget(ui::makeDivider(left));
    m_listStates = new QStackedWidget(left);
    m_tables = new SchemaTableListModel(this);
    m_list = new QListView(m_listStates);
    m_list->setAccessibleName(QStringLiteral("Tables"));
    m_list->setModel(m_tables);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSpacing(2);
    // Connected after setModel(), which creates the selection model this signal belongs to.
    // currentChanged covers the mouse and the arrow keys alike.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_model.setSelectedTable(*m_tables->tables()[size_t(index.row())]);
    });
    m_noMatch = emptyPanel(QStringLiteral("magnifyingglass"), QStringLiteral("No Matching Tables"),
                           QStringLiteral("No tables match your search criteria"), m_listStates);
    m_listStates->addWidget(m_list);
    m_listStates->addWidget(m_noMatch);
    leftLayout->addWidget(m_listStates, 1);
    m_detailHost = new QStackedWidget(m_listMode);
    m_selectTable = emptyPanel(QStringLiteral("cylinder"), QStringLiteral("Select a Table"),
                               QStringLiteral("Choose a table from the list to view its details"), m_detailHost);
    m_detailHost->addWidget(m_selectTable);
    split->addWidget(left, 1);
    auto* divider = new QFrame(m_listMode);
    divider->setFrameShape(QFrame::VLine);
    split->addWidget(divider);
    split->addWidget(m_detailHost, 1);
    return m_listMode;
}

QToolButton* SchemaBrowserView::modeButton(SchemaViewMode mode) const {
    return mode == SchemaViewMode::List ? m_listButton : m_diagramButton;
}

// In diagram mode the page is itself a stack, so the answer is its inner page: the diagram or the
// "No Schema Selected" panel.
QWidget* SchemaBrowserView::currentState() const {
    QWidget* page = m_states->currentWidget();
    if (page == m_diagramMode)
        return m_diagramMode->currentWidget();
    return page;
}

void SchemaBrowserView::refresh() {
    refreshHeader();
    // Loading is asked before the empty check: during a first reading there may be no files yet,
    // and the page would claim that none were found.
    if (m_model.isLoadingSchema())
        m_states->setCurrentWidget(m_loading);
    else if (m_model.schemaFiles().empty())
        m_states->setCurrentWidget(m_noFiles);
    else if (m_model.viewMode() == SchemaViewMode::List)
        m_states->setCurrentWidget(m_listMode);
    else
        m_states->setCurrentWidget(m_diagramMode);
    // Run whichever page is shown, also while loading, because the list and the diagram must leave
    // the records of a replaced reading even when hidden.
    refreshList();
    refreshDetail();
    refreshDiagram();
}

void SchemaBrowserView::refreshHeader() {
    m_listButton->setChecked(m_model.viewMode() == SchemaViewMode::List);
    m_diagramButton->setChecked(m_model.viewMode() == SchemaViewMode::Diagram);
    const auto& files = m_model.schemaFiles();
    const SchemaFile* selected = m_model.selectedSchema();
    m_filePicker->setVisible(!files.empty());
    // Clearing and filling the box moves its current index, so the selected file is found again by
    // id. The index stays at -1, no choice, when no file matches.
    m_filePicker->clear();
    int current = -1;
    for (size_t i = 0; i < files.size(); ++i) {
        m_filePicker->addItem(files[i].displayName() + QStringLiteral("   ") + files[i].relativePath);
        if (selected && files[i].id == selected->id)
            current = int(i);
    }
    m_filePicker->setCurrentIndex(current);
    m_search->setVisible(selected != nullptr);
    // Text typed in the field has already gone to the model; writing back only a different text
    // leaves the field alone while the person types.
    if (m_search->text() != m_model.searchText())
        m_search->setText(m_model.searchText());
    m_tableCount->setVisible(selected != nullptr);
    m_version->setVisible(selected && selected->schemaVersion);
    if (selected) {
        m_tableCount->setText(QStringLiteral("%1 tables").arg(selected->tables.size()));
        m_version->setText(QStringLiteral("Version: ") + selected->schemaVersion.value_or(QString()));
    }
}

void SchemaBrowserView::refreshList() {
    std::vector<const DatabaseTable*> shown = m_model.filteredTables();
    const SchemaFile* selected = m_model.selectedSchema();
    m_listCount->setVisible(selected != nullptr);
    // Matches against all tables: 3 matches in a file of 12 read "3 of 12". Counted here, before
    // shown is moved into the list model.
    if (selected)
        m_listCount->setText(QStringLiteral("%1 of %2").arg(shown.size()).arg(selected->tables.size()));
    const bool noMatch = shown.empty() && !m_model.searchText().isEmpty();
    m_listStates->setCurrentWidget(noMatch ? m_noMatch : static_cast<QWidget*>(m_list));
    // The same records of the same reading: a new reading's records are new ones.
    if (shown != m_tables->tables()) {
        QSignalBlocker block(m_list->selectionModel());
        m_tables->setTables(std::move(shown));
    }
    const auto& table = m_model.selectedTable();
    // The row is looked up by id, as a filter moves it. When the filter hides the selected table
    // no row is set, yet its details stay, since refreshDetail() asks the model and not the list.
    for (size_t row = 0; row < m_tables->tables().size(); ++row) {
        if (table && m_tables->tables()[row]->id == table->id) {
            // Without the block the new current row would reach the currentChanged handler and be
            // written to the model in the middle of showing the model's own change.
            QSignalBlocker block(m_list->selectionModel());
            m_list->setCurrentIndex(m_tables->index(int(row)));
        }
    }
}

void SchemaBrowserView::refreshDetail() {
    const auto& table = m_model.selectedTable();
    if (!table) {
        m_detailHost->setCurrentWidget(m_selectTable);
        return;
    }
    // The same table keeps its view, with whatever the person has open in it, so a search or a
    // change of mode does not rebuild it.
    if (m_detail && m_detailTable == table->id) {
        m_detailHost->setCurrentWidget(m_detail);
        return;
    }
    // The old view stays alive until the event loop runs again, after the signal handlers that led
    // here have returned.
    if (m_detail)
        m_detail->deleteLater();
    auto* detail = new database::views::TableDetailView(*table, m_site, m_detailHost);
    connect(detail, &database::views::TableDetailView::startSiteRequested, this, &SchemaBrowserView::startSiteRequested);
    m_detail = detail;
    m_detailTable = table->id;
    m_detailHost->addWidget(m_detail);
    m_detailHost->setCurrentWidget(m_detail);
}

void SchemaBrowserView::refreshDiagram() {
    // The diagram shares the reading's tables. It is made when first shown; once made it follows
    // every new reading, so that it never keeps one that the model has let go.
    const SchemaFile* selected = m_model.selectedSchema();
    if (!selected) {
        // A null m_diagramSchema means the diagram was already given the tables for no selection,
        // so this happens once and not on every refresh.
        if (m_diagram && !m_diagramSchema.isNull()) {
            m_diagram->setTables(m_model.selectedTables());
            m_diagramSchema = QUuid();
        }
        m_diagramMode->setCurrentWidget(m_noSchema);
        return;
    }
    if (!m_diagram) {
        if (m_model.viewMode() != SchemaViewMode::Diagram)
            return;
        m_diagram = new database::views::RelationshipDiagramView({}, m_diagramMode);
        connect(m_diagram, &database::views::RelationshipDiagramView::tableSelected, this,
                [this](const DatabaseTable& table) { m_model.setSelectedTable(table); });
        m_diagramMode->addWidget(m_diagram);
    }
    // A new diagram has no tables and m_diagramSchema is still null, so its first refresh passes
    // here as well; later ones do only when the selected file's id changes.
    if (m_diagramSchema != selected->id) {
        m_diagram->setTables(m_model.selectedTables());
        m_diagramSchema = selected->id;
    }
    // Set on every refresh and after setTables(), so that the selection is applied to the tables
    // now shown.
    m_diagram->setSelectedTable(m_model.selectedTable());
    m_diagramMode->setCurrentWidget(m_diagram);
}

} // namespace velmora::database::sitetab::views
