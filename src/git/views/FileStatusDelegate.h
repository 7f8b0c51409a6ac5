#pragma once

#include "ui/RowButtons.h"

#include <QStyledItemDelegate>

namespace velmora::git::views {

// One changed file: the kind's symbol, the file name over its path, the kind's badge, and the
// "Diff" (not for untracked files) and "Stage" or "Unstage" buttons.
class FileStatusDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum Button { Diff = 1, StageOrUnstage = 2 };

    explicit FileStatusDelegate(QObject* parent = nullptr);

    static QList<ui::RowButton> buttonsFor(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

signals:
    void buttonClicked(const QModelIndex& index, int button);
};

} // namespace velmora::git::views
