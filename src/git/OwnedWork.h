#pragma once

#include "platform/MainThread.h"
#include "platform/TaskOwner.h"

#include <QPointer>

#include <utility>

namespace velmora::git {

// Runs `work` on the owner's workers and hands its value to `done(receiver, value)` on the main
// thread, unless the receiver is gone by then. Called on the main thread; the worker only copies
// the guard.
template <typename Receiver, typename Work, typename Done>
void startOwned(TaskOwner& owner, Receiver* receiver, Work work, Done done) {
    QPointer<Receiver> guard(receiver);
    owner.async([guard, work = std::move(work), done = std::move(done)]() mutable {
        auto value = work();
        postTo(guard, [value = std::move(value), done = std::move(done)](Receiver& target) mutable {
            done(target, std::move(value));
        });
    });
}

} // namespace velmora::git
