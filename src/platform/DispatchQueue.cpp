#include "platform/DispatchQueue.h"

#include "platform/ParkedWorkers.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

namespace {

thread_local const DispatchQueue* t_currentQueue = nullptr;

// One thread that fires delayed submissions at their due time.
class DelayScheduler {
public:
    static DelayScheduler& shared() {
        static auto* s = new DelayScheduler; // lives for the whole process
        return *s;
    }
    void schedule(std::chrono::steady_clock::time_point due, std::function<void()> fire) {
        {
            std::lock_guard lock(m_mutex);
            m_timers.emplace(due, std::move(fire));
        }
        m_cv.notify_one();
    }

private:
    DelayScheduler() {
        std::thread([this] { loop(); }).detach();
    }
    void loop() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_timers.empty()) {
                m_cv.wait(lock);
                continue;
            }
            auto due = m_timers.begin()->first;
            if (std::chrono::steady_clock::now() < due) {
                m_cv.wait_until(lock, due);
                continue;
            }
            auto fire = std::move(m_timers.begin()->second);
            m_timers.erase(m_timers.begin());
            lock.unlock();
            fire();
            lock.lock();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_timers;
};

constexpr int kMaxConcurrentWorkers = 16;

} // namespace

// Idle workers are parked (platform/ParkedWorkers.h), and work wakes one of them. A worker that
// takes a block wakes the next one for what may run beside it, and a worker that finishes one goes
// on with what its end made runnable (the next block of a serial queue, a barrier, what followed it).
struct DispatchQueue::Impl {
    struct Item {
        Block block;
        bool barrier;
    };
    using Worker = ParkedWorkers::Worker;
    QString label;
    Kind kind;
    std::mutex mutex;
    std::deque<Item> pending;
    std::vector<std::unique_ptr<Worker>> workers;
    ParkedWorkers idle;
    int running = 0;
    bool barrierRunning = false;
    bool stopping = false;

    bool runnable() const {
        if (pending.empty() || barrierRunning)
            return false;
        if (kind == Kind::Serial)
            return running == 0;
        return pending.front().barrier ? running == 0 : true;
    }
    bool finished() const { return stopping && pending.empty(); }

    void work(const DispatchQueue* owner, Worker& self) {
        t_currentQueue = owner;
        std::unique_lock lock(mutex);
        for (;;) {
            if (!runnable()) {
                if (finished())
                    return;
                idle.park(self, lock, [this] { return finished(); });
                continue;
            }
            Item item = std::move(pending.front());
            pending.pop_front();
            ++running;
            if (item.barrier)
                barrierRunning = true;
            Worker* next = runnable() ? idle.take() : nullptr;
            // The queue ran dry while stopping: every parked worker wakes and leaves.
            const std::vector<Worker*> leaving = finished() ? idle.takeAll() : std::vector<Worker*>{};
            lock.unlock();
            ParkedWorkers::wake(next);
            ParkedWorkers::wake(leaving);
            try {
                item.block();
            } catch (...) {
                // A block of async work has nobody to report to; sync work carries its own exception.
            }
            item.block = nullptr; // what the block holds goes before the lock is taken again
            lock.lock();
            --running;
            if (item.barrier)
                barrierRunning = false;
        }
    }

    // With the lock held: a worker for the block just queued, either one asleep (to be woken once
    // the lock is released) or a new thread, as long as there are fewer workers than blocks waiting.
    Worker* findWorker(const DispatchQueue* owner) {
        const int maxWorkers = kind == Kind::Serial ? 1 : kMaxConcurrentWorkers;
        const int available = int(workers.size()) - running;
        if (!stopping && int(pending.size()) > available && int(workers.size()) < maxWorkers) {
            auto& worker = workers.emplace_back(std::make_unique<Worker>());
            worker->thread = std::thread([this, owner, w = worker.get()] { work(owner, *w); });
            return nullptr;
        }
        return runnable() ? idle.take() : nullptr;
    }
};

DispatchQueue::DispatchQueue(QString label, Kind kind)
    : d(std::make_unique<Impl>()) {
    d->label = std::move(label);
    d->kind = kind;
}

DispatchQueue::~DispatchQueue() {
    std::vector<Impl::Worker*> leaving;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
        if (d->pending.empty())
            leaving = d->idle.takeAll();
    }
    // With blocks still waiting, the workers run them and the one that takes the last wakes the rest.
    ParkedWorkers::wake(leaving);
    for (auto& worker : d->workers) {
        if (worker->thread.get_id() == std::this_thread::get_id())
            worker->thread.detach();
        else
            worker->thread.join();
    }
}

const QString& DispatchQueue::label() const {
    return d->label;
}
DispatchQueue::Kind DispatchQueue::kind() const {
    return d->kind;
}
bool DispatchQueue::isCurrent() const {
    return t_currentQueue == this;
}

void DispatchQueue::submit(Block block, bool barrier) {
    Impl::Worker* woken = nullptr;
    {
        std::lock_guard lock(d->mutex);
        d->pending.push_back({std::move(block), barrier});
        woken = d->findWorker(this);
    }
    ParkedWorkers::wake(woken);
}

void DispatchQueue::async(Block block) {
    submit(std::move(block), false);
}
void DispatchQueue::asyncBarrier(Block block) {
    submit(std::move(block), true);
}

void DispatchQueue::asyncAfter(std::chrono::milliseconds delay, Block block) {
    DelayScheduler::shared().schedule(
        std::chrono::steady_clock::now() + delay,
        [this, block = std::move(block)]() mutable { async(std::move(block)); });
}

void runOnMain(std::function<void()> block) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void runOnMainAfter(std::chrono::milliseconds delay, std::function<void()> block) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [app, delay, block = std::move(block)]() mutable {
            QTimer::singleShot(delay, app, std::move(block));
        },
        Qt::QueuedConnection);
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace velmora
