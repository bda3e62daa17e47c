// A request from outside to end the job (a signal on POSIX), and how the job
// answers it: at a few cheap points it fails with an error report, so that the
// message file ends as every failed job's does.
#pragma once

#include <atomic>
#include <string_view>

namespace velmora {

// Why the job was asked to end.
enum class EndRequest : int { None = 0, Hangup, Interrupt, Terminate };

namespace end_request {
// Set by the platform's signal handler, which may do nothing else; read at the
// checkpoints below. Process-wide, as a signal is; an atomic, as the handler
// may run on any of the job's threads, and lock-free, so a handler may set it.
inline std::atomic<int> pending{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Set once the job has failed on a request, or writes its report for another
// reason; the fab previews may answer on a thread of their own.
inline std::atomic<bool> answered{false};
}  // namespace end_request

// True when a request has come that the job has not answered yet: one load of
// the flag, for the checkpoints to test before they do anything.
inline bool EndRequestPending() {
    return end_request::pending.load(std::memory_order_relaxed) != 0 &&
           !end_request::answered.load(std::memory_order_relaxed);
}

// Fails the job on a pending request, naming the signal and `writing`, the
// file being written (empty: none); nothing when none is pending.
void AnswerEndRequest(std::string_view writing = {});

// From the error report or the banner on, requests are not answered: what
// is left is short, and it finishes the message file.
inline void StopAnsweringEndRequests() { end_request::answered.store(true); }

}  // namespace velmora
