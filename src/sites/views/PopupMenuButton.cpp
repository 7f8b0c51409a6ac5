/*
 * Opens a menu from a button and presents the two to assistive technology. The handled keys and
 * the accessible actions go through click(), so they reach openMenu by the same clicked signal as
 * the mouse does. The accessible interface comes from a factory that the first button installs.
 */
#include "sites/views/PopupMenuButton.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMenu>

namespace velmora::sites::views {

namespace {

class PopupMenuButtonAccessible : public QAccessibleWidget {
public:
    explicit PopupMenuButtonAccessible(PopupMenuButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text kind) const override {
        // The name is the widget's accessible name as set; the visible text is reported as the
        // value below instead.
        if (kind == QAccessible::Name)
            return widget()->accessibleName();
        if (kind == QAccessible::Value)
            return button()->text();
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(button()->popupMenu()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == button()->popupMenu() ? 0 : -1;
    }
    QStringList actionNames() const override {
        // A disabled button adds no actions of its own, matching the check in doAction.
        if (!widget()->isEnabled())
            return QAccessibleWidget::actionNames();
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (widget()->isEnabled() && (name == showMenuAction() || name == pressAction()))
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // The cast holds because the constructor accepts only a PopupMenuButton.
    PopupMenuButton* button() const { return static_cast<PopupMenuButton*>(widget()); }
};

QAccessibleInterface* popupMenuButtonFactory(const QString&, QObject* object) {
    if (auto* button = qobject_cast<PopupMenuButton*>(object))
        return new PopupMenuButtonAccessible(button);
    // Null tells Qt that this factory does not serve the object.
    return nullptr;
}

} // namespace

PopupMenuButton::PopupMenuButton(QMenu* menu, QWidget* parent)
    : QToolButton(parent)
    , m_menu(menu) {
    // A static initialiser runs once, so one factory serves however many buttons are made.
    static const bool installed = [] {
        QAccessible::installFactory(popupMenuButtonFactory);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, &PopupMenuButton::openMenu);
}

void PopupMenuButton::openMenu() {
    // An opener replaces the default placement entirely; with neither opener nor menu, nothing
    // happens.
    if (m_opener)
        m_opener();
    else if (m_menu)
        m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void PopupMenuButton::keyPressEvent(QKeyEvent* event) {
    const bool open = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                      (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier));
    if (open) {
        // click() does nothing on a disabled button. Space is left to QToolButton's own handling
        // below.
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

} // namespace velmora::sites::views
