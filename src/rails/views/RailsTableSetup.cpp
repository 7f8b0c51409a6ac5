/*
 * Draws badges inside table cells and builds the table and picker widgets of the listing screens.
 * Both delegates ask the model for badges under a role of their own, fall back to the standard
 * painting when a cell has none, and otherwise let the style draw the cell before the badges go on
 * top. Each sizeHint() adds room for the badges that its paint() will draw. A model serves these
 * delegates by answering their roles with Badge values, as a list for the one and a single value
 * for the other.
 */
#include "rails/views/RailsTableSetup.h"
#include "ui/AccessibleRole.h"

#include "ui/Widgets.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace velmora::rails::views {

void BadgeColumnDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QVariantList badges = index.data(BadgesRole).toList();
    if (badges.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // With the text cleared, the style still draws the background and the selection, and no words
    // show behind the badges. The drawing needs option.widget to be set.
    base.text.clear();
    base.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
    QFont font = option.font;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setBold(true);
    // The painter is shared with the other cells, so its font has to be put back afterwards.
    painter->save();
    painter->setFont(font);
    // Badges run from 4 pixels inside the left edge with gaps of 3. In a cell starting at 100,
    // badges 30 and 40 wide begin at 104 and 104 + 30 + 3 = 137.
    int x = option.rect.left() + 4;
    for (const QVariant& value : badges) {
        const Badge badge = value.value<Badge>();
        const QSize size = ui::Badge::sizeFor(badge.text, font);
        const QRect rect(x, option.rect.center().y() - size.height() / 2, size.width(), size.height());
        ui::Badge::paint(*painter, rect, badge.text, badge.color, Qt::white);
        x += size.width() + 3;
    }
    painter->restore();
}

QSize BadgeColumnDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QVariantList badges = index.data(BadgesRole).toList();
    // Badges 30 and 40 wide ask for 8 + 33 + 43 = 84. The wider of this and the standard hint
    // wins, and the height grows by 4.
    int width = 8;
    for (const QVariant& value : badges)
        width += ui::Badge::sizeFor(value.value<Badge>().text, option.font).width() + 3;
    return badges.isEmpty() ? size : QSize(std::max(size.width(), width), size.height() + 4);
}

namespace {
// Shared by paint() and sizeHint() of the trailing badge, so that the measured and the drawn badge
// agree: a 10-point cell font gives 8.5 points.
QFont badgeFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}
} // namespace

void TrailingBadgeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QVariant value = index.data(TrailingBadgeRole);
    if (!value.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const Badge badge = value.value<Badge>();
    const QFont font = badgeFont(option.font);
    const QSize size = ui::Badge::sizeFor(badge.text, font);
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    // The text gets its own width plus 12, unless that would push the badge out. In a cell 200
    // wide with a badge of 40, a text of 100 takes min(112, 152) = 112; a text of 180 is held to
    // 152, so the badge ends 8 short of the edge. A cell narrower than the badge leaves the text
    // 0.
    const int textWidth = std::min(text.fontMetrics.horizontalAdvance(text.text) + 12,
                                   std::max(0, option.rect.width() - size.width() - 8));
    QStyleOptionViewItem left = text;
    left.rect.setWidth(textWidth);
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &left, painter, option.widget);
    // The cell is drawn in two parts: the text on the left, then the remainder without text, so
    // that the background and selection continue under the badge.
    QStyleOptionViewItem rest = option;
    initStyleOption(&rest, index);
    rest.text.clear();
    rest.rect.setLeft(option.rect.left() + textWidth);
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &rest, painter, option.widget);
    QColor shade = badge.color;
    // Fades just the copy used as the fill; the badge text keeps the full colour.
    shade.setAlphaF(0.1);
    painter->save();
    painter->setFont(font);
    const QRect rect(option.rect.left() + textWidth, option.rect.center().y() - size.height() / 2, size.width(),
                     size.height());
    ui::Badge::paint(*painter, rect, badge.text, shade, badge.color);
    painter->restore();
}

QSize TrailingBadgeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QVariant value = index.data(TrailingBadgeRole);
    if (value.isValid())
        size.rwidth() += ui::Badge::sizeFor(value.value<Badge>().text, badgeFont(option.font)).width() + 12;
    return size;
}

QTableView* makeListingTable(QAbstractItemModel* model, const QString& accessibleName,
                             const QList<int>& widths, QWidget* parent) {
    auto* table = new QTableView(parent);
    // Must come before the widths below, since a header without a model has no columns to resize.
    // The view does not take ownership of the model.
    table->setModel(model);
    table->setAccessibleName(accessibleName);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Fixed starting widths the user can drag: sizing to the contents would measure every row
    // on each new listing.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Columns beyond the list keep the default width, and the stretch set above overrides the
    // width of the last column.
    for (int column = 0; column < widths.size(); ++column)
        table->setColumnWidth(column, widths[column]);
    table->setFocusPolicy(Qt::StrongFocus);
    return table;
}

QComboBox* makePicker(const QString& label, int width, QWidget* parent) {
    auto* picker = new ui::ComboBox(parent);
    // The picker has no visible caption here, so the label serves both as accessible name and as
    // tooltip.
    picker->setAccessibleName(label);
    picker->setToolTip(label);
    picker->setFixedWidth(width);
    return picker;
}

} // namespace velmora::rails::views
