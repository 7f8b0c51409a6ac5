/*
 * Shows one table record as four pages, three of detail cards and one of SQL text, switched by a
 * bar of tab buttons. The constructor builds the bar, then the page stack, and selects a section
 * last, because selecting touches both. Two conventions tie the parts together: a section's
 * enumerator value is its page's index in the stack, and its raw value both labels its button and
 * forms the object name the button is found by. The view keeps its own copy of the table and
 * builds the cards and text once, so a changed table needs a new view.
 */
#include "database/views/schema/TableStructureView.h"
#include "database/views/schema/SchemaWidgets.h"

#include "database/views/schema/SchemaCards.h"
#include "database/views/schema/SchemaListViews.h"
#include "database/views/schema/SchemaTexts.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

// Sets the left-to-right order of the buttons and is the list that parsing and selection walk. A
// section left out here would get no button and could not be parsed from its raw value.
constexpr StructureSection kSections[] = {StructureSection::Columns, StructureSection::Indexes,
                                          StructureSection::Constraints, StructureSection::Sql};

QString sectionSymbol(StructureSection section) {
    switch (section) {
    case StructureSection::Columns: return QStringLiteral("tablecells");
    case StructureSection::Indexes: return QStringLiteral("magnifyingglass");
    case StructureSection::Constraints: return QStringLiteral("link");
    case StructureSection::Sql: return QStringLiteral("doc.text");
    }
    return {};
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    return makeSemiboldLabel(text, ui::TextStyle::Title2, parent);
}

// The content arrives with another parent and is moved under the new page, which then owns it;
// cardList() relies on that when it searches the page's children. The stretch of 1 gives the
// content the height the title leaves.
QWidget* titledPage(const QString& title, QWidget* content, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(16);
    layout->addWidget(sectionTitle(title, page));
    content->setParent(page);
    layout->addWidget(content, 1);
    return page;
}

} // namespace

// These texts are more than labels: they also end the object names of buttons and badges, such as
// "sectionSQL" and "countIndexes", and are what structureSectionFromRaw() accepts. Changing one
// changes all of these.
QString rawValue(StructureSection section) {
    switch (section) {
    case StructureSection::Columns: return QStringLiteral("Columns");
    case StructureSection::Indexes: return QStringLiteral("Indexes");
    case StructureSection::Constraints: return QStringLiteral("Constraints");
    case StructureSection::Sql: return QStringLiteral("SQL");
    }
    return {};
}

// Compares against rawValue(), so both directions stay in step. The match is exact and
// case-sensitive: "SQL" gives Sql, while "sql" gives no value.
std::optional<StructureSection> structureSectionFromRaw(const QString& raw) {
    for (StructureSection section : kSections)
        if (rawValue(section) == raw)
            return section;
    return std::nullopt;
}

// Columns is the one section that can return 0; empty indexes and foreign keys return no value
// instead. Callers that want to hide a zero must therefore test the number too, as
// makeSectionBar() does.
std::optional<int> sectionCount(const DatabaseTableInfo& table, StructureSection section) {
    switch (section) {
    case StructureSection::Columns: return int(table.columns.size());
    case StructureSection::Indexes: return table.indexes.empty() ? std::nullopt : std::optional(int(table.indexes.size()));
    case StructureSection::Constraints:
        return table.foreignKeys.empty() ? std::nullopt : std::optional(int(table.foreignKeys.size()));
    case StructureSection::Sql: return std::nullopt;
    }
    return std::nullopt;
}

