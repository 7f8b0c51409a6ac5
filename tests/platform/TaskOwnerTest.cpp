#include "platform/TaskOwner.h"
#include "platform/MainThread.h"
#include "platform/ReleaseOnWorker.h"

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// An owner whose work writes into its own members, as a service's would.
struct Service {
    std::vector<int> results;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    TaskOwner tasks{QStringLiteral("com.velmora.test.service")};
};

} // namespace

TEST(TaskOwner, SerialOwnerRunsInOrderAndDelayedBlocksAfterTheirTime) {
    TaskOwner owner(QStringLiteral("serial"));
    std::mutex mutex;
    std::vector<int> order;
    const auto record = [&](int i) {
        std::lock_guard lock(mutex);
        order.push_back(i);
    };
    owner.asyncAfter(80ms, [&] { record(99); });
    for (int i = 0; i < 20; ++i)
        owner.async([&, i] { record(i); });
    ASSERT_TRUE(owner.waitIdle(5s));
    ASSERT_EQ(order.size(), 21u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[size_t(i)], i);
    EXPECT_EQ(order.back(), 99);
}

TEST(TaskOwner, DestroyingTheOwnerDropsWhatHasNotStartedAndWaitsForWhatRuns) {
    auto service = std::make_unique<Service>();
    std::atomic<int> ran{0};
    service->tasks.async([s = service.get(), &ran] {
        s->started = true;
        // A long step that notices the cancellation, as a service's loop would.
        while (!s->tasks.isCancelled())
            std::this_thread::sleep_for(1ms);
        s->results.push_back(1); // touches the owner: it must still be alive here
        ++ran;
    });
    for (int i = 0; i < 5; ++i)
        service->tasks.async([&ran] { ++ran; });
    service->tasks.asyncAfter(10ms, [&ran] { ++ran; });
    while (!service->started)
        std::this_thread::sleep_for(1ms);
    auto flag = service->tasks.cancelledFlag();
    service.reset(); // under the sanitizer build, a block outliving its owner is a use-after-free
    EXPECT_EQ(ran.load(), 1);
    EXPECT_TRUE(flag->load());
}

TEST(TaskOwner, WorkSubmittedAfterCancelIsIgnoredAndAnOverrunningBlockIsLeftToFinish) {
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    {
        TaskOwner owner(QStringLiteral("bounded"), TaskOwner::Kind::Concurrent, 50ms);
        owner.async([gate, started, finished] {
            started->store(true);
            while (!gate->load())
                std::this_thread::sleep_for(1ms);
            finished->store(true);
        });
        // The block runs before the owner is cancelled (a block not started yet would be dropped).
        for (int i = 0; i < 10000 && !started->load(); ++i)
            std::this_thread::sleep_for(1ms);
        ASSERT_TRUE(started->load());
        owner.cancel();
        std::atomic<bool> late{false};
        owner.async([&late] { late = true; });
        EXPECT_FALSE(owner.waitIdle(30ms));
        EXPECT_FALSE(late.load());
    } // returns after the 50 ms bound even though the block still runs
    EXPECT_FALSE(finished->load());
    gate->store(true);
    for (int i = 0; i < 5000 && !finished->load(); ++i)
        std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(finished->load());
}

// Two blocks submitted back to back to a concurrent owner with one idle worker run side by side:
// each waits for the other to have started (a long command run must not hold up the next).
TEST(TaskOwner, AConcurrentOwnerRunsBlocksSubmittedTogetherSideBySide) {
    TaskOwner owner(QStringLiteral("concurrent"), TaskOwner::Kind::Concurrent);
    owner.async([] {});
    ASSERT_TRUE(owner.waitIdle(5s)); // one worker, idle now
    std::atomic<int> started{0};
    std::atomic<int> metTheOther{0};
    const auto meet = [&] {
        ++started;
        for (int i = 0; i < 2500 && started.load() < 2; ++i)
            std::this_thread::sleep_for(2ms);
        if (started.load() == 2)
            ++metTheOther;
    };
    owner.async(meet);
    owner.async(meet);
    ASSERT_TRUE(owner.waitIdle(10s));
    EXPECT_EQ(metTheOther.load(), 2);
}

