/*
 * Replaces the accessibility interfaces Qt would pick for certain buttons and combo boxes, so that
 * assistive technology gets a fitting role, name, value and set of actions. Buttons are marked
 * with a dynamic property, and a factory installed on first use looks for that property and
 * creates the matching interface; combo boxes are recognized by their class instead. Qt keeps the
 * interface it has created for an object, so a button has to be marked before it is first queried.
 */
#include "ui/AccessibleRole.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

namespace velmora::ui {

namespace {

// The property is both the mark and the data: roleButtonFactory tests that it exists, and
// RoleButton reads the role from it.
constexpr char kRoleProperty[] = "velmoraAccessibleRole";

// Presents a button under the role stored on it, with its checked state translated to suit that
// role.
class RoleButton : public QAccessibleWidget {
public:
    explicit RoleButton(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Role(button->property(kRoleProperty).toInt())) {}

    QString text(QAccessible::Text kind) const override {
        // The visible text stands in as the name only when no accessible name was set; an explicit
        // name wins.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        // Page tabs express the current one as selected, other roles only as checked. A checked
        // button with the PageTab role reports both checked and selected, while one with the
        // RadioButton role reports checked alone.
        state.selectable = role() == QAccessible::PageTab;
        state.selected = state.selectable && button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        // click() does nothing on a disabled button, so the action needs no check of its own.
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

constexpr char kMenuButtonProperty[] = "velmoraMenuButton";

// Presents a button that opens a menu, with that menu as its single child.
class MenuButton : public QAccessibleWidget {
public:
    explicit MenuButton(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        // The button text is also the value. A button named "Branch" that shows "main" is read as
        // Branch with the value main; without a name, the text serves as both.
        if (kind == QAccessible::Value)
            return button()->text();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return menu() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 && menu() ? QAccessible::queryAccessibleInterface(menu()) : nullptr;
    }
    // Has to mirror child(): the menu is index 0 and everything else is -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && menu() && child->object() == menu() ? 0 : -1;
    }
    QStringList actionNames() const override {
        if (!widget()->isEnabled() || !menu())
            return QAccessibleWidget::actionNames();
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        // popup() returns at once, so the assistive technology's call is not held up while the
        // menu is open. The point is the button's bottom left corner: for a button 30 pixels high,
        // (0, 30) in its own coordinates.
        if (widget()->isEnabled() && menu() && (name == showMenuAction() || name == pressAction()))
            menu()->popup(button()->mapToGlobal(QPoint(0, button()->height())));
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    // QAbstractButton has no menu() of its own, so both button classes that offer one are tried.
    // Any other button gives null and has no children.
    QMenu* menu() const {
        if (auto* push = qobject_cast<QPushButton*>(widget()))
            return push->menu();
        if (auto* tool = qobject_cast<QToolButton*>(widget()))
            return tool->menu();
        return nullptr;
    }
};

QAccessibleInterface* menuButtonFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->property(kMenuButtonProperty).toBool())
        return new MenuButton(button);
    return nullptr;
}

QAccessibleInterface* roleButtonFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    // Tests for presence and not for a nonzero value, so a stored role of 0 counts too. Returning
    // null lets Qt go on to its other factories.
    if (button && button->property(kRoleProperty).isValid())
        return new RoleButton(button);
    return nullptr;
}

// The static initializer installs the factory with the first button that gets a role and is
// skipped for later ones.
void giveRole(QAbstractButton* button, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleButtonFactory);
        return true;
    }();
    (void)installed;
    button->setProperty(kRoleProperty, int(role));
}

// A combo box is read by its own name (its label) and gives its current entry as its value (Qt's own
// interface reads the current entry as the name on this platform); without a name, the entry is
// its name too. Its children are its list and, when it is editable, its field.
class LabelledComboBox : public QAccessibleWidget {
public:
    explicit LabelledComboBox(QComboBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        // An editable box reports the text in its field, which may be typed text that matches no
        // entry; otherwise the current entry is used.
        if (kind == QAccessible::Value || (kind == QAccessible::Name && widget()->accessibleName().isEmpty()))
            return box()->isEditable() && box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return box()->isEditable() && box()->lineEdit() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && childCount() == 2)
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    // Keeps the same numbering as child(): the list is 0, and the field is 1 only while the box is
    // editable.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child)
            return -1;
        if (child->object() == box()->view())
            return 0;
        return childCount() == 2 && child->object() == box()->lineEdit() ? 1 : -1;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void doAction(const QString& name) override {
        // Press toggles the list, opening it when hidden and closing it when visible, whereas the
        // show-menu action only ever opens it.
        if (name == showMenuAction() || (name == pressAction() && !box()->view()->isVisible()))
            box()->showPopup();
        else if (name == pressAction())
            box()->hidePopup();
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* labelledComboBoxFactory(const QString&, QObject* object) {
    // Only this project's ComboBox is matched; a plain QComboBox keeps Qt's own interface.
    auto* box = qobject_cast<ComboBox*>(object);
    return box ? new LabelledComboBox(box) : nullptr;
}

} // namespace

// Call this before the button is first queried. The menu itself may be set later, since MenuButton
// looks it up on each call.
void exposeMenuButton(QAbstractButton* button) {
    static const bool installed = [] {
        QAccessible::installFactory(menuButtonFactory);
        return true;
    }();
    (void)installed;
    button->setProperty(kMenuButtonProperty, true);
}

// The role is set during construction, before other code can query the button.
RolePushButton::RolePushButton(QAccessible::Role role, QWidget* parent)
    : QPushButton(parent) {
    giveRole(this, role);
}

RoleToolButton::RoleToolButton(QAccessible::Role role, QWidget* parent)
    : QToolButton(parent) {
    giveRole(this, role);
}

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(labelledComboBoxFactory);
        return true;
    }();
    (void)installed;
}

} // namespace velmora::ui
