#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

// Background work that belongs to one object. The owner keeps a TaskOwner member (declared last,
// so it goes first) and submits its work there instead of to a process-wide queue:
//   - blocks run on the owner's own worker threads, one at a time (serial) or side by side;
//   - destroying the TaskOwner drops the blocks that have not started, tells running blocks through
//     isCancelled(), and waits for them, bounded; no block runs after the destructor returns unless
//     a block overran the bound, which is logged and leaves its threads to finish on their own;
//   - a block may therefore capture `this` of its owner.
// A result goes back to the main thread through postToMain (platform/MainThread.h), guarded by the
// receiver, since the owner can be gone by the time the main thread gets to it.
class TaskOwner {
public:
    enum class Kind { Serial, Concurrent };
    using Block = std::function<void()>;

    static constexpr std::chrono::milliseconds kDefaultBound{10000};

    explicit TaskOwner(QString label, Kind kind = Kind::Serial, std::chrono::milliseconds bound = kDefaultBound);
    ~TaskOwner();
    TaskOwner(const TaskOwner&) = delete;
    TaskOwner& operator=(const TaskOwner&) = delete;

    const QString& label() const;

    // Queues the block; ignored once cancel() has been called.
    void async(Block block);
    // Queues the block after the delay; dropped if the owner is cancelled before it is due.
    void asyncAfter(std::chrono::milliseconds delay, Block block);

    // Drops the blocks that have not started; running blocks see isCancelled() and finish.
    void cancel();
    // True once cancel() ran or the owner is being destroyed. Long blocks check it between steps.
    bool isCancelled() const;
    // A flag that stays readable after the owner is gone, for work handed to another object.
    std::shared_ptr<const std::atomic<bool>> cancelledFlag() const;

    // Waits until no block runs or waits, at most `timeout`; true when idle. For tests and
    // orderly shut-down; never called on the main thread without a short time-out.
    bool waitIdle(std::chrono::milliseconds timeout);
    // True while the calling thread runs a block of this owner.
    bool isCurrent() const;

private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace velmora
