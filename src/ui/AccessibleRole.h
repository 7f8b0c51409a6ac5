#pragma once

#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

namespace velmora::ui {

// Buttons shown to assistive technology in the role they play on screen (a page tab, a radio
// button), with "Press" as their first action doing what a click does, so choosing one through the
// accessibility tree changes the screen, not only a check mark. (Their own class names keep Qt's
// stock button interfaces from answering for them.)
class RolePushButton : public QPushButton {
    Q_OBJECT
public:
    RolePushButton(QAccessible::Role role, QWidget* parent = nullptr);
};

class RoleToolButton : public QToolButton {
    Q_OBJECT
public:
    RoleToolButton(QAccessible::Role role, QWidget* parent = nullptr);
};

// A button that carries a menu (QPushButton::setMenu, QToolButton::setMenu) as assistive technology
// sees it: a menu button whose value is its text, whose open menu is its child, and whose "Show Menu"
// and "Press" actions pop the menu up and return at once (Qt's own run the menu in a nested event
// loop, so a screen reader's call would wait until the menu closes). Call once per button.
void exposeMenuButton(QAbstractButton* button);

// A combo box read by its label (its accessible name) with its current entry as its value, and
// opened through its accessible action.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
};

} // namespace velmora::ui
