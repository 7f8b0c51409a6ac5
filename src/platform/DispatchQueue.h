#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace velmora {

// A labelled work queue on std::threads. A serial queue runs one block at a time in order; a
// concurrent queue runs blocks side by side, except that a barrier block waits for every block
// submitted before it and runs alone, and blocks submitted after it wait for it.
class DispatchQueue {
public:
    enum class Kind { Serial, Concurrent };
    using Block = std::function<void()>;

    explicit DispatchQueue(QString label, Kind kind = Kind::Serial);
    ~DispatchQueue(); // finishes the blocks already submitted
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const QString& label() const;
    Kind kind() const;

    void async(Block block);
    void asyncBarrier(Block block);
    void asyncAfter(std::chrono::milliseconds delay, Block block);

    // Runs the block on the queue and waits for it; the block's result (or exception) is returned
    // to the caller. Calling sync on a serial queue from one of its own blocks deadlocks, as it would
    // on any serial queue.
    template <typename F> auto sync(F&& f) -> std::invoke_result_t<F> {
        return syncImpl(std::forward<F>(f), false);
    }
    template <typename F> auto syncBarrier(F&& f) -> std::invoke_result_t<F> {
        return syncImpl(std::forward<F>(f), true);
    }

    // True while the calling thread runs a block of this queue.
    bool isCurrent() const;

private:
    template <typename F> auto syncImpl(F&& f, bool barrier) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        std::packaged_task<R()> task(std::forward<F>(f));
        auto future = task.get_future();
        submit([&task] { task(); }, barrier);
        return future.get();
    }
    void submit(Block block, bool barrier);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// Runs the block on the main thread's event loop (asynchronously, in order of posting).
void runOnMain(std::function<void()> block);
// Runs the block on the main thread after the delay, without blocking the caller.
void runOnMainAfter(std::chrono::milliseconds delay, std::function<void()> block);
bool isMainThread();

} // namespace velmora
