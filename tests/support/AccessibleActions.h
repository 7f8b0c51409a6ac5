#pragma once

#include "support/TempHome.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmora::test {

// Presses the control the way an assistive tool does, through its accessible action ("Press", or
// "Toggle" for a checkable button), and lets the click that the action animates arrive.
inline void pressAccessibly(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    const QStringList names = actions->actionNames();
    const QString action = names.contains(QAccessibleActionInterface::pressAction())
                               ? QAccessibleActionInterface::pressAction()
                               : QAccessibleActionInterface::toggleAction();
    ASSERT_TRUE(names.contains(action)) << names.join(QLatin1Char(',')).toStdString();
    QPointer<QAbstractButton> button = qobject_cast<QAbstractButton*>(widget);
    actions->doAction(action);
    // The button may close (and delete) its own window.
    if (button) {
        ASSERT_TRUE(waitUntil([button] { return !button || !button->isDown(); }));
    }
}

} // namespace velmora::test
