#pragma once

#include "../../sites/GitTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "sites/git/GitCommandRunner.h"
#include "support/TempHome.h"
#include "ui/RowButtons.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace velmora::test {

// The visible control with this accessible name among the root's children.
template <typename T> T* named(const QWidget& root, const QString& name) {
    for (T* child : root.findChildren<T*>())
        if (child->accessibleName() == name && child->isVisibleTo(&root))
            return child;
    ADD_FAILURE() << "no control named " << name.toStdString();
    return nullptr;
}

// Whether a visible control with this accessible name is there.
template <typename T> bool present(const QWidget& root, const QString& name) {
    for (T* child : root.findChildren<T*>())
        if (child->accessibleName() == name && child->isVisibleTo(&root))
            return true;
    return false;
}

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

// Clicks the button `id` among those a delegate draws at the right end of `row` (in viewport
// coordinates), with the delegate's own button list and margin.
void clickRowButton(QAbstractItemView& view, const QRect& row, const QList<ui::RowButton>& buttons, int id,
                    int rightMargin = 12);

// The top-level dialog of this type that is shown, if any.
template <typename T> T* shownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<T*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// A temporary home with a real git runner.
class GitViewFixture : public ::testing::Test {
protected:
    QString repo() const { return home.file(QStringLiteral("shop ö")); }
    QString file(const QString& name) const { return repo() + QLatin1Char('/') + name; }

    TempHome home;
    ProcessCommandExecutor executor;
    sites::GitCommandRunner runner{executor};
};

} // namespace velmora::test
