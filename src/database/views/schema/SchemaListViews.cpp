/*
 * Shows the columns, indexes and relationships of a parsed schema table. SchemaColumnsModel turns
 * the column records into text, tag and dimming roles, and TaggedCellDelegate reads those roles
 * back to measure and paint each cell; ColumnsView joins the two in a table. Indexes and foreign
 * keys are instead converted to cards and handed to a CardListView, which switches between its
 * list and an empty state. The delegate's measuring and painting must agree on margins and gaps,
 * or tags are cut off.
 */
#include "database/views/schema/SchemaListViews.h"

#include "database/views/schema/SchemaCards.h"
#include "ui/Widgets.h"

#include <QFontDatabase>
#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace velmora::database::views {

namespace {

// The order must match the labels in headerData(); ColumnCount stays last so that its value, 4, is
// the number of columns.
enum Column { NameColumn, TypeColumn, ConstraintsColumn, DefaultColumn, ColumnCount };

} // namespace

SchemaColumnsModel::SchemaColumnsModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void SchemaColumnsModel::setColumns(std::vector<TableColumn> columns) {
    // The reset brackets tell attached views to drop their indexes and row sizes, which would
    // otherwise refer to the old vector.
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

int SchemaColumnsModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent, meaning some cell, has none; only the invalid
    // root index reports the real count.
    return parent.isValid() ? 0 : int(m_columns.size());
}

int SchemaColumnsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// A column named id is tagged as the key even when its constraints do not say so. Both conditions
// together still give one tag.
std::vector<Tag> SchemaColumnsModel::nameTags(const TableColumn& column) {
    if (column.constraints.contains(QStringLiteral("PRIMARY KEY")) || column.name == u"id")
        return {{QStringLiteral("PRIMARY KEY"), ui::NamedColor::Green}};
    return {};
}

std::vector<Tag> SchemaColumnsModel::constraintTags(const TableColumn& column) {
    std::vector<Tag> tags;
    if (!column.nullable)
        tags.push_back({QStringLiteral("NOT NULL"), ui::NamedColor::Red});
    if (column.constraints.contains(QStringLiteral("UNIQUE")))
        tags.push_back({QStringLiteral("UNIQUE"), ui::NamedColor::Blue});
    return tags;
}

QVariant SchemaColumnsModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes, those of another model and those out of range, so the row can be
    // used on m_columns without a further check.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const TableColumn& column = m_columns[size_t(index.row())];
    // Shared by the tag and accessibility roles, so what is read aloud matches what is painted.
    // The Type and Default columns have no tags.
    const auto tagsOf = [&]() -> std::vector<Tag> {
        if (index.column() == NameColumn)
            return nameTags(column);
        if (index.column() == ConstraintsColumn)
            return constraintTags(column);
        return {};
    };
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn: return column.name;
        case TypeColumn: return column.displayType();
        case DefaultColumn: return column.defaultValue.value_or(QStringLiteral("\u2014"));
        // The Constraints column has no text of its own; its content comes through TagsRole.
        default: return QString();
        }
    // Joins the cell's text and its tags, as in "id, PRIMARY KEY". Empty parts are removed first,
    // so a Constraints cell reads "NOT NULL, UNIQUE" without a leading comma.
    case Qt::AccessibleTextRole: {
        QStringList parts{data(index, Qt::DisplayRole).toString()};
        for (const Tag& tag : tagsOf())
            parts << tag.text;
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    // Only the texts go through the role; the delegate finds the colors again with tagColor().
    case TagsRole: {
        QStringList texts;
        for (const Tag& tag : tagsOf())
            texts << tag.text;
        return texts;
    }
    // Tests for a missing default rather than the shown text, so a column whose real default is an
    // em dash is not dimmed.
    case DimRole: return index.column() == DefaultColumn && !column.defaultValue;
    case Qt::FontRole:
        if (index.column() == NameColumn || index.column() == TypeColumn)
            return QFontDatabase::systemFont(QFontDatabase::FixedFont);
        return {};
    default: return {};
    }
}

QVariant SchemaColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const QStringList labels{QStringLiteral("Column"), QStringLiteral("Type"), QStringLiteral("Constraints"),
                                    QStringLiteral("Default")};
    // value() returns an empty string for a section outside the list instead of asserting.
    return labels.value(section);
}

namespace {

// Must agree with the colors in nameTags() and constraintTags(). Any text other than the two
// tested here turns blue, which is how UNIQUE gets its color, so a new tag needs its own case.
ui::NamedColor tagColor(const QString& text) {
    if (text == u"PRIMARY KEY")
        return ui::NamedColor::Green;
    return text == u"NOT NULL" ? ui::NamedColor::Red : ui::NamedColor::Blue;
}

} // namespace

