/*
 * Raises and activates the top-level windows that are visible or minimised; a hidden one that is
 * not minimised stays hidden.
 */
#include "platform/views/WindowActivation.h"

#include <QGuiApplication>
#include <QWindow>

namespace velmora {

void raiseApplicationWindows() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() && !(window->windowStates() & Qt::WindowMinimized))
            continue;
        // Clears only the minimised bit, so a maximised window comes back maximised.
        if (window->windowStates() & Qt::WindowMinimized)
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->raise();
        window->requestActivate();
    }
}

} // namespace velmora
