/*
 * Shows one table under a header of badges and counts, with a stack of pages behind a tab bar.
 * selectTab keeps buttons and pages in step and starts loading when the data tab opens without
 * rows. loadSampleData records its progress in the loading flag, the error, the rows and the row
 * count; refreshData passes the first three to the preview, and refreshRowCount puts the last in
 * the header. The rows are generated and the count is random, neither is read from a database, yet
 * the site must be running.
 */
#include "database/views/schema/TableDetailView.h"
#include "database/views/schema/SchemaWidgets.h"

#include "database/views/schema/CardList.h"
#include "database/views/schema/DataPreviewView.h"
#include "database/views/schema/SchemaListViews.h"
#include "database/views/schema/SchemaTexts.h"
#include "models/ProjectSite.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QHBoxLayout>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

// Sets the order of the buttons, and is the list that the text lookup and the button update run
// through. A tab not named here would have no button.
constexpr TableDetailTab kTabs[] = {TableDetailTab::Columns, TableDetailTab::Indexes, TableDetailTab::Relationships,
                                    TableDetailTab::Data};

// The object name is how countTexts finds these texts among the header's other labels, such as the
// icons and the table name.
QWidget* countLabel(const QString& symbol, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(row);
    icon->setPixmap(SymbolIcons::icon(symbol, ui::currentColors().secondaryText).pixmap(12, 12));
    layout->addWidget(icon);
    auto* label = ui::makeLabel(text, ui::TextStyle::Caption, row, true);
    label->setObjectName(QStringLiteral("countText"));
    layout->addWidget(label);
    row->setAccessibleName(text);
    return row;
}

} // namespace

// These texts label the tabs, form the buttons' object names and are what tableDetailTabFromRaw
// compares with, so a changed text affects all three. The return after the switch covers values
// outside the enum.
QString rawValue(TableDetailTab tab) {
    switch (tab) {
    case TableDetailTab::Columns: return QStringLiteral("Columns");
    case TableDetailTab::Indexes: return QStringLiteral("Indexes");
    case TableDetailTab::Relationships: return QStringLiteral("Relationships");
    case TableDetailTab::Data: return QStringLiteral("Data");
    }
    return {};
}

// Reverses rawValue by trying each tab. The match is exact and case-sensitive: "Data" gives the
// data tab, "data" gives nothing.
std::optional<TableDetailTab> tableDetailTabFromRaw(const QString& raw) {
    for (TableDetailTab tab : kTabs)
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

QString symbolName(TableDetailTab tab) {
    switch (tab) {
    case TableDetailTab::Columns: return QStringLiteral("list.bullet");
    case TableDetailTab::Indexes: return QStringLiteral("magnifyingglass");
    case TableDetailTab::Relationships: return QStringLiteral("link");
    case TableDetailTab::Data: return QStringLiteral("tablecells");
    }
    return {};
}

TableDetailView::TableDetailView(DatabaseTable table, ProjectSite& site, QWidget* parent)
    : QWidget(parent)
    , m_table(std::move(table))
    , m_site(&site) {
    // The parameter was moved into m_table by the initialiser list, so from here on the member has
    // to be read, not the argument.
    setAccessibleName(m_table.name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = makeHeader();
    layout->addWidget(m_header);
    layout->addWidget(ui::makeDivider(this));
    layout->addWidget(makeTabBar());
    layout->addWidget(ui::makeDivider(this));
    // The pages go in by the numeric order of the tabs, because selectTab uses int(tab) as the
    // page index.
    m_content = new QStackedWidget(this);
    m_content->addWidget(new ColumnsView(m_table.columns, m_content));
    m_content->addWidget(makeIndexesView(m_table.indexes, m_content));
    m_content->addWidget(makeRelationshipsView(m_table.foreignKeys, m_content));
    m_preview = new DataPreviewView(m_table, site, m_content);
    connect(m_preview, &DataPreviewView::loadRequested, this, &TableDetailView::loadSampleData);
    connect(m_preview, &DataPreviewView::startSiteRequested, this, &TableDetailView::startSiteRequested);
    m_content->addWidget(m_preview);
    layout->addWidget(m_content, 1);
    // Comes last, since it needs the tab buttons and the pages to exist.
    selectTab(TableDetailTab::Columns);
}

// Each badge appears only if it applies, so a table without timestamps, primary key and foreign
// keys shows just its name in the first row.
QWidget* TableDetailView::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("tableDetailHeader"));
    header->setStyleSheet(QStringLiteral("#tableDetailHeader { background: %1; }")
                              .arg(ui::currentColors().controlBackground.name()));
    auto* column = new QVBoxLayout(header);
    column->setSpacing(8);
    auto* first = new QHBoxLayout;
    QLabel* name = makeSemiboldLabel(m_table.name, ui::TextStyle::Title2, header);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    first->addWidget(name);
    first->addStretch(1);
    first->setSpacing(8);
    if (m_table.hasTimestamps())
        first->addWidget(new TagLabel({QStringLiteral("Timestamps"), ui::NamedColor::Blue}, 4, header));
    if (m_table.primaryKey)
        first->addWidget(new TagLabel({QStringLiteral("PK: ") + *m_table.primaryKey, ui::NamedColor::Green}, 4, header));
    if (!m_table.foreignKeys.empty())
        first->addWidget(new TagLabel({QStringLiteral("%1 FK").arg(m_table.foreignKeys.size()), ui::NamedColor::Orange},
                                      4, header));
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(12);
    // The column count is shown even when it is 0, unlike the index and relationship counts beside
    // it.
    second->addWidget(countLabel(QStringLiteral("list.bullet"), QStringLiteral("%1 columns").arg(m_table.columns.size()), header));
    if (!m_table.indexes.empty())
        second->addWidget(countLabel(QStringLiteral("magnifyingglass"),
                                     QStringLiteral("%1 indexes").arg(m_table.indexes.size()), header));
    if (!m_table.foreignKeys.empty())
        second->addWidget(countLabel(QStringLiteral("link"),
                                     QStringLiteral("%1 relationships").arg(m_table.foreignKeys.size()), header));
    second->addStretch(1);
    m_rowCountLabel = ui::makeLabel({}, ui::TextStyle::Caption, header, true);
    // Stays hidden until a load has produced a number; countTexts leaves it out for as long.
    m_rowCountLabel->hide();
    second->addWidget(m_rowCountLabel);
    column->addLayout(second);
    return header;
}