TableStructureView::TableStructureView(const DatabaseTableInfo& table, QWidget* parent)
    : QWidget(parent)
    , m_table(table) {
    setAccessibleName(table.name + QStringLiteral(" Structure"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeSectionBar());
    layout->addWidget(ui::makeDivider(this));
    m_pages = new QStackedWidget(this);

    auto* columns = new CardListView(QStringLiteral("Column Details"), {}, {}, {}, m_pages);
    columns->setCards(cards::all(table.columns, cards::columnDetail));
    if (table.columns.empty())
        columns->setCards({Card{QString(), true}}); // the title alone, no empty state
    // Pages are added in enumerator order, Columns at 0 up to Sql at 3, because selectSection()
    // and cardList() cast the enumerator to a page index. A new section needs the same position in
    // the enum and here.
    m_pages->addWidget(titledPage(QStringLiteral("Column Details"), columns, m_pages));

    auto* indexes = new CardListView(QStringLiteral("Index Details"), QStringLiteral("magnifyingglass"),
                                     QStringLiteral("No Indexes"), QStringLiteral("This table doesn't have any indexes defined"),
                                     m_pages);
    indexes->setCards(cards::all(table.indexes, cards::indexDetail));
    m_pages->addWidget(titledPage(QStringLiteral("Index Details"), indexes, m_pages));

    auto* keys = new CardListView(QStringLiteral("Constraint Details"), QStringLiteral("link"),
                                  QStringLiteral("No Foreign Keys"),
                                  QStringLiteral("This table doesn't have any foreign key constraints"), m_pages);
    keys->setCards(cards::all(table.foreignKeys, cards::foreignKeyDetail));
    m_pages->addWidget(titledPage(QStringLiteral("Constraint Details"), keys, m_pages));
    m_pages->addWidget(makeSqlPage());
    layout->addWidget(m_pages, 1);
    // Has to come after the bar and all the pages exist. m_selected already starts as Columns, but
    // this call is what checks the button and shows the page.
    selectSection(StructureSection::Columns);
}

QWidget* TableStructureView::makeSectionBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("structureBar"));
    // The #structureBar selector keeps the background on the bar itself; a bare rule would pass
    // down to the buttons and badges inside it. The colour is read once, when the bar is built.
    bar->setStyleSheet(QStringLiteral("#structureBar { background: %1; }").arg(ui::currentColors().controlBackground.name()));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(0);
    for (StructureSection section : kSections) {
        QToolButton* button = makeTabButton(sectionSymbol(section), rawValue(section), bar);
        button->setObjectName(QStringLiteral("section") + rawValue(section));
        // The section is captured by value, since the loop variable is gone by the time a click
        // arrives.
        connect(button, &QToolButton::clicked, this, [this, section] { selectSection(section); });
        row->addWidget(button);
        // Three indexes give a blue "3" after the Indexes button. No indexes give no value and no
        // columns give 0, and both leave the button without a badge.
        if (const auto count = sectionCount(m_table, section); count && *count >= 1) {
            auto* badge = new TagLabel({QString::number(*count), ui::NamedColor::Blue}, 8, bar);
            badge->setObjectName(QStringLiteral("count") + rawValue(section));
            row->addWidget(badge);
            row->addSpacing(8);
        }
    }
    row->addStretch(1);
    return bar;
}

// Parents the page to m_pages, so the stack must exist before this runs; the caller adds the
// result to it. Sets m_sql and m_copy, which are null until then.
QWidget* TableStructureView::makeSqlPage() {
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(12);
    layout->addWidget(sectionTitle(QStringLiteral("SQL Definition"), page));
    layout->addWidget(ui::makeLabel(QStringLiteral("CREATE TABLE Statement"), ui::TextStyle::Headline, page));
    m_sql = new QPlainTextEdit(page);
    m_sql->setReadOnly(true);
    m_sql->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_sql->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_sql->setAccessibleName(QStringLiteral("CREATE TABLE Statement"));
    m_sql->setPlainText(createTableSQL(m_table));
    layout->addWidget(m_sql, 1);
    auto* row = new QHBoxLayout;
    m_copy = ui::makeButton(QStringLiteral("Copy SQL"), ui::ButtonKind::Bordered, page);
    connect(m_copy, &QPushButton::clicked, this, &TableStructureView::copySQL);
    row->addWidget(m_copy);
    row->addStretch(1);
    layout->addLayout(row);
    return page;
}

// Checks the chosen button and unchecks the rest. setChecked() does not emit clicked, so the loop
// cannot call back into this method through the buttons' connections. The lookup result is used
// without a test, so each entry of kSections must have its button in the bar.
void TableStructureView::selectSection(StructureSection section) {
    m_selected = section;
    for (StructureSection each : kSections)
        sectionButton(each)->setChecked(each == section);
    m_pages->setCurrentIndex(int(section));
}

// Generates the statement again from m_table instead of reading the text box, so a selection made
// there has no effect on what is copied.
void TableStructureView::copySQL() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(createTableSQL(m_table));
}

// Finds the button by object name, for example "sectionColumns", and returns null before
// makeSectionBar() has run. The name must be put together exactly as it is there.
QToolButton* TableStructureView::sectionButton(StructureSection section) const {
    return findChild<QToolButton*>(QStringLiteral("section") + rawValue(section));
}

// Returns the first CardListView anywhere under the section's page, so a page should hold just
// one. The SQL page has no cards and gives null.
CardListView* TableStructureView::cardList(StructureSection section) const {
    if (section == StructureSection::Sql)
        return nullptr;
    return m_pages->widget(int(section))->findChild<CardListView*>();
}

} // namespace velmora::database::views
