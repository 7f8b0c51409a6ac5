#pragma once

// Finding controls the way an assistive tool does: through the accessibility tree, by role and
// name, and acting on them through their accessible actions.
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmora::test {

// The first visible node under `root` (depth first, `root` included) with the role and name.
inline QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                            const QString& name, int depth = 0) {
    if (!root || !root->isValid() || root->state().invisible || depth > 40)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(root->child(i), role, name, depth + 1))
            return found;
    return nullptr;
}

inline QAccessibleInterface* findAccessible(QWidget* root, QAccessible::Role role, const QString& name) {
    return findAccessible(QAccessible::queryAccessibleInterface(root), role, name);
}

// The windows of the application as the tree lists them (dialogs, the main window), searched in turn.
inline QAccessibleInterface* findInApplication(QAccessible::Role role, const QString& name) {
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    for (int i = 0; i < application->childCount(); ++i)
        if (QAccessibleInterface* found = findAccessible(application->child(i), role, name))
            return found;
    return nullptr;
}

// The node that has the focus now: an open popup menu, or the focused control of the active window.
inline QAccessibleInterface* accessibleFocus() {
    if (QWidget* popup = QApplication::activePopupWidget())
        return QAccessible::queryAccessibleInterface(popup);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(qApp)->focusChild();
    while (node && node->focusChild() && node->focusChild() != node)
        node = node->focusChild();
    return node;
}

// Runs the named action of the node; fails the test when the node does not offer it.
inline void act(QAccessibleInterface* node, const QString& action) {
    ASSERT_NE(node, nullptr);
    QAccessibleActionInterface* actions = node->actionInterface();
    ASSERT_NE(actions, nullptr) << node->text(QAccessible::Name).toStdString();
    ASSERT_TRUE(actions->actionNames().contains(action))
        << node->text(QAccessible::Name).toStdString() << ": "
        << actions->actionNames().join(QLatin1Char(',')).toStdString();
    // A button's press animates a click that arrives a moment later; the button may close its window.
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(node->object());
    actions->doAction(action);
    if (button) {
        ASSERT_TRUE(waitUntil([button] { return !button || !button->isDown(); }));
    }
    QApplication::processEvents();
}

} // namespace velmora::test
