#include "ui/AccessibleRole.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace velmora::ui {

namespace {

constexpr char kRoleProperty[] = "velmoraAccessibleRole";

class RoleButton : public QAccessibleWidget {
public:
    explicit RoleButton(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Role(button->property(kRoleProperty).toInt())) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = button()->isCheckable();
        state.checked = button()->isChecked();
        state.selectable = role() == QAccessible::PageTab;
        state.selected = state.selectable && button()->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* roleButtonFactory(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->property(kRoleProperty).isValid())
        return new RoleButton(button);
    return nullptr;
}

void giveRole(QAbstractButton* button, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(roleButtonFactory);
        return true;
    }();
    (void)installed;
    button->setProperty(kRoleProperty, int(role));
}

} // namespace

RolePushButton::RolePushButton(QAccessible::Role role, QWidget* parent)
    : QPushButton(parent) {
    giveRole(this, role);
}

RoleToolButton::RoleToolButton(QAccessible::Role role, QWidget* parent)
    : QToolButton(parent) {
    giveRole(this, role);
}

} // namespace velmora::ui
