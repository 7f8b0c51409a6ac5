#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velmora {

// The idle workers of a thread pool, each asleep on a condition variable of its own, so that work
// wakes one of them, and only once the pool's lock is released. glibc's notify on a variable shared
// by several sleepers can block the notifier until those it woke before have run: waking them all
// under the lock made the submitter (often the main thread) wait for them on a busy machine, and
// most went back to sleep at once. Every call but wake() is made with the pool's lock held.
class ParkedWorkers {
public:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        bool woken = false; // set, under the pool's lock, by whoever takes the worker
    };

    // The worker parked last, to be woken once the lock is released; null when none is parked.
    Worker* take() {
        if (m_parked.empty())
            return nullptr;
        Worker* worker = m_parked.back();
        m_parked.pop_back();
        worker->woken = true;
        return worker;
    }

    // Every parked worker, to be woken once the lock is released.
    std::vector<Worker*> takeAll() {
        for (Worker* worker : m_parked)
            worker->woken = true;
        return std::exchange(m_parked, {});
    }

    // Sleeps until the worker is taken, `done` holds, or `due` comes when there is one.
    template <typename Done>
    void park(Worker& worker, std::unique_lock<std::mutex>& lock, Done done,
              const std::chrono::steady_clock::time_point* due = nullptr) {
        worker.woken = false;
        m_parked.push_back(&worker);
        const auto awake = [&worker, &done] { return worker.woken || done(); };
        if (due)
            worker.wake.wait_until(lock, *due, awake);
        else
            worker.wake.wait(lock, awake);
        if (!worker.woken)
            m_parked.erase(std::find(m_parked.begin(), m_parked.end(), &worker));
    }

    // Without the lock: wakes what take() or takeAll() gave.
    static void wake(Worker* worker) {
        if (worker)
            worker->wake.notify_one();
    }
    static void wake(const std::vector<Worker*>& workers) {
        for (Worker* worker : workers)
            worker->wake.notify_one();
    }

private:
    std::vector<Worker*> m_parked; // the latest last
};

} // namespace velmora
