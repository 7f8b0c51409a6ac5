#include "platform/JobTracker.h"
#include "support/TempHome.h"

#include <QObject>

#include <gtest/gtest.h>

#include <future>
#include <memory>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

class Receiver : public QObject {
public:
    QStringList results;
};

} // namespace

// Two requests in a row: the older one's result is dropped even when it arrives last, and work
// that a newer request overtook before it started does not run at all.
TEST(JobTracker, OnlyTheLatestJobsResultArrives) {
    TaskOwner owner(QStringLiteral("test.jobtracker"), TaskOwner::Kind::Concurrent);
    Receiver receiver;
    JobTracker jobs;
    std::promise<void> releaseOlder;
    auto older = releaseOlder.get_future().share();
    runTracked(owner, &receiver, jobs.start(), [older] {
        older.wait();
        return QStringLiteral("older");
    }, [](Receiver& r, QString value) { r.results.append(value); });
    runTracked(owner, &receiver, jobs.start(), [] { return QStringLiteral("newer"); },
               [](Receiver& r, QString value) { r.results.append(value); });
    ASSERT_TRUE(test::waitUntil([&] { return !receiver.results.isEmpty(); }));
    releaseOlder.set_value();
    ASSERT_TRUE(owner.waitIdle(10s));
    ASSERT_TRUE(test::deliverPostedEvents());
    EXPECT_EQ(receiver.results, QStringList{QStringLiteral("newer")});

    // Overtaken while queued behind a busy serial owner: never started.
    TaskOwner serial(QStringLiteral("test.jobtracker.serial"));
    std::promise<void> releaseFirst;
    auto first = releaseFirst.get_future().share();
    serial.async([first] { first.wait(); });
    bool ran = false;
    runTracked(serial, &receiver, jobs.start(), [&ran] {
        ran = true;
        return QString();
    }, [](Receiver&, QString) {});
    const JobTracker::Ticket latest = jobs.start();
    releaseFirst.set_value();
    ASSERT_TRUE(serial.waitIdle(10s));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(latest.isCurrent());
}

// A cancel makes every ticket stale, a ticket outlives its tracker, a default ticket never goes
// stale, and a receiver that went gets nothing.
TEST(JobTracker, CancelledJobsAndGoneReceiversGetNothing) {
    TaskOwner owner(QStringLiteral("test.jobtracker.cancel"));
    auto jobs = std::make_unique<JobTracker>();
    const JobTracker::Ticket ticket = jobs->start();
    EXPECT_TRUE(ticket.isCurrent());
    jobs->cancel();
    EXPECT_TRUE(ticket.isStale());
    EXPECT_TRUE(jobs->latest().isCurrent());
    jobs.reset();
    EXPECT_TRUE(ticket.isStale());
    EXPECT_TRUE(JobTracker::Ticket().isCurrent());

    auto receiver = std::make_unique<Receiver>();
    std::promise<void> release;
    auto gate = release.get_future().share();
    bool delivered = false;
    runTracked(owner, receiver.get(), JobTracker::Ticket(), [gate] {
        gate.wait();
        return 1;
    }, [&delivered](Receiver&, int) { delivered = true; });
    receiver.reset();
    release.set_value();
    ASSERT_TRUE(owner.waitIdle(10s));
    ASSERT_TRUE(test::deliverPostedEvents());
    EXPECT_FALSE(delivered);
}
