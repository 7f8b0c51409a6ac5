#include "platform/DispatchQueue.h"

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

struct DispatchQueue::Impl {
    struct Item {
        Block block;
        bool barrier;
    };
    QString label;
    Kind kind;
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Item> pending;
    std::vector<std::thread> workers;
    int running = 0;
    int idle = 0;
    bool barrierRunning = false;
    bool stopping = false;

    bool runnable() const {
        if (pending.empty() || barrierRunning)
            return false;
        if (kind == Kind::Serial)
            return running == 0;
        return pending.front().barrier ? running == 0 : true;
    }

    void work(const DispatchQueue* owner) {
        t_currentQueue = owner;
        std::unique_lock lock(mutex);
        for (;;) {
            ++idle;
            cv.wait(lock, [this] { return runnable() || (stopping && pending.empty()); });
            --idle;
            if (pending.empty())
                return;
            Item item = std::move(pending.front());
            pending.pop_front();
            ++running;
            if (item.barrier)
                barrierRunning = true;
            lock.unlock();
            try {
                item.block();
            } catch (...) {
                // A block of async work has nobody to report to; sync work carries its own exception.
            }
            lock.lock();
            --running;
            if (item.barrier)
                barrierRunning = false;
            cv.notify_all();
        }
    }
};

DispatchQueue::DispatchQueue(QString label, Kind kind)
    : d(std::make_unique<Impl>()) {
    d->label = std::move(label);
    d->kind = kind;
}

DispatchQueue::~DispatchQueue() {
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->cv.notify_all();
    for (auto& t : d->workers) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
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
    std::lock_guard lock(d->mutex);
    d->pending.push_back({std::move(block), barrier});
    const int maxWorkers = d->kind == Kind::Serial ? 1 : kMaxConcurrentWorkers;
    const int pendingCount = int(d->pending.size());
    if (d->idle < pendingCount && int(d->workers.size()) < maxWorkers)
        d->workers.emplace_back([impl = d.get(), this] { impl->work(this); });
    d->cv.notify_all();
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
