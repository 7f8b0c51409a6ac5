#pragma once

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace velmora::sites {

// Runs `call(object)` on the object's thread later, and not at all once the object is gone. Worker
// threads use it to publish a step's state on the main thread.
template <typename T, typename F> void postTo(const QPointer<T>& object, F call) {
    T* target = object.data();
    if (!target)
        return;
    QMetaObject::invokeMethod(
        target,
        [object, call = std::move(call)]() mutable {
            if (object)
                call(*object);
        },
        Qt::QueuedConnection);
}

} // namespace velmora::sites
