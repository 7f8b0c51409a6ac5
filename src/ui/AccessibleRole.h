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

// A combo box read by its label (its accessible name) with its current entry as its value, and
// opened through its accessible action.
class ComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);
};

} // namespace velmora::ui