// Draws the text line first and stacks the tags below it. The base class's paint() is not called,
// so no selection or hover background appears.
void TaggedCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem textOption = option;
    // Fills in the text and font from the model; the passed option does not yet carry the cell's
    // fixed-width font.
    initStyleOption(&textOption, index);
    const QStringList tags = index.data(SchemaColumnsModel::TagsRole).toStringList();
    const bool dim = index.data(SchemaColumnsModel::DimRole).toBool();
    const ui::ThemeColors colors = ui::currentColors();
    painter->save();
    // The insets of 6 and 4 on each side are the 12 and 8 that sizeHint() adds.
    const QRect inner = option.rect.adjusted(6, 4, -6, -4);
    int y = inner.top();
    if (!textOption.text.isEmpty()) {
        painter->setFont(textOption.font);
        painter->setPen(dim ? colors.secondaryText : colors.text);
        const int height = QFontMetrics(textOption.font).height();
        painter->drawText(QRect(inner.left(), y, inner.width(), height), Qt::AlignLeft | Qt::AlignVCenter,
                          textOption.text);
        y += height + 2;
    }
    // Tags use the view's font from option, not the cell's fixed-width one; sizeHint() does the
    // same, so the sizes match.
    const QFont font = tagFont(option.font);
    painter->setFont(font);
    for (const QString& text : tags) {
        const QSize size = tagSize(text, font, 3);
        paintTag(*painter, QRect(QPoint(inner.left(), y), size), {text, tagColor(text)}, 3);
        y += size.height() + 2;
    }
    painter->restore();
}

QSize TaggedCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem textOption = option;
    initStyleOption(&textOption, index);
    const QStringList tags = index.data(SchemaColumnsModel::TagsRole).toStringList();
    const QFontMetrics metrics(textOption.font);
    int height = textOption.text.isEmpty() ? 0 : metrics.height() + 2;
    int width = metrics.horizontalAdvance(textOption.text);
    for (const QString& text : tags) {
        const QSize size = tagSize(text, tagFont(option.font), 3);
        height += size.height() + 2;
        width = std::max(width, size.width());
    }
    // A cell with neither text nor tags still gets the height of one text line.
    return {width + 12, std::max(height, metrics.height()) + 8};
}

ColumnsView::ColumnsView(std::vector<TableColumn> columns, QWidget* parent)
    : QWidget(parent)
    , m_model(new SchemaColumnsModel(this)) {
    m_model->setColumns(std::move(columns));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    // A view does not own its delegate, so the table is made its parent to have it freed.
    m_table->setItemDelegate(new TaggedCellDelegate(m_table));
    m_table->setAccessibleName(QStringLiteral("Columns"));
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->verticalHeader()->hide();
    // Rows take their height from the delegate's sizeHint(), which makes room for cells with tags.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Widths can be set only after setModel(), because the header has no sections before that. The
    // Default column gets none, as it stretches over the remaining space.
    m_table->setColumnWidth(NameColumn, 150);
    m_table->setColumnWidth(TypeColumn, 120);
    m_table->setColumnWidth(ConstraintsColumn, 100);
    m_table->horizontalHeader()->setMinimumSectionSize(80);
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);
}

CardListView::CardListView(const QString& accessibleName, const QString& emptySymbol, const QString& emptyTitle,
                           const QString& emptyDescription, QWidget* parent)
    : QWidget(parent)
    , m_model(new CardListModel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    auto* listPage = new QWidget(m_stack);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->addWidget(makeCardList(m_model, accessibleName, listPage));
    // Page 0 is the list and page 1 the empty state; setCards() and showsEmptyState() rely on this
    // order.
    m_stack->addWidget(listPage);
    m_stack->addWidget(new ui::EmptyState(emptySymbol, emptyTitle, emptyDescription, m_stack));
    layout->addWidget(m_stack);
    // A new view has no cards, so it starts on the empty state until setCards() is given some.
    m_stack->setCurrentIndex(1);
}

void CardListView::setCards(std::vector<Card> cards) {
    // The emptiness test has to come before the move, which leaves cards without dependable
    // content.
    m_stack->setCurrentIndex(cards.empty() ? 1 : 0);
    m_model->setCards(std::move(cards));
}

bool CardListView::showsEmptyState() const {
    return m_stack->currentIndex() == 1;
}

// The view belongs to parent once made. Its cards are built here from the records, so later
// changes to indexes do not reach it.
CardListView* makeIndexesView(const std::vector<TableIndex>& indexes, QWidget* parent) {
    auto* view = new CardListView(QStringLiteral("Indexes"), QStringLiteral("magnifyingglass"),
                                  QStringLiteral("No Indexes"), QStringLiteral("This table has no indexes defined"),
                                  parent);
    view->setCards(cards::all(indexes, cards::schemaIndex));
    return view;
}

CardListView* makeRelationshipsView(const std::vector<ForeignKey>& keys, QWidget* parent) {
    auto* view = new CardListView(QStringLiteral("Relationships"), QStringLiteral("link"),
                                  QStringLiteral("No Relationships"),
                                  QStringLiteral("This table has no foreign key relationships"), parent);
    view->setCards(cards::all(keys, cards::schemaForeignKey));
    return view;
}

} // namespace velmora::database::views
