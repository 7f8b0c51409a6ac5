#include "sites/views/LogRowDelegate.h"

#include "sites/views/LogListModel.h"
#include "sites/views/LogText.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>

namespace velmora::sites::views {

namespace {

// The part of a message that can show in `width`. A message can be a whole pipe read, tens of
// thousands of characters, and laying all of it out for every painted row stalls the pane. The
// bound is twice the characters of average width that fit, which leaves room for narrow and
// zero-width characters in a monospaced font.
QString visiblePart(const QString& text, const QFontMetrics& metrics, int width) {
    const qsizetype most = 2 * qsizetype(std::max(width, 0) / std::max(1, metrics.averageCharWidth())) + 16;
    if (text.size() <= most)
        return text;
    return text.left(text.at(most - 1).isHighSurrogate() ? most - 1 : most);
}

} // namespace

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
    painter->drawText(message, flags,
                      visiblePart(index.data(LogListModel::MessageLeadRole).toString(),
                                  painter->fontMetrics(), message.width()));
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
