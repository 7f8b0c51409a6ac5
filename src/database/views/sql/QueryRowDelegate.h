#pragma once

#include <QStyledItemDelegate>

namespace velmora::database::views {

// Paints one row of the SQL editor's History, Saved or Templates list from the roles of
// QueryListModels.h. History and saved rows carry small symbol buttons at their right end (the
// trash, and the heart of a saved query); a click on one of them runs only that button, never
// also the row. The editor offers the same actions on real buttons for the current row.
class QueryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Kind { History, Saved, Template };
    enum class Button { Delete, Favorite };

    QueryRowDelegate(Kind kind, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // Where a row's button lies, for the hit test and for tests that click it.
    QRect buttonRect(const QRect& row, Button button) const;

signals:
    void buttonClicked(const QModelIndex& index, QueryRowDelegate::Button button);

private:
    void paintHistory(QPainter& painter, const QRect& rect, const QModelIndex& index) const;
    void paintSaved(QPainter& painter, const QRect& rect, const QModelIndex& index) const;
    void paintTemplate(QPainter& painter, const QRect& rect, const QModelIndex& index) const;

    Kind m_kind;
};

} // namespace velmora::database::views
