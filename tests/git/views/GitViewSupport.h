#pragma once

#include "../../sites/GitTestSupport.h"
#include "platform/ProcessCommandExecutor.h"
#include "sites/git/GitCommandRunner.h"
#include "support/AccessibleActions.h"
#include "support/TempHome.h"
#include "ui/RowButtons.h"

#include <QAbstractButton>
#include <QAbstractItemView>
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
