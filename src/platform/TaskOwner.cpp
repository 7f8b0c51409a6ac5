#include "platform/TaskOwner.h"

#include "platform/SystemLog.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {

namespace {
using Clock = std::chrono::steady_clock;
thread_local const void* t_currentOwner = nullptr;
constexpr int kMaxOwnedWorkers = 16;
} // namespace

struct TaskOwner::State {
    QString label;
    Kind kind;
    std::chrono::milliseconds bound;
    std::mutex mutex;
    std::condition_variable cv;
    // Due time, then submission order: immediate blocks are due at the epoch and run first in order.
    std::map<std::pair<Clock::time_point, quint64>, Block> pending;
    quint64 sequence = 0;
    std::vector<std::thread> workers;
    int running = 0;
    int idle = 0;
    bool stopping = false;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    bool dueNow() const { return !pending.empty() && pending.begin()->first.first <= Clock::now(); }
    bool mayStart() const { return kind == Kind::Concurrent || running == 0; }

    static void work(const std::shared_ptr<State>& self) {
        State& s = *self;
        t_currentOwner = &s;
        std::unique_lock lock(s.mutex);
        for (;;) {
            if (s.stopping)
                return;
            if (s.pending.empty() || !s.mayStart()) {
                ++s.idle;
                s.cv.wait(lock);
                --s.idle;
                continue;
            }
            const auto due = s.pending.begin()->first.first;
            if (due > Clock::now()) {
                ++s.idle;
                s.cv.wait_until(lock, due);
                --s.idle;
                continue;
            }
            Block block = std::move(s.pending.begin()->second);
            s.pending.erase(s.pending.begin());
            ++s.running;
            lock.unlock();
            try {
                block();
            } catch (const std::exception& e) {
                SystemLog::log(QStringLiteral("Background work of ") + s.label +
                               QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                SystemLog::log(QStringLiteral("Background work of ") + s.label + QStringLiteral(" failed"));
            }
            block = nullptr; // release what the block captured before the owner is told it is idle
            lock.lock();
            --s.running;
            s.cv.notify_all();
        }
    }

    void submit(const std::shared_ptr<State>& self, Clock::time_point due, Block block) {
        std::lock_guard lock(mutex);
        if (stopping || cancelled->load())
            return;
        pending.emplace(std::make_pair(due, sequence++), std::move(block));
        // As many workers as waiting blocks, up to the limit: an idle worker that has not woken yet
        // takes only one of two blocks submitted back to back.
        const int maxWorkers = kind == Kind::Serial ? 1 : kMaxOwnedWorkers;
        if (int(pending.size()) > idle && int(workers.size()) < maxWorkers)
            workers.emplace_back([self] { work(self); });
        cv.notify_all();
    }
};

TaskOwner::TaskOwner(QString label, Kind kind, std::chrono::milliseconds bound)
    : d(std::make_shared<State>()) {
    d->label = std::move(label);
    d->kind = kind;
    d->bound = bound;
}

TaskOwner::~TaskOwner() {
    cancel();
    const bool fromOwnBlock = isCurrent();
    bool overran = false;
    {
        std::unique_lock lock(d->mutex);
        // A block that destroys its own owner cannot wait for itself.
        const int self = fromOwnBlock ? 1 : 0;
        overran = !d->cv.wait_for(lock, d->bound, [this, self] { return d->running <= self; });
        d->stopping = true;
    }
    d->cv.notify_all();
    if (overran)
        SystemLog::log(QStringLiteral("Background work of ") + d->label +
                       QStringLiteral(" still runs at shut-down; it is left to finish"));
    for (std::thread& worker : d->workers) {
        if (overran || worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
}

const QString& TaskOwner::label() const {
    return d->label;
}

void TaskOwner::async(Block block) {
    d->submit(d, Clock::time_point{}, std::move(block));
}

void TaskOwner::asyncAfter(std::chrono::milliseconds delay, Block block) {
    d->submit(d, Clock::now() + delay, std::move(block));
}

void TaskOwner::cancel() {
    std::map<std::pair<Clock::time_point, quint64>, Block> dropped;
    {
        std::lock_guard lock(d->mutex);
        d->cancelled->store(true);
        dropped.swap(d->pending);
    }
    d->cv.notify_all();
    // `dropped` releases what the blocks captured here, outside the lock.
}

bool TaskOwner::isCancelled() const {
    return d->cancelled->load();
}

std::shared_ptr<const std::atomic<bool>> TaskOwner::cancelledFlag() const {
    return d->cancelled;
}

bool TaskOwner::waitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(d->mutex);
    return d->cv.wait_for(lock, timeout, [this] { return d->running == 0 && d->pending.empty(); });
}

bool TaskOwner::isCurrent() const {
    return t_currentOwner == d.get();
}

} // namespace velmora
