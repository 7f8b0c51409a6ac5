#pragma once

#include "platform/TaskOwner.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace velmora {

// Hands a value that the main thread lets go of to the owner's workers, which destroy it there. A
// large reading (a schema of thousands of tables, each record with allocations of its own) takes
// milliseconds to free, and the screen replacing it with a newer one should not stall for that.
//   m_files = ... becomes  releaseOnWorker(m_tasks, std::exchange(m_files, std::move(files)));
// The value must own what it holds (nothing in it may point into the caller's state). An empty
// value is simply dropped. Once the owner is cancelled (its object is going) it takes no more
// blocks, and the value is freed here, by the caller, as before; a block queued earlier and dropped
// by the cancel frees the value where the cancel runs. Nothing outlives the owner either way.
template <typename T> void releaseOnWorker(TaskOwner& owner, T&& value) {
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move or std::exchange");
    std::decay_t<T> taken(std::move(value)); // the caller's is left empty in every case
    if constexpr (requires { taken.empty(); }) {
        if (taken.empty())
            return;
    }
    if (owner.isCancelled())
        return;
    auto held = std::make_shared<std::decay_t<T>>(std::move(taken));
    owner.async([held]() mutable { held.reset(); });
}

} // namespace velmora
