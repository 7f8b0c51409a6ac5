/*
 * Keeps track of running work as a dynamic property on widgets, with no separate registry: setting
 * it marks a widget, and the queries search a screen's descendants or the whole application for
 * it. What to do when a screen is left hangs on the widget as a child object, so it goes when the
 * widget goes. Quitting and late dialogs build on this state and on widget visibility.
 */
#include "ui/BusyWork.h"

#include "ui/Dialogs.h"

#include <QApplication>

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace velmora::ui {

namespace {

constexpr const char* kBusyProperty = "velmoraBusyWork";

// Opens its dialog when the watched widget is shown, once, then goes.
class OpenOnShow : public QObject {
public:
    // The dialog is the parent, so if it is destroyed before the owner is shown, this filter goes
    // with it.
    OpenOnShow(QDialog* dialog, QWidget* owner)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_owner(owner) {
        owner->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_owner && event->type() == QEvent::Show) {
            // Removed before the dialog opens, so a further show of the owner can't open it again.
            // Deletion is deferred because this object is still handling the event, and returning
            // false lets the owner receive its own show event.
            m_owner->removeEventFilter(this);
            if (m_dialog)
                m_dialog->open();
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QDialog> m_dialog;
    QPointer<QWidget> m_owner;
};

// The WhenLeft of a widget, held as its child.
class LeaveHandler : public QObject {
public:
    LeaveHandler(QWidget* widget, WhenLeft whenLeft)
        : QObject(widget)
        , run(std::move(whenLeft)) {}
    WhenLeft run;
};

} // namespace

void setWhenLeft(QWidget* widget, WhenLeft whenLeft) {
    if (!widget)
        return;
    // (The handler has no meta-object of its own, so it is told from the other children by its type.)
    const QObjectList children = widget->children();
    // The list is a copy because each delete changes the widget's own child list. Other children
    // cast to null, which delete ignores.
    for (QObject* child : children)
        delete dynamic_cast<LeaveHandler*>(child);
    if (whenLeft)
        new LeaveHandler(widget, std::move(whenLeft));
}

void screenLeft(QWidget* screen, const std::function<void()>& goBack) {
    if (!screen)
        return;
    // The search is recursive and a handler is a child of its widget, so this finds the screen's
    // own handler as well as nested ones.
    const auto objects = screen->findChildren<QObject*>();
    for (QObject* object : objects)
        if (auto* handler = dynamic_cast<LeaveHandler*>(object))
            handler->run(goBack);
}

void setBusyWork(QWidget* widget, bool busy, const QString& what) {
    if (!widget)
        return;
    // An invalid QVariant removes a dynamic property, so validity alone means busy. The fallback
    // text gives the quit question a line to show.
    if (!busy)
        widget->setProperty(kBusyProperty, QVariant());
    else
        widget->setProperty(kBusyProperty, what.isEmpty() ? QStringLiteral("Work is still running.") : what);
}

bool hasBusyWork(const QWidget* screen) {
    if (!screen)
        return false;
    if (screen->property(kBusyProperty).isValid())
        return true;
    const auto children = screen->findChildren<QWidget*>();
    for (const QWidget* child : children)
        if (child->property(kBusyProperty).isValid())
            return true;
    return false;
}

QStringList runningWork() {
    QStringList work;
    const auto widgets = QApplication::allWidgets();
    for (const QWidget* widget : widgets) {
        const QVariant what = widget->property(kBusyProperty);
        // Equal texts are listed once: two widgets busy with the same words give one line.
        if (what.isValid() && !work.contains(what.toString()))
            work.append(what.toString());
    }
    return work;
}

void confirmQuit(QWidget* parent, std::function<void()> quit) {
    const QStringList work = runningWork();
    if (work.isEmpty()) {
        quit();
        return;
    }
    MessageBox::confirm(parent, QStringLiteral("Quit Velmora?"),
                        work.join(QLatin1Char('\n')) +
                            QStringLiteral("\n\nQuitting now stops it, and changes not committed are lost."),
                        QStringLiteral("Quit"), true, [quit = std::move(quit)](bool yes) {
                            if (yes)
                                quit();
                        });
}

void openWhenShown(QDialog* dialog, QWidget* owner) {
    if (!dialog)
        return;
    // A widget inside a hidden ancestor counts as not visible, so the dialog then waits. Without
    // an owner there is nothing to wait for.
    if (!owner || owner->isVisible()) {
        dialog->open();
        return;
    }
    new OpenOnShow(dialog, owner);
}

} // namespace velmora::ui
