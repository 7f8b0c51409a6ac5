#include "sites/views/LogRowDelegate.h"

#include "sites/views/LogListModel.h"
#include "sites/views/LogText.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>

namespace velmora::sites::views {

LogRowDelegate::LogRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

QFont LogRowDelegate::rowFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(9);
    return font;
}

void LogRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, QColor(255, 255, 255, 40));
    painter->setFont(rowFont());
    const QRect area = option.rect.adjusted(0, 1, 0, -1);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    QRect time(area.left(), area.top(), timeColumnWidth(), area.height());
    painter->setPen(colorValue(LogColor::Gray));
    painter->drawText(time, flags, index.data(LogListModel::TimeTextRole).toString());
    QRect process(time.right() + 1 + spacing, area.top(), processWidth, area.height());
    painter->setPen(index.data(LogListModel::ProcessColorRole).value<QColor>());
    const QString name = index.data(LogListModel::ProcessTextRole).toString();
    painter->drawText(process, flags, painter->fontMetrics().elidedText(name, Qt::ElideRight, processWidth));
    QRect message(process.right() + 1 + spacing, area.top(), area.right() - process.right() - spacing,
                  area.height());
    painter->setPen(index.data(LogListModel::MessageColorRole).value<QColor>());
    painter->drawText(message, flags, index.data(LogListModel::MessageTextRole).toString());
    painter->restore();
}

int LogRowDelegate::timeColumnWidth() {
    // At least the nominal width, and never so narrow that the milliseconds are cut off.
    return std::max(timeWidth, QFontMetrics(rowFont()).horizontalAdvance(QStringLiteral("00:00:00.000")));
}

QSize LogRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    const QFontMetrics metrics(rowFont());
    return {timeColumnWidth() + processWidth + 2 * spacing + 400, metrics.height() + 2};
}

} // namespace velmora::sites::views