// Idle workers are woken one at a time: the worker that took the next block leaves the delayed one
// to another, which runs it in its time while the first is still busy.
TEST(TaskOwner, ADelayedBlockRunsInItsTimeWhileAnotherBlockHoldsAWorker) {
    TaskOwner owner(QStringLiteral("concurrent"), TaskOwner::Kind::Concurrent);
    std::atomic<int> warm{0};
    for (int i = 0; i < 2; ++i)
        owner.async([&warm] {
            ++warm;
            for (int j = 0; j < 2500 && warm.load() < 2; ++j)
                std::this_thread::sleep_for(2ms);
        });
    ASSERT_TRUE(owner.waitIdle(10s)); // two workers, idle now
    std::atomic<bool> delayedRan{false};
    std::atomic<bool> ranWhileBusy{false};
    owner.asyncAfter(30ms, [&delayedRan] { delayedRan = true; });
    owner.async([&] {
        for (int i = 0; i < 2500 && !delayedRan.load(); ++i)
            std::this_thread::sleep_for(2ms);
        ranWhileBusy = delayedRan.load();
    });
    ASSERT_TRUE(owner.waitIdle(10s));
    EXPECT_TRUE(ranWhileBusy.load());
}

TEST(TaskOwner, ABlockMayDestroyItsOwner) {
    auto* owner = new TaskOwner(QStringLiteral("self"));
    std::atomic<bool> done{false};
    owner->async([owner, &done] {
        delete owner;
        done = true;
    });
    for (int i = 0; i < 1000 && !done; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(done.load());
}

// A value that says which thread destroyed it.
struct Traced {
    std::shared_ptr<std::promise<std::thread::id>> freedOn =
        std::make_shared<std::promise<std::thread::id>>();
    std::vector<int> payload{1, 2, 3};

    Traced() = default;
    Traced(Traced&&) = default;
    ~Traced() {
        if (freedOn) // not a moved-from shell
            freedOn->set_value(std::this_thread::get_id());
    }
};

TEST(TaskOwner, AReleasedValueIsFreedOnTheOwnersWorkerAndByTheCallerOnceTheOwnerIsCancelled) {
    for (const auto kind : {TaskOwner::Kind::Serial, TaskOwner::Kind::Concurrent}) {
        TaskOwner owner(QStringLiteral("release"), kind);
        Traced value;
        std::future<std::thread::id> freed = value.freedOn->get_future();
        releaseOnWorker(owner, std::move(value));
        ASSERT_EQ(freed.wait_for(30s), std::future_status::ready);
        EXPECT_NE(freed.get(), std::this_thread::get_id());
        EXPECT_TRUE(owner.waitIdle(30s));
    }
    TaskOwner owner(QStringLiteral("release after cancel"));
    owner.cancel();
    Traced value;
    std::future<std::thread::id> freed = value.freedOn->get_future();
    releaseOnWorker(owner, std::move(value));
    ASSERT_EQ(freed.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(freed.get(), std::this_thread::get_id());
    // An empty container is not handed over at all.
    std::vector<int> none;
    releaseOnWorker(owner, std::move(none));
}

TEST(MainThread, AResultReachesALiveReceiverAndIsDroppedWhenTheReceiverDiedBeforeDelivery) {
    auto* alive = new QObject;
    auto* dying = new QObject;
    QPointer<QObject> aliveGuard(alive);
    QPointer<QObject> dyingGuard(dying);
    std::atomic<bool> posted{false};
    int delivered = 0;
    int droppedCalls = 0;
    std::thread worker([&] {
        postToMain(aliveGuard, [&delivered] { ++delivered; });
        postTo(dyingGuard, [&droppedCalls](QObject&) { ++droppedCalls; });
        posted = true;
    });
    worker.join();
    ASSERT_TRUE(posted.load());
    delete dying; // between post and delivery
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(droppedCalls, 0);
    delete alive;
}
