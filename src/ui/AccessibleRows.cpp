/*
 * Puts the rows of an item view into the accessibility tree without a widget for each row. A
 * factory given to Qt answers for a view that has an AccessibleRows child, and the list interface
 * it returns makes row interfaces on request and keeps them by row number. A row interface holds
 * no content of its own: role, text, actions and open menu come from the AccessibleRows object,
 * position and selection from the view. popUpRowMenu() records a menu on that object before
 * showing it, which is how the row finds it as its child.
 */
#include "ui/AccessibleRows.h"

#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QHash>
#include <QMenu>

namespace velmora::ui {

namespace {

// Looks among direct children only, so the rows of a view nested deeper are not taken for this
// view's own. A null view gives null, which lets rowListFactory() pass on a failed cast.
AccessibleRows* rowsOf(QAbstractItemView* view) {
    return view ? view->findChild<AccessibleRows*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

class RowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    RowAccessible(AccessibleRows* rows, const QModelIndex& index)
        : m_rows(rows)
        , m_index(index) {}

    // Turns false when the rows object is destroyed or the row leaves the model. The methods here
    // that need the view test this first, because view() goes through m_rows.
    bool isValid() const override { return m_rows && m_index.isValid(); }
    int row() const { return m_index.row(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return isValid() ? view()->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return isValid() ? QAccessible::queryAccessibleInterface(view()) : nullptr;
    }
    int childCount() const override { return menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && menu() ? QAccessible::queryAccessibleInterface(menu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && menu() && child->object() == menu() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return menu() && menu()->geometry().contains(x, y) ? child(0) : nullptr;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QAccessible::Role role() const override { return isValid() ? m_rows->role(m_index) : QAccessible::NoRole; }
    QString text(QAccessible::Text kind) const override { return isValid() ? m_rows->text(m_index, kind) : QString(); }
    QRect rect() const override {
        if (!isValid())
            return {};
        // visualRect() is in viewport coordinates while accessibility works in screen coordinates,
        // so the corner is mapped and the size kept.
        const QRect visual = view()->visualRect(m_index);
        return QRect(view()->viewport()->mapToGlobal(visual.topLeft()), visual.size());
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // The flags build on one another: a row that cannot hold the focus is not reported as
        // focused, selectable or selected, even when it is the view's current index.
        state.focusable = m_rows->focusable(m_index);
        state.focused = state.focusable && view()->hasFocus() && view()->currentIndex() == m_index;
        state.selectable = state.focusable && view()->selectionMode() != QAbstractItemView::NoSelection;
        state.selected = state.selectable && view()->selectionModel()
                         && view()->selectionModel()->isSelected(m_index);
        state.hasPopup = menu() != nullptr;
        if (!view()->viewport()->rect().intersects(view()->visualRect(m_index)))
            state.offscreen = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: the action interface is a second base at its own address, and the
        // caller gets only a void pointer to read as that type.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return isValid() ? m_rows->actionNames(m_index) : QStringList(); }
    void doAction(const QString& name) override {
        // The offered actions are asked for again, since they may have changed after the caller
        // read the names; a name no longer on offer does nothing.
        if (isValid() && m_rows->actionNames(m_index).contains(name))
            m_rows->doAction(m_index, name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractItemView* view() const { return m_rows->view(); }
    QMenu* menu() const { return isValid() ? m_rows->openMenu(m_index) : nullptr; }

    QPointer<AccessibleRows> m_rows;
    // Persistent, so it follows its row when others are inserted or removed above it, and turns
    // invalid when the row itself goes.
    QPersistentModelIndex m_index;
};

// The list: its rows are its children; a row's interface is made once and kept while the row
// stays where it is.
class ListAccessible : public QAccessibleWidget {
public:
    ListAccessible(QAbstractItemView* view, AccessibleRows* rows)
        : QAccessibleWidget(view, QAccessible::List)
        , m_rows(rows) {}
    ~ListAccessible() override {
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return m_rows && view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto it = m_children.constFind(index); it != m_children.cend()) {
            auto* known = static_cast<RowAccessible*>(QAccessible::accessibleInterface(it.value()));
            // The stored row may have moved. After an insertion at the top, the interface kept
            // under 0 reports row 1, so it is deleted and a new one is made for row 0.
            if (known && known->isValid() && known->row() == index)
                return known;
            QAccessible::deleteAccessibleInterface(it.value());
        }
        auto* made = new RowAccessible(m_rows, view()->model()->index(index, 0, view()->rootIndex()));
        m_children.insert(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // Matches interface pointers first, so the cast is made only on one of this list's rows. The
    // answer is the row's present number, not the key it was stored under, which may be out of
    // date.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return child->isValid() ? static_cast<const RowAccessible*>(child)->row() : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    QPointer<AccessibleRows> m_rows;
    // Filled by the const child(), hence mutable. It holds ids, not pointers, because the
    // interfaces are registered with Qt and looked up there.
    mutable QHash<int, QAccessible::Id> m_children;
};

// Returning null leaves the object to other factories and Qt's own interfaces, so only views with
// rows attached are affected.
QAccessibleInterface* rowListFactory(const QString&, QObject* object) {
    auto* view = qobject_cast<QAbstractItemView*>(object);
    if (AccessibleRows* rows = rowsOf(view))
        return new ListAccessible(view, rows);
    return nullptr;
}

} // namespace

AccessibleRows::AccessibleRows(QAbstractItemView* view)
    : QObject(view) {
    static const bool installed = [] {
        QAccessible::installFactory(rowListFactory);
        return true;
    }();
    (void)installed;
    // An interface Qt made for the view before now would keep answering for it.
    QAccessibleInterface* known = QAccessible::queryAccessibleInterface(view);
    // The query may itself reach rowListFactory(), as this object is already the view's child; a
    // list made that way is kept.
    if (known && !dynamic_cast<ListAccessible*>(known))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
}

QAbstractItemView* AccessibleRows::view() const {
    return static_cast<QAbstractItemView*>(parent());
}

QAccessible::Role AccessibleRows::role(const QModelIndex&) const {
    return QAccessible::ListItem;
}

QString AccessibleRows::text(const QModelIndex& index, QAccessible::Text kind) const {
    if (kind != QAccessible::Name)
        return {};
    const QString name = index.data(Qt::AccessibleTextRole).toString();
    return name.isEmpty() ? index.data().toString() : name;
}

bool AccessibleRows::focusable(const QModelIndex&) const {
    return true;
}

QMenu* AccessibleRows::openMenu(const QModelIndex& index) const {
    // The index is tested before the comparison because a removed row leaves m_menuRow invalid,
    // and two invalid indexes compare equal.
    return m_menu && m_menu->isVisible() && index.isValid() && m_menuRow == index ? m_menu.data() : nullptr;
}

// The menu must be allocated with new, since closing it deletes it; m_menu then clears itself.
// Only the latest menu is remembered for a view.
void popUpRowMenu(QAbstractItemView* view, const QModelIndex& index, QMenu* menu, const QPoint& globalPosition) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(menu, &QMenu::triggered, menu, &QMenu::close);
    // A view without rows still gets its menu, just with no link to a row. The link is set before
    // popup() so that the row can already find the menu when it appears.
    if (AccessibleRows* rows = rowsOf(view)) {
        rows->m_menuRow = index;
        rows->m_menu = menu;
    }
    menu->popup(globalPosition);
}

} // namespace velmora::ui
