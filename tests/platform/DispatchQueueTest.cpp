/*
 * Checks the order, overlap and lifetime of blocks on serial and concurrent queues, and the hops
 * to the main thread. Blocks leave their results in atomics or in data that one thread at a time
 * touches. A closing sync or barrier call makes the test wait for earlier blocks before it reads
 * them, while delayed work is polled for.
 */
#include "platform/DispatchQueue.h"
#include "support/TempHome.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

TEST(DispatchQueue, SerialQueueRunsBlocksInOrderOneAtATime) {
    DispatchQueue queue(QStringLiteral("com.velmora.test.serial"));
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 50; ++i)
        queue.async([&, i] {
            // fetch_add returns the count before the call, so anything but 0 means another block
            // is inside.
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
    // This block queues behind the other 50, so it sees them all finished; the vector needs no
    // lock for that reason.
    EXPECT_EQ(queue.sync([&] { return int(order.size()); }), 50);
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(DispatchQueue, ConcurrentQueueOverlapsBlocksButBarriersRunAlone) {
    DispatchQueue queue(QStringLiteral("com.velmora.test.concurrent"), DispatchQueue::Kind::Concurrent);
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<bool> barrierSawOthers{false};
    std::atomic<int> finishedBeforeBarrier{0};
    std::atomic<int> done{0};
    auto reader = [&] {
        const int now = inside.fetch_add(1) + 1;
        int seen = maxInside.load();
        // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop ends as
        // soon as the stored value is at least `now`.
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
        // Keeps each block inside long enough for the others to overlap it.
        QThread::msleep(20);
        inside.fetch_sub(1);
        done.fetch_add(1);
    };
    for (int i = 0; i < 4; ++i)
        queue.async(reader);
    queue.asyncBarrier([&] {
        if (inside.load() != 0)
            barrierSawOthers = true;
        finishedBeforeBarrier = done.load();
    });
    for (int i = 0; i < 4; ++i)
        queue.async(reader);
    // An empty barrier waits for the four later readers, which makes 4 + 4 = 8 done.
    queue.syncBarrier([] {});
    EXPECT_GT(maxInside.load(), 1);
    EXPECT_FALSE(barrierSawOthers);
    EXPECT_EQ(finishedBeforeBarrier.load(), 4);
    EXPECT_EQ(done.load(), 8);
}

TEST(DispatchQueue, SyncReturnsValuesAndExceptions) {
    DispatchQueue queue(QStringLiteral("com.velmora.test.sync"), DispatchQueue::Kind::Concurrent);
    EXPECT_EQ(queue.syncBarrier([] { return 42; }), 42);
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
}

TEST(DispatchQueue, AsyncAfterAndMainThreadHops) {
    DispatchQueue queue(QStringLiteral("com.velmora.test.after"));
    std::atomic<bool> fired{false};
    const auto start = std::chrono::steady_clock::now();
    queue.asyncAfter(50ms, [&] { fired = true; });
    EXPECT_FALSE(fired.load());
    ASSERT_TRUE(test::waitUntil([&] { return fired.load(); }));
    // The limit is 5 ms under the delay to allow for timer tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);

    std::atomic<bool> onMain{false};
    queue.async([&] { runOnMain([&] { onMain = isMainThread(); }); });
    ASSERT_TRUE(test::waitUntil([&] { return onMain.load(); }));

    // A plain bool is enough, as it is written and read on the main thread.
    bool later = false;
    runOnMainAfter(30ms, [&] { later = true; });
    EXPECT_FALSE(later);
    EXPECT_TRUE(test::waitUntil([&] { return later; }));
}

// Workers asleep are woken one at a time, each passing the wake on while more may run: blocks that
// can only finish together (each waits for the others to start) all run, whether they come to
// workers that sleep, to new workers, or after a barrier. Blocks still waiting when the queue goes
// are run before it is gone.
TEST(DispatchQueue, BlocksThatMayRunSideBySideAllGetAWorker) {
    constexpr int kTogether = 4;
    DispatchQueue queue(QStringLiteral("com.velmora.test.together"), DispatchQueue::Kind::Concurrent);
    std::atomic<int> started{0};
    std::atomic<int> metTheOthers{0};
    // `started` counts over all rounds, so round 2 waits for 4 * 2 = 8. The wait ends after about
    // 2500 * 2 ms = 5 seconds, so a missing worker fails the test instead of hanging it.
    const auto meet = [&](int round) {
        started.fetch_add(1);
        for (int i = 0; i < 2500 && started.load() < kTogether * round; ++i)
            std::this_thread::sleep_for(2ms);
        if (started.load() >= kTogether * round)
            metTheOthers.fetch_add(1);
    };
    for (int round = 1; round <= 3; ++round) { // new workers, then asleep, then behind a barrier
        if (round == 3)
            queue.asyncBarrier([] { std::this_thread::sleep_for(20ms); });
        for (int i = 0; i < kTogether; ++i)
            queue.async([&meet, round] { meet(round); });
        queue.syncBarrier([] {});
        EXPECT_EQ(metTheOthers.load(), kTogether * round) << "round " << round;
    }

    // Declared outside the inner scope because the blocks still use it while the queue is being
    // destroyed.
    std::atomic<int> ran{0};
    {
        DispatchQueue leaving(QStringLiteral("com.velmora.test.leaving"), DispatchQueue::Kind::Concurrent);
        leaving.asyncBarrier([] { std::this_thread::sleep_for(20ms); });
        for (int i = 0; i < 8; ++i)
            leaving.async([&ran] { ran.fetch_add(1); });
    }
    EXPECT_EQ(ran.load(), 8);
}
