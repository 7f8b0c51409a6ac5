#pragma once

#include "platform/TaskOwner.h"
#include "platform/MainThread.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace velmora::database {

// Runs `work` on the queue and hands its value to `deliver` on the main thread, unless the
// receiver is gone by then. Only the value crosses threads.
template <typename T>
void runInBackground(TaskOwner& queue, QObject* receiver, std::function<T()> work,
                     std::function<void(T)> deliver) {
    QPointer<QObject> guard(receiver);
    queue.async([guard, work = std::move(work), deliver = std::move(deliver)] {
        auto value = std::make_shared<T>(work());
        postToMain(guard, [deliver, value] { deliver(std::move(*value)); });
    });
}

} // namespace velmora::database
