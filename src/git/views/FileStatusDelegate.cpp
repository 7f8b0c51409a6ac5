/*
 * Paints the rows of the changed files list and turns clicks on their painted buttons into a
 * signal. The buttons are not widgets: painting and event handling both take them from buttonsFor
 * and lay them out over the same row rectangle, which keeps the clickable areas where the buttons
 * are drawn. Section rows have a look of their own and no buttons.
 */
#include "git/views/FileStatusDelegate.h"

#include "git/views/FileStatusModel.h"
#include "git/views/RowPainting.h"
#include "ui/Theme.h"

#include <QPainter>

namespace velmora::git::views {

using Status = GitFileStatus::Status;

FileStatusDelegate::FileStatusDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

// The result holds at least the stage button, and paint relies on that when it takes the first
// rectangle. The model gives the status as an int, so it is cast back here.
QList<ui::RowButton> FileStatusDelegate::buttonsFor(const QModelIndex& index) {
    QList<ui::RowButton> buttons;
    if (Status(index.data(FileStatusModel::StatusRole).toInt()) != Status::Untracked)
        buttons.append({Diff, QStringLiteral("Diff")});
    const bool staged = index.data(FileStatusModel::IsStagedRole).toBool();
    buttons.append({StageOrUnstage, staged ? QStringLiteral("Unstage") : QStringLiteral("Stage")});
    return buttons;
}

QSize FileStatusDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {400, 46};
}

void FileStatusDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QRect rect = option.rect;
    if (index.data(FileStatusModel::IsSectionRole).toBool()) {
        // The lowest 6 pixels stay free as a gap between the heading and its first file.
        paintSectionRow(*painter, rect.adjusted(0, 0, 0, -6), index.data().toString());
        return;
    }
    const ui::ThemeColors colors = ui::currentColors();
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(rect, ui::withOpacity(colors.accent, 0.2));
    const auto status = Status(index.data(FileStatusModel::StatusRole).toInt());
    const QColor color = statusColor(status);
    paintSymbol(*painter, rect.left() + 12, rect.center().y(), 18, symbol(status), color);

    const QList<ui::RowButton> buttons = buttonsFor(index);
    const QList<QRect> buttonRects = ui::RowButtons::layout(rect, buttons);
    // The row is filled from the right: the buttons first, then the badge 12 pixels before them,
    // and the text gets what is left.
    const int badgeLeft = paintBadge(*painter, buttonRects.first().left() - 12, rect.center().y(), title(status), color);

    // The 56 is the 44 on the left, where the symbol sits, plus a gap of 12 before the badge. With
    // the row at 0 and the badge at 300, the text is 244 wide and ends at 288.
    const QRect text(rect.left() + 44, rect.top() + 4, badgeLeft - rect.left() - 56, rect.height() - 8);
    painter->setFont(rowFont(1.0, QFont::Medium));
    painter->setPen(colors.text);
    const QFontMetrics nameMetrics(painter->font());
    // The name is aligned to the top and the path to the bottom of the same rectangle; eliding in
    // the middle keeps the start and the file extension readable.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop,
                      nameMetrics.elidedText(index.data().toString(), Qt::ElideMiddle, text.width()));
    painter->setFont(rowFont(0.85));
    painter->setPen(colors.secondaryText);
    const QFontMetrics pathMetrics(painter->font());
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom,
                      pathMetrics.elidedText(index.data(FileStatusModel::PathRole).toString(), Qt::ElideMiddle,
                                             text.width()));
    ui::RowButtons::paint(*painter, option, buttons, buttonRects);
    painter->restore();
}

bool FileStatusDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (!index.data(FileStatusModel::IsSectionRole).toBool()) {
        const QList<ui::RowButton> buttons = buttonsFor(index);
        const int hit = ui::RowButtons::hit(event, buttons, ui::RowButtons::layout(option.rect, buttons));
        // Button ids start at 1, so a result above 0 names a button.
        if (hit > 0) {
            emit buttonClicked(index, hit);
            // The event counts as handled and does not go on to the base class.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace velmora::git::views
