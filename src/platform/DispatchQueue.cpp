#include "platform/DispatchQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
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

// Every idle worker sleeps on a condition variable of its own, and work wakes one of them, after the
// lock is released. glibc's notify on a variable shared by several sleepers may block the notifier
// until those it woke before have run; waking them all under the lock made the submitter (often the
// main thread) wait for them on a busy machine, and most went back to sleep at once. A worker that
// takes a block wakes the next one for what may run beside it, and a worker that finishes one goes
// on with what its end made runnable (the next block of a serial queue, a barrier, what followed it).
struct DispatchQueue::Impl {
    struct Item {
        Block block;
        bool barrier;
    };
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        bool woken = false; // set under the mutex by whoever takes the worker from `idle`
    };
    QString label;
    Kind kind;
    std::mutex mutex;
    std::deque<Item> pending;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<Worker*> idle; // asleep, the latest last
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

    // With the lock held: the idle worker to wake once the lock is released, if any.
    Worker* takeIdle() {
        if (idle.empty())
            return nullptr;
        Worker* worker = idle.back();
        idle.pop_back();
        worker->woken = true;
        return worker;
    }

    // With the lock held, when the queue has just run dry while stopping: every idle worker, so
    // that each wakes and leaves.
    std::vector<Worker*> takeAllIdle() {
        for (Worker* worker : idle)
            worker->woken = true;
        return std::exchange(idle, {});
    }

    static void wakeAll(const std::vector<Worker*>& sleepers) {
        for (Worker* worker : sleepers)
            worker->wake.notify_one();
    }

    void sleep(Worker& self, std::unique_lock<std::mutex>& lock) {
        self.woken = false;
        idle.push_back(&self);
        self.wake.wait(lock, [this, &self] { return self.woken || finished(); });
        if (!self.woken)
            idle.erase(std::find(idle.begin(), idle.end(), &self));
    }

    void work(const DispatchQueue* owner, Worker& self) {
        t_currentQueue = owner;
        std::unique_lock lock(mutex);
        for (;;) {
            if (!runnable()) {
                if (finished())
                    return;
                sleep(self, lock);
                continue;
            }
            Item item = std::move(pending.front());
            pending.pop_front();
            ++running;
            if (item.barrier)
                barrierRunning = true;
            Worker* next = runnable() ? takeIdle() : nullptr;
            const std::vector<Worker*> leaving = finished() ? takeAllIdle() : std::vector<Worker*>{};
            lock.unlock();
            if (next)
                next->wake.notify_one();
            wakeAll(leaving);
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
        return runnable() ? takeIdle() : nullptr;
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
            leaving = d->takeAllIdle();
    }
    // With blocks still waiting, the workers run them and the one that takes the last wakes the rest.
    Impl::wakeAll(leaving);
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
    if (woken)
        woken->wake.notify_one();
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
