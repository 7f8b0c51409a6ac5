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
    base.text.clear();
    base.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, base.widget);
    QFont font = option.font;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setBold(true);
    painter->save();
    painter->setFont(font);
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
    int width = 8;
    for (const QVariant& value : badges)
        width += ui::Badge::sizeFor(value.value<Badge>().text, option.font).width() + 3;
    return badges.isEmpty() ? size : QSize(std::max(size.width(), width), size.height() + 4);
}

QTableView* makeListingTable(QAbstractItemModel* model, const QString& accessibleName,
                             const QList<int>& widths, QWidget* parent) {
    auto* table = new QTableView(parent);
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
    for (int column = 0; column < widths.size(); ++column)
        table->setColumnWidth(column, widths[column]);
    table->setFocusPolicy(Qt::StrongFocus);
    return table;
}

QComboBox* makePicker(const QString& label, int width, QWidget* parent) {
    auto* picker = new ui::ComboBox(parent);
    picker->setAccessibleName(label);
    picker->setToolTip(label);
    picker->setFixedWidth(width);
    return picker;
}

} // namespace velmora::rails::views
