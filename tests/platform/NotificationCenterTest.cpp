/*
 * Checks that a post reaches the observers registered under its name, on the thread of each
 * observer's context object: directly when that is the posting thread, otherwise through that
 * thread's event loop. The context also bounds the registration's life, so the tests destroy
 * contexts as well as removing observers. Same-thread tests assert straight after post, while
 * those that cross threads wait for delivery first.
 */
#include "platform/NotificationCenter.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace velmora;

TEST(NotificationCenter, PostOnTheObserversThreadDeliversBeforeReturning) {
    NotificationCenter center;
    QObject screen;
    QList<Notification> received;
    int otherCalls = 0;
    center.addObserver(QStringLiteral("showSettings"), &screen,
                       [&](const Notification& n) { received.append(n); });
    center.addObserver(QStringLiteral("showAbout"), &screen, [&](const Notification&) { ++otherCalls; });

    center.post(QStringLiteral("showSettings"));
    center.post(QStringLiteral("showSettings"), QVariant(42),
                {{QStringLiteral("reason"), QStringLiteral("menu")}});

    // No event loop has run since the posts, so both calls must have happened inside post itself.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].name, QStringLiteral("showSettings"));
    EXPECT_FALSE(received[0].object.isValid());
    EXPECT_TRUE(received[0].userInfo.isEmpty());
    EXPECT_EQ(received[1].object.toInt(), 42);
    EXPECT_EQ(received[1].userInfo.value(QStringLiteral("reason")).toString(), QStringLiteral("menu"));
    EXPECT_EQ(otherCalls, 0);
}

TEST(NotificationCenter, PostFromAnotherThreadArrivesOnTheContextsThread) {
    NotificationCenter center;
    QObject screen;
    std::atomic<QThread*> deliveredOn{nullptr};
    QString object;
    center.addObserver(QStringLiteral("emailReceived"), &screen, [&](const Notification& n) {
        object = n.object.toString();
        // Stored after object because the wait below ends on this value; the atomic store
        // publishes the string even if the callback ran on the wrong thread.
        deliveredOn = QThread::currentThread();
    });

    std::thread poster([&] { center.post(QStringLiteral("emailReceived"), QStringLiteral("message-1")); });
    // This thread runs no events while it joins, so a post that waited for delivery would hang
    // here.
    poster.join();

    ASSERT_TRUE(test::waitUntil([&] { return deliveredOn.load() != nullptr; }));
    EXPECT_EQ(deliveredOn.load(), QThread::currentThread());
    EXPECT_EQ(object, QStringLiteral("message-1"));
}

TEST(NotificationCenter, ObserverOnAWorkerThreadIsCalledThere) {
    NotificationCenter center;
    QThread worker;
    worker.start();
    auto* context = new QObject;
    context->moveToThread(&worker);
    std::atomic<QThread*> deliveredOn{nullptr};
    center.addObserver(QStringLiteral("DebugBreakpointHit"), context,
                       [&](const Notification&) { deliveredOn = QThread::currentThread(); });

    center.post(QStringLiteral("DebugBreakpointHit"));

    ASSERT_TRUE(test::waitUntil([&] { return deliveredOn.load() != nullptr; }));
    EXPECT_EQ(deliveredOn.load(), &worker);
    // The context is deleted on the thread it lives in, and the blocking call returns only once it
    // is gone, so the count below cannot race with the deletion. It needs the worker's event loop,
    // hence quit comes later.
    QMetaObject::invokeMethod(
        context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(center.observerCount(QStringLiteral("DebugBreakpointHit")), 0);
    worker.quit();
    worker.wait();
}

TEST(NotificationCenter, RemovedOrDestroyedObserversAreNotCalledEvenForQueuedPosts) {
    NotificationCenter center;
    auto removedContext = std::make_unique<QObject>();
    QObject keptContext;
    int removedCalls = 0;
    int destroyedCalls = 0;
    int keptCalls = 0;
    // Shares its context with the kept observer, so removal by id must drop this registration
    // alone.
    const auto removed = center.addObserver(QStringLiteral("onboardingCompleted"), &keptContext,
                                            [&](const Notification&) { ++removedCalls; });
    center.addObserver(QStringLiteral("onboardingCompleted"), removedContext.get(),
                       [&](const Notification&) { ++destroyedCalls; });
    center.addObserver(QStringLiteral("onboardingCompleted"), &keptContext,
                       [&](const Notification&) { ++keptCalls; });

    // Queued to this thread, then the observers go away before the event loop runs.
    std::thread([&] { center.post(QStringLiteral("onboardingCompleted")); }).join();
    center.removeObserver(removed);
    removedContext.reset();
    // Three registrations, less one removed by id and one whose context was destroyed.
    EXPECT_EQ(center.observerCount(QStringLiteral("onboardingCompleted")), 1);

    ASSERT_TRUE(test::waitUntil([&] { return keptCalls == 1; }));
    center.post(QStringLiteral("onboardingCompleted"));
    EXPECT_EQ(keptCalls, 2);
    EXPECT_EQ(removedCalls, 0);
    EXPECT_EQ(destroyedCalls, 0);

    center.removeObservers(&keptContext);
    center.post(QStringLiteral("onboardingCompleted"));
    EXPECT_EQ(keptCalls, 2);
}

TEST(NotificationCenter, ObserversMayChangeRegistrationsAndPostWhileBeingCalled) {
    NotificationCenter center;
    QObject screen;
    int followUps = 0;
    // Captured by reference: the callback reads the id only when called, after addObserver has
    // returned and assigned it.
    NotificationCenter::ObserverId self = 0;
    self = center.addObserver(QStringLiteral("showOnboarding"), &screen, [&](const Notification&) {
        // The lines after this still use the captures, so the running callback has to outlive its
        // own registration.
        center.removeObserver(self);
        center.addObserver(QStringLiteral("followUp"), &screen, [&](const Notification&) { ++followUps; });
        center.post(QStringLiteral("followUp"));
    });

    center.post(QStringLiteral("showOnboarding"));
    center.post(QStringLiteral("showOnboarding"));

    // The second post finds no observer. Had the first registration stayed, a second followUp
    // observer would have joined and the total would be 1 + 2 = 3.
    EXPECT_EQ(followUps, 1);
    EXPECT_EQ(center.observerCount(QStringLiteral("showOnboarding")), 0);
}
