/*
 * Presents one table as a grid of summary cards above a list of headed sections. The two static
 * methods turn the table record into texts and cards without creating a widget, and the
 * constructor places their results. The content is set once during construction, so another table
 * takes a new view.
 */
#include "database/views/schema/TableBrowserView.h"
#include "database/views/schema/SchemaWidgets.h"

#include "database/views/schema/SchemaCards.h"
#include "platform/views/SymbolIcons.h"
#include "ui/Widgets.h"

#include <QGridLayout>
#include <QListView>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

struct CardLook {
    const char* symbol;
    ui::NamedColor color;
};

// Matched by position with the entries of overview(). Both have six, and the constructor indexes
// this array with the entry's position, so an added entry needs a look here too.
constexpr CardLook kLooks[] = {{"number", ui::NamedColor::Blue},         {"tablecells", ui::NamedColor::Green},
                               {"externaldrive", ui::NamedColor::Orange}, {"magnifyingglass", ui::NamedColor::Purple},
                               {"link", ui::NamedColor::Teal},            {"key", ui::NamedColor::Red}};

// The accessible name joins title and value, as in "Columns: 8", so assistive tools get the figure
// together with its meaning.
QWidget* overviewCard(const QString& title, const QString& value, const CardLook& look, QWidget* parent) {
    auto* card = new ui::Card(parent);
    card->setAccessibleName(title + QStringLiteral(": ") + value);
    auto* icon = new QLabel(card);
    icon->setPixmap(SymbolIcons::icon(QString::fromLatin1(look.symbol), ui::namedColor(look.color)).pixmap(22, 22));
    card->contentLayout()->addWidget(icon);
    QLabel* valueLabel = makeSemiboldLabel(value, ui::TextStyle::Title3, card);
    valueLabel->setObjectName(QStringLiteral("overviewValue"));
    card->contentLayout()->addWidget(valueLabel);
    card->contentLayout()->addWidget(ui::makeLabel(title, ui::TextStyle::Caption, card, true));
    return card;
}

} // namespace

// Absent optional values get a word in place of an empty card: "Unknown" for the size, "None" for
// the primary key. The order decides both the grid position and the look of a card.
std::vector<std::pair<QString, QString>> TableBrowserView::overview(const DatabaseTableInfo& table) {
    return {{QStringLiteral("Rows"), table.formattedRowCount()},
            {QStringLiteral("Columns"), QString::number(table.columns.size())},
            {QStringLiteral("Size"), table.estimatedSize.value_or(QStringLiteral("Unknown"))},
            {QStringLiteral("Indexes"), QString::number(table.indexes.size())},
            {QStringLiteral("Relations"), QString::number(table.foreignKeys.size())},
            {QStringLiteral("Primary Key"), table.primaryKey.value_or(QStringLiteral("None"))}};
}

// The column heading is there even for a table without columns, as "Columns (0)", while indexes
// and foreign keys get a heading only if there are some. Three columns, one index and no foreign
// key give six cards: two headings and four rows.
std::vector<Card> TableBrowserView::sections(const DatabaseTableInfo& table) {
    std::vector<Card> list;
    // The true marks the card as a heading, as opposed to a row.
    const auto heading = [&list](const QString& title) { list.push_back(Card{title, true}); };
    heading(QStringLiteral("Columns (%1)").arg(table.columns.size()));
    for (const ColumnInfo& column : table.columns)
        list.push_back(cards::browserColumn(column));
    if (!table.indexes.empty()) {
        heading(QStringLiteral("Indexes (%1)").arg(table.indexes.size()));
        for (const IndexInfo& index : table.indexes)
            list.push_back(cards::browserIndex(index));
    }
    if (!table.foreignKeys.empty()) {
        heading(QStringLiteral("Foreign Keys (%1)").arg(table.foreignKeys.size()));
        for (const ForeignKeyInfo& key : table.foreignKeys)
            list.push_back(cards::browserForeignKey(key));
    }
    return list;
}

TableBrowserView::TableBrowserView(const DatabaseTableInfo& table, QWidget* parent)
    : QWidget(parent)
    , m_model(new CardListModel(this)) {
    setAccessibleName(table.name);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    auto* title = ui::makeLabel(QStringLiteral("Table Overview"), ui::TextStyle::Headline, this);
    layout->addWidget(title);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(16);
    const auto values = overview(table);
    // Fills three cards to a row. Entry 4, "Relations", lands in row 4 / 3 = 1 and column 4 % 3 =
    // 1, the middle of the second row.
    for (size_t i = 0; i < values.size(); ++i)
        grid->addWidget(overviewCard(values[i].first, values[i].second, kLooks[i], this), int(i) / 3, int(i) % 3);
    layout->addLayout(grid);
    m_model->setCards(sections(table));
    m_list = makeCardList(m_model, QStringLiteral("Table details"), this);
    layout->addWidget(m_list, 1);
}

} // namespace velmora::database::views
