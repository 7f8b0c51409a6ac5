#pragma once

#include "platform/MainThread.h"
#include "platform/TaskOwner.h"

#include <QPointer>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <utility>

namespace velmora {

// Drops the results of work that a newer request has overtaken. The object that asks (a view or a
// manager, on the main thread) keeps one tracker per kind of request; each start() opens a new
// job and makes the tickets of the earlier ones stale, and cancel() makes every ticket stale. A
// ticket can be read on any thread, so long work can stop early once it is stale, and it stays
// readable after the tracker is gone.
class JobTracker {
public:
    class Ticket {
    public:
        Ticket() = default; // a ticket that never goes stale, for work that nothing overtakes
        // No newer job was started and no cancel came since this one started.
        bool isCurrent() const { return !m_latest || m_latest->load() == m_job; }
        bool isStale() const { return !isCurrent(); }

    private:
        friend class JobTracker;
        Ticket(std::shared_ptr<const std::atomic<quint64>> latest, quint64 job)
            : m_latest(std::move(latest))
            , m_job(job) {}
        std::shared_ptr<const std::atomic<quint64>> m_latest;
        quint64 m_job = 0;
    };

    Ticket start() { return Ticket(m_latest, ++*m_latest); }
    void cancel() { ++*m_latest; }
    // A ticket current until the next start() or cancel(), for a result that several steps hand on.
    Ticket latest() const { return Ticket(m_latest, m_latest->load()); }

private:
    std::shared_ptr<std::atomic<quint64>> m_latest = std::make_shared<std::atomic<quint64>>(0);
};

// Runs `work` on the owner's workers and hands its value to `done(receiver, value)` on the main
// thread while the receiver lives and the ticket is current; work whose ticket went stale before
// it started does not run, and a value whose ticket went stale while it was made is freed on the
// worker. Called on the main thread; the worker only copies the guard.
template <typename Receiver, typename Work, typename Done>
void runTracked(TaskOwner& owner, Receiver* receiver, JobTracker::Ticket ticket, Work work, Done done) {
    QPointer<Receiver> guard(receiver);
    owner.async([guard, ticket, work = std::move(work), done = std::move(done)]() mutable {
        if (ticket.isStale())
            return;
        auto value = work();
        if (ticket.isStale())
            return; // overtaken while it ran: dropped here, off the main thread
        postTo(guard, [ticket, value = std::move(value), done = std::move(done)](Receiver& target) mutable {
            if (ticket.isCurrent())
                done(target, std::move(value));
        });
    });
}

} // namespace velmora
