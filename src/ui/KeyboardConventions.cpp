#include "ui/KeyboardConventions.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace velmora::ui {

namespace {

bool isField(QWidget* widget) {
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return !line->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(widget))
        return !rich->isReadOnly();
    return qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget);
}

// The first field of the window (or of `within`, a part of it) in the order Tab walks, or null.
QWidget* firstField(QWidget* window, QWidget* within = nullptr) {
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain())
        if (w->window() == window && (!within || within->isAncestorOf(w)) && w->isVisible() && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus) && isField(w))
            return w;
    return nullptr;
}

bool isSheet(QWidget* widget) {
    return qobject_cast<QDialog*>(widget) && widget->isWindow() && !qobject_cast<QMessageBox*>(widget) &&
           !qobject_cast<QFileDialog*>(widget);
}

// `step`: the page of the sheet's steps that has just come into view, or null for the whole sheet.
void focusFirstField(QDialog* sheet, QWidget* step = nullptr) {
    QWidget* focus = sheet->focusWidget();
    if (focus && focus != sheet && focus->isVisible() && !qobject_cast<QAbstractButton*>(focus))
        return; // the sheet chose its own starting control, or the person did
    if (QWidget* field = firstField(sheet, step))
        field->setFocus(Qt::TabFocusReason);
}

// The owner's quit action (the quit role, or the platform's quit key) when `pressed` is its key.
QAction* quitActionFor(QWidget* window, const QKeySequence& pressed) {
    const QList<QKeySequence> quit = QKeySequence::keyBindings(QKeySequence::Quit);
    for (QWidget* owner = window; owner; owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr) {
        QList<QAction*> actions = owner->actions();
        actions += owner->findChildren<QAction*>();
        for (QAction* action : std::as_const(actions))
            if (action->isEnabled() && !action->shortcut().isEmpty() && action->shortcut() == pressed &&
                (action->menuRole() == QAction::QuitRole || quit.contains(pressed)))
                return action;
    }
    return nullptr;
}

bool isReturn(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier;
}

QPushButton* defaultButton(QWidget* window) {
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->isDefault() && button->window() == window && button->isVisible() && button->isEnabled())
            return button;
    return nullptr;
}

// The quit action that the quit key pressed in a sheet stands for, or null outside sheets.
QAction* sheetQuit(QWidget* widget, const QKeyEvent* key) {
    auto* sheet = qobject_cast<QDialog*>(widget->window());
    if (!sheet || !sheet->parentWidget() || key->key() == Qt::Key_unknown)
        return nullptr;
    const QKeySequence pressed(key->keyCombination());
    return quitActionFor(sheet->parentWidget()->window(), pressed);
}

class Conventions : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show && object->isWidgetType() && isSheet(static_cast<QWidget*>(object))) {
            // After the dialog's own choice of focus, which comes once it is shown.
            QPointer<QDialog> sheet = static_cast<QDialog*>(object);
            QTimer::singleShot(0, sheet, [sheet] {
                if (sheet && sheet->isVisible())
                    focusFirstField(sheet);
            });
            return false;
        }
        if (event->type() == QEvent::Show && object->isWidgetType() &&
            qobject_cast<QStackedWidget*>(object->parent())) {
            // A new step of a sheet: its first field, as when the sheet opened.
            auto* step = static_cast<QWidget*>(object);
            if (auto* sheet = qobject_cast<QDialog*>(step->window()); sheet && isSheet(sheet) && sheet->isVisible()) {
                QPointer<QDialog> guardSheet = sheet;
                QPointer<QWidget> guardStep = step;
                QTimer::singleShot(0, sheet, [guardSheet, guardStep] {
                    if (guardSheet && guardStep && guardStep->isVisible())
                        focusFirstField(guardSheet, guardStep);
                });
            }
            return false;
        }
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) ||
            !object->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = static_cast<QWidget*>(object);
        if (event->type() == QEvent::ShortcutOverride) {
            // The quit key in a sheet comes here as a key press, not as the owner's shortcut.
            if (sheetQuit(widget, key)) {
                event->accept();
                return true;
            }
            return false;
        }
        if (key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier &&
            widget->window()->focusWidget() == widget) {
            // As the Menu key does: the menu of the focused control, at its cursor or current item.
            QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            if (!widget->rect().contains(at))
                at = widget->rect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at), key->modifiers());
            QApplication::sendEvent(widget, &menu);
            return true;
        }
        if (QAction* quit = sheetQuit(widget, key)) {
            // As Cancel would, then the quit (which asks first if work is running).
            auto* sheet = static_cast<QDialog*>(widget->window());
            QPointer<QAction> guard(quit);
            sheet->reject();
            QTimer::singleShot(0, quit, [guard] {
                if (guard)
                    guard->trigger();
            });
            return true;
        }
        if (!isReturn(key))
            return false;
        // A check box or radio button leaves Return to the default button, as in any dialog.
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button && !qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button) &&
            widget->window()->focusWidget() == widget) {
            auto* tool = qobject_cast<QToolButton*>(button);
            auto* push = qobject_cast<QPushButton*>(button);
            if ((tool && tool->menu()) || (push && push->menu()) || !button->isEnabled())
                return false; // their own keys open their menus
            button->click();
            return true;
        }
        if (widget->isWindow() && !qobject_cast<QDialog*>(widget)) {
            // Return that no control took: the window's default button, as a dialog does.
            QWidget* focus = widget->focusWidget();
            if (focus && (qobject_cast<QAbstractItemView*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
                          qobject_cast<QTextEdit*>(focus)))
                return false;
            if (QPushButton* button = defaultButton(widget)) {
                button->click();
                return true;
            }
        }
        return false;
    }
};

} // namespace

void installKeyboardConventions(QApplication& app) {
    static const QString name = QStringLiteral("velmoraKeyboardConventions");
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* conventions = new Conventions(&app);
    conventions->setObjectName(name);
    app.installEventFilter(conventions);
}

} // namespace velmora::ui
