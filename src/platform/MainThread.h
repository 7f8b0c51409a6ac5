#pragma once

#include <QPointer>

#include <functional>
#include <utility>

namespace velmora {

namespace detail {
// Queues the call on the application object's thread; dropped without a running application.
void postThroughApplication(std::function<void()> call);
} // namespace detail

// The one hop from a worker thread to the main thread. The call is posted through the application
// object, which outlives every receiver, and the receiver's guard is checked on the main thread
// just before the call: a receiver deleted between post and delivery gets nothing. The worker only
// copies the guard (a QPointer copy is safe on any thread); it never reads the raw pointer, which
// may already dangle there.
template <typename T> void postToMain(const QPointer<T>& receiver, std::function<void()> call) {
    detail::postThroughApplication([receiver, call = std::move(call)] {
        if (receiver)
            call();
    });
}

// The same, handing the live receiver to the call.
template <typename T, typename F> void postTo(const QPointer<T>& receiver, F call) {
    detail::postThroughApplication([receiver, call = std::move(call)]() mutable {
        if (T* target = receiver.data())
            call(*target);
    });
}

} // namespace velmora
