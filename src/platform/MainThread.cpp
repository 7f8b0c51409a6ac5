/*
 * Queues calls on the application object's event loop, even from its own thread, so none runs
 * before the poster returns.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velmora::detail {

void postThroughApplication(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

} // namespace velmora::detail
