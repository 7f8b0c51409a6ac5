/*
 * Paints the rows of the branch list and turns a hit on the painted "Checkout" button into
 * checkoutClicked. The button is no widget: paint and editorEvent each get it from buttonsFor and
 * place it with the same RowButtons::layout on the row's rectangle, so both must keep using these
 * two for the drawn and the clickable area to agree. Titles and branches are told apart by the
 * model's roles.
 */
#include "git/views/BranchRowDelegate.h"

#include "git/views/BranchListModel.h"
#include "git/views/RowPainting.h"
#include "ui/RowButtons.h"
#include "ui/Theme.h"

#include <QPainter>

namespace velmora::git::views {

namespace {

// The id 1 matters: editorEvent takes a result above 0 as a hit, so an id of 0 would not count.
QList<ui::RowButton> buttonsFor(const QModelIndex& index) {
    if (index.data(BranchListModel::IsSectionRole).toBool() || index.data(BranchListModel::IsCurrentRole).toBool())
        return {};
    return {{1, QStringLiteral("Checkout")}};
}

} // namespace

QSize BranchRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {300, index.data(BranchListModel::IsSectionRole).toBool() ? 30 : 40};
}

void BranchRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect rect = option.rect;
    if (index.data(BranchListModel::IsSectionRole).toBool()) {
        // The lowest 6 pixels stay free as a gap: a title row of 30 pixels is painted in 24.
        paintSectionRow(*painter, rect.adjusted(0, 0, 0, -6), index.data().toString());
        return;
    }
    const ui::ThemeColors colors = ui::currentColors();
    // The view uses one painter for its rows, so the font and pen set below must not leak into the
    // next one. The title case has returned already, which keeps save and restore paired.
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(rect, ui::withOpacity(colors.accent, 0.2));
    const bool current = index.data(BranchListModel::IsCurrentRole).toBool();
    paintSymbol(*painter, rect.left() + 12, rect.center().y(), 18,
                current ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("arrow.triangle.branch"),
                current ? ui::namedColor(ui::NamedColor::Green) : colors.secondaryText);
    const QList<ui::RowButton> buttons = buttonsFor(index);
    const int right = rect.right() - ui::RowButtons::width(buttons) - 8;
    painter->setFont(rowFont(1.0, current ? QFont::DemiBold : QFont::Normal));
    painter->setPen(colors.text);
    const QFontMetrics metrics(painter->font());
    // Of the 140, 40 is the name's indent and 100 stays free for the badge. With the row's left at
    // 0 and right at 311, the name gets at most 171 pixels and ends near 211.
    const QString name = metrics.elidedText(index.data().toString(), Qt::ElideMiddle, right - rect.left() - 140);
    // As wide as the shortened text, not the column, so that the badge can follow the name
    // directly.
    const QRect nameRect(rect.left() + 40, rect.top(), metrics.horizontalAdvance(name) + 2, rect.height());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (index.data(BranchListModel::IsRemoteRole).toBool()) {
        const int badgeWidth = QFontMetrics(rowFont(0.85, QFont::Medium)).horizontalAdvance(QStringLiteral("Remote")) + 16;
        paintBadge(*painter, nameRect.right() + 10 + badgeWidth, rect.center().y(), QStringLiteral("Remote"),
                   colors.secondaryText);
    }
    ui::RowButtons::paint(*painter, option, buttons, ui::RowButtons::layout(rect, buttons));
    painter->restore();
}

bool BranchRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
    const QList<ui::RowButton> buttons = buttonsFor(index);
    // A hit ends here, so the base class does not handle that event as well; everything else goes
    // on to it.
    if (ui::RowButtons::hit(event, buttons, ui::RowButtons::layout(option.rect, buttons)) > 0) {
        emit checkoutClicked(index);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velmora::git::views
