#include "ui/FocusKeeping.h"

#include <QApplication>
#include <QWidget>

namespace velmora::ui {

namespace {

bool takesFocus(const QWidget* widget) {
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           !widget->focusProxy();
}

} // namespace

bool keepFocusWithin(QWidget* page, bool next) {
    QWidget* focused = QApplication::focusWidget();
    if (!page || !focused || !page->isVisible() || !page->isAncestorOf(focused))
        return false;
    if (focused->isVisible() && focused->isEnabled())
        return false; // a Tab press: the window's own order holds
    // The chain from the control that is going away, within the page, in the asked direction.
    QWidget* candidate = focused;
    for (;;) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == focused)
            break;
        if (page->isAncestorOf(candidate) && takesFocus(candidate)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    page->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace velmora::ui
