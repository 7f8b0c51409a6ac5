#pragma once

#include <QStyledItemDelegate>

namespace velmora::git::views {

// One commit: the short hash badge and the relative date, the subject (two lines at most) and
// the author, on the accent colour when selected.
class CommitRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace velmora::git::views
