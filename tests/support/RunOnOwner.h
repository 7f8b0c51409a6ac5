#pragma once

#include "platform/TaskOwner.h"

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace velmora::test {

// Runs the call as one of the owner's blocks and waits for its value, as the services' own work
// runs there. With `alone`, it first waits for the blocks already submitted, so it runs by itself.
template <typename F> auto runOnOwner(TaskOwner& owner, F call, bool alone = false) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (alone && !owner.waitIdle(std::chrono::seconds(60)))
        throw std::runtime_error("the owner's blocks did not end");
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(call));
    auto future = task->get_future();
    owner.async([task] { (*task)(); });
    return future.get();
}

} // namespace velmora::test
