#pragma once

#include <QAccessible>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemView;
class QMenu;
class QPoint;

namespace velmora::ui {

// The rows of a list as assistive technology sees them: each row is an item of its own, with the
// name, role and actions that the list's subclass gives it, and no widget made per row (a row's
// interface is made when asked for). A row's menu opened with popUpRowMenu() is that row's child
// while it is open, so a "Show Menu" action pops a real QMenu up and returns at once (it never runs
// the menu in a nested event loop). Made as a child of its view, before the view's interface is
// first asked for.
class AccessibleRows : public QObject {
    Q_OBJECT
public:
    explicit AccessibleRows(QAbstractItemView* view);

    QAbstractItemView* view() const;

    // ListItem by default; a row that is no item (a section header) may say StaticText.
    virtual QAccessible::Role role(const QModelIndex& index) const;
    // The name is the row's Qt::AccessibleTextRole (or its display text); no description.
    virtual QString text(const QModelIndex& index, QAccessible::Text kind) const;
    // Whether the row can hold the focus (and so be selected); every row by default.
    virtual bool focusable(const QModelIndex& index) const;
    // The actions the row offers now and what each does.
    virtual QStringList actionNames(const QModelIndex& index) const = 0;
    virtual void doAction(const QModelIndex& index, const QString& name) = 0;

    // The row's open menu, if any.
    QMenu* openMenu(const QModelIndex& index) const;

private:
    friend void popUpRowMenu(QAbstractItemView*, const QModelIndex&, QMenu*, const QPoint&);

    QPersistentModelIndex m_menuRow;
    QPointer<QMenu> m_menu;
};

// Pops `menu` up at `globalPosition` for the row `index` of `view` and returns at once. The menu
// deletes itself when it closes and a choice closes it (an item chosen through its accessible action
// would leave it open); while it is open it is the row's child in the accessibility tree.
void popUpRowMenu(QAbstractItemView* view, const QModelIndex& index, QMenu* menu, const QPoint& globalPosition);

} // namespace velmora::ui
