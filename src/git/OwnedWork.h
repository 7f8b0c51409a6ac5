#pragma once

#include "platform/JobTracker.h"

#include <utility>

namespace velmora::git {

// Runs `work` on the owner's workers and hands its value to `done(receiver, value)` on the main
// thread, unless the receiver is gone by then (or, given a ticket, a newer job overtook it).
template <typename Receiver, typename Work, typename Done>
void startOwned(TaskOwner& owner, Receiver* receiver, Work work, Done done) {
    runTracked(owner, receiver, JobTracker::Ticket(), std::move(work), std::move(done));
}
template <typename Receiver, typename Work, typename Done>
void startOwned(TaskOwner& owner, Receiver* receiver, JobTracker::Ticket ticket, Work work, Done done) {
    runTracked(owner, receiver, std::move(ticket), std::move(work), std::move(done));
}

} // namespace velmora::git
