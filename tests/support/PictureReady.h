#pragma once

#include "support/TempHome.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace velmora::test {

// Waits until a picture of the widget shows what a person sees: its window shown and exposed, every
// layout asked for done, every animation in the window that ends (a glide, not a spinner) at rest, and
// what was posted to the screen before now delivered. The data on it is the caller's to wait for. False when that takes too long.
inline bool readyForPicture(QWidget& widget, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QWidget* window = widget.window();
    if (!window->isVisible() || !QTest::qWaitForWindowExposed(window, int(timeout.count())))
        return false;
    const bool still = waitUntil(
        [window] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            const auto animations = window->findChildren<QAbstractAnimation*>();
            return std::none_of(animations.cbegin(), animations.cend(), [](const QAbstractAnimation* animation) {
                return animation->state() == QAbstractAnimation::Running && animation->loopCount() >= 0;
            });
        },
        timeout);
    return still && deliverPostedEvents(timeout);
}

} // namespace velmora::test
