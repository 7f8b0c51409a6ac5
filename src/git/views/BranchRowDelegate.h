#pragma once

#include <QStyledItemDelegate>

namespace velmora::git::views {

// One branch: a green check for the current branch or the branch symbol, the name (semibold when
// current), a "Remote" badge for a remote branch, and a "Checkout" button on every other branch.
class BranchRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void checkoutClicked(const QModelIndex& index);
};

} // namespace velmora::git::views
