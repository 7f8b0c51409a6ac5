#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStyledItemDelegate>

class QAbstractItemModel;
class QComboBox;
class QTableView;
class QWidget;

namespace velmora::rails::views {

// A coloured capsule in a list cell (an HTTP method, a task kind, a note tag).
struct Badge {
    QString text;
    QColor color;
};

// Paints the cell's BadgesRole list (of Badge) side by side; other cells as usual.
class BadgeColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int BadgesRole = Qt::UserRole + 1;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Paints the cell's text as usual with the TrailingBadgeRole Badge (a Badge value) after it, its
// text in the badge's own colour on a pale shade of it.
class TrailingBadgeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int TrailingBadgeRole = Qt::UserRole + 2;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A listing's table: whole rows selected, one at a time, no grid, the columns `widths` wide and
// the last one stretched, reachable by keyboard, with the accessible name given.
QTableView* makeListingTable(QAbstractItemModel* model, const QString& accessibleName,
                             const QList<int>& widths, QWidget* parent);

// A menu-style picker labelled for assistive tools, `width` points wide.
QComboBox* makePicker(const QString& label, int width, QWidget* parent);

} // namespace velmora::rails::views

Q_DECLARE_METATYPE(velmora::rails::views::Badge)