QWidget* TableDetailView::makeTabBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(0);
    for (TableDetailTab tab : kTabs) {
        QToolButton* button = makeTabButton(symbolName(tab), rawValue(tab), bar);
        button->setObjectName(QStringLiteral("tab") + rawValue(tab));
        // The tab is captured by value, as the loop variable is gone by the time of a click.
        connect(button, &QToolButton::clicked, this, [this, tab] { selectTab(tab); });
        row->addWidget(button);
    }
    row->addStretch(1);
    return bar;
}

// Finds the button by the name makeTabBar gave it, such as "tabData". If the two spellings differ,
// this returns null, and selectTab would dereference it.
QToolButton* TableDetailView::tabButton(TableDetailTab tab) const {
    return findChild<QToolButton*>(QStringLiteral("tab") + rawValue(tab));
}

QWidget* TableDetailView::currentContent() const {
    return m_content->currentWidget();
}

// Sets the state of every button, so just the chosen tab ends up checked, also when a click on the
// current tab has switched its button off.
void TableDetailView::selectTab(TableDetailTab tab) {
    m_selectedTab = tab;
    for (TableDetailTab each : kTabs)
        tabButton(each)->setChecked(each == tab);
    m_content->setCurrentIndex(int(tab));
    // Rows already loaded are kept when the tab is opened again, while an earlier failure is
    // retried. The loading test keeps a quick switch away and back from starting a second timer.
    if (tab == TableDetailTab::Data && m_sampleData.empty() && !m_isLoadingData)
        loadSampleData();
}

void TableDetailView::loadSampleData() {
    // Fails before the loading flag is raised, so the preview gets the message at once and a later
    // visit to the tab can try again.
    if (!m_site || !m_site->isRunning()) {
        m_dataError = QStringLiteral("Site must be running to preview data");
        refreshData();
        return;
    }
    // The flag goes up and the old error is cleared before the refresh, so the preview shows the
    // loading state during the delay.
    m_isLoadingData = true;
    m_dataError.reset();
    refreshData();
    // A main-thread timer bound to this view: it goes with the view.
    QTimer::singleShot(m_sampleDelay, this, [this] {
        m_sampleData = generateSampleData(m_table);
        // The upper bound is exclusive, so the number lies between 100 and 10000. It has no
        // connection with how many rows were generated.
        m_rowCount = int(QRandomGenerator::system()->bounded(100, 10001));
        // Must be lowered before refreshData, or the preview would receive the new rows still
        // marked as loading.
        m_isLoadingData = false;
        refreshRowCount();
        refreshData();
    });
}

// Passes the complete state each time, so the preview does not depend on which part has changed.
void TableDetailView::refreshData() {
    m_preview->present(m_sampleData, m_isLoadingData, m_dataError);
}

// Without a count the label is hidden and keeps its former text, which does no harm as countTexts
// skips a hidden label.
void TableDetailView::refreshRowCount() {
    m_rowCountLabel->setVisible(m_rowCount.has_value());
    if (m_rowCount)
        m_rowCountLabel->setText(QStringLiteral("%1 rows").arg(*m_rowCount));
}

// Collects the texts from the tag widgets themselves, so the result is what the header displays.
QStringList TableDetailView::headerBadges() const {
    QStringList texts;
    for (const TagLabel* tag : m_header->findChildren<TagLabel*>())
        texts << tag->tag().text;
    return texts;
}

// Visibility is asked relative to the header, so the row count is reported even while the view is
// not on screen. It follows the other counts.
QStringList TableDetailView::countTexts() const {
    QStringList texts;
    for (const QLabel* label : m_header->findChildren<QLabel*>(QStringLiteral("countText")))
        texts << label->text();
    if (m_rowCountLabel->isVisibleTo(m_header))
        texts << m_rowCountLabel->text();
    return texts;
}

} // namespace velmora::database::views
