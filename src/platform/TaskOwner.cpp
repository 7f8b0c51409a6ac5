#include "platform/TaskOwner.h"

#include "platform/ParkedWorkers.h"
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

// Idle workers are parked (platform/ParkedWorkers.h), and a submitted block wakes one of them, so a
// submitter never waits. Those waiting for the owner to fall idle have a variable of their own.
struct TaskOwner::State {
    using Worker = ParkedWorkers::Worker;

    QString label;
    Kind kind;
    std::chrono::milliseconds bound;
    std::mutex mutex;
    std::condition_variable idleChanged; // for waitIdle and the destructor
    int idleWaiters = 0;
    // Due time, then submission order: immediate blocks are due at the epoch and run first in order.
    std::map<std::pair<Clock::time_point, quint64>, Block> pending;
    quint64 sequence = 0;
    std::vector<std::unique_ptr<Worker>> workers;
    ParkedWorkers parked;
    int running = 0;
    bool stopping = false;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    bool mayStart() const { return kind == Kind::Concurrent || running == 0; }

    void notifyIdleWaiters() {
        if (idleWaiters > 0)
            idleChanged.notify_all();
    }

    static void work(const std::shared_ptr<State>& self, Worker& worker) {
        State& s = *self;
        t_currentOwner = &s;
        std::unique_lock lock(s.mutex);
        for (;;) {
            if (s.stopping)
                return;
            if (s.pending.empty() || !s.mayStart()) {
                s.parked.park(worker, lock, [&s] { return s.stopping; });
                continue;
            }
            const auto due = s.pending.begin()->first.first;
            if (due > Clock::now()) {
                s.parked.park(worker, lock, [&s] { return s.stopping; }, &due);
                continue;
            }
            Block block = std::move(s.pending.begin()->second);
            s.pending.erase(s.pending.begin());
            ++s.running;
            // What is left, due now or later, is for another idle worker.
            Worker* next = !s.pending.empty() && s.mayStart() ? s.parked.take() : nullptr;
            lock.unlock();
            ParkedWorkers::wake(next);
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
            s.notifyIdleWaiters();
        }
    }

    void submit(const std::shared_ptr<State>& self, Clock::time_point due, Block block) {
        Worker* woken = nullptr;
        {
            std::lock_guard lock(mutex);
            if (stopping || cancelled->load())
                return;
            pending.emplace(std::make_pair(due, sequence++), std::move(block));
            // As many workers as waiting blocks, up to the limit; a worker that is not running a
            // block takes one soon.
            const int maxWorkers = kind == Kind::Serial ? 1 : kMaxOwnedWorkers;
            const int available = int(workers.size()) - running;
            if (int(pending.size()) > available && int(workers.size()) < maxWorkers) {
                auto& worker = workers.emplace_back(std::make_unique<Worker>());
                worker->thread = std::thread([self, w = worker.get()] { work(self, *w); });
            } else if (mayStart()) {
                woken = parked.take();
            }
        }
        ParkedWorkers::wake(woken);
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
        ++d->idleWaiters;
        overran = !d->idleChanged.wait_for(lock, d->bound, [this, self] { return d->running <= self; });
        --d->idleWaiters;
        d->stopping = true;
        (void)d->parked.takeAll(); // all are woken below
    }
    // Every worker sees `stopping` once it holds the lock; those that were parked are woken here.
    for (const auto& worker : d->workers)
        worker->wake.notify_one();
    if (overran)
        SystemLog::log(QStringLiteral("Background work of ") + d->label +
                       QStringLiteral(" still runs at shut-down; it is left to finish"));
    for (const auto& worker : d->workers) {
        if (overran || worker->thread.get_id() == std::this_thread::get_id())
            worker->thread.detach();
        else
            worker->thread.join();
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
        d->notifyIdleWaiters();
    }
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
    ++d->idleWaiters;
    const bool idle = d->idleChanged.wait_for(lock, timeout, [this] { return d->running == 0 && d->pending.empty(); });
    --d->idleWaiters;
    return idle;
}

bool TaskOwner::isCurrent() const {
    return t_currentOwner == d.get();
}

} // namespace velmora
