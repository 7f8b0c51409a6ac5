#include "platform/DispatchQueue.h"
#include "support/TempHome.h"

#include <QThread>

#include <atomic>
#include <mutex>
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
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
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
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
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
    EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);

    std::atomic<bool> onMain{false};
    queue.async([&] { runOnMain([&] { onMain = isMainThread(); }); });
    ASSERT_TRUE(test::waitUntil([&] { return onMain.load(); }));

    bool later = false;
    runOnMainAfter(30ms, [&] { later = true; });
    EXPECT_FALSE(later);
    EXPECT_TRUE(test::waitUntil([&] { return later; }));
}
