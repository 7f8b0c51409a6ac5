#pragma once

#include <QStyledItemDelegate>

namespace velmora::node::views {

// One script: the kind's badge, the name and the "Run" ("Running..." while it runs) button, then
// "Command:" with the command (two lines at most) and "Run with:" with the command line.
class ScriptRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void runClicked(const QModelIndex& index);
};

// The badge colour of a kind: blue, green, orange, purple, pink, red, gray.
QColor typeColor(int scriptType);

} // namespace velmora::node::views
