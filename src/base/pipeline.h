// An ordered pipeline: produce(i) for i from 0 to count - 1 runs on the
// workers, at most `window` results produced and not yet consumed, and
// consume(i, result) takes each result, as a value, on the calling thread in
// index order. Whatever consume sees, and in what order, is what the loop
//
//     for (i = 0; i < count; ++i) if (!consume(i, produce(i))) break;
//
// would give it; with one thread that loop is what runs. So a produce must
// not touch shared mutable state: what it finds travels in its result,
// a failure too, and the caller decides what to do with it in order.
//
// Consume stops the run early by returning false (a consume that returns
// nothing goes on to the end) or by throwing. A produce that throws has its
// exception thrown on the calling thread at its index, once every result
// before it has been consumed, as the loop would. Either way the produces in
// flight are finished, and their results destroyed, before RunPipeline
// returns or throws.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/workers.h"

namespace velmora {

// A pipeline begun before it is consumed: the workers start producing when
// it is made, while the calling thread does other work, and Consume takes
// the results. So everything a produce reads must stay unchanged from the
// pipeline's making on. With one thread nothing is produced before Consume.
// A pipeline that is never consumed, or one left by a failure, stops
// taking indices and waits for the produces in flight when it goes.
template <typename Produce>
class Pipeline {
  public:
    using Result = std::invoke_result_t<Produce&, std::size_t>;

    Pipeline(Workers& workers, std::size_t count, std::size_t window, Produce produce)
        : workers_(workers),
          count_(count),
          window_(std::clamp<std::size_t>(window, 1, count < 1 ? 1 : count)),
          produce_(std::move(produce)),
          parallel_(workers.Threads() > 1 && count > 1) {
        if (!parallel_) return;
        slots_.resize(window_);
        produceInto_ = [this](std::size_t i) {
            Slot& slot = slots_[i % window_];
            try {
                slot.result.emplace(produce_(i));
            } catch (...) {
                slot.failure = std::current_exception();
            }
        };
        workers_.BeginOrdered(count_, window_, produceInto_);
    }
    ~Pipeline() {
        if (parallel_) workers_.EndOrdered();
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Hands every result to consume(i, result) in index order, once.
    template <typename OnResult>
    void Consume(OnResult&& consume) {
        // Consume's answer: false stops; one that returns nothing never stops.
        auto take = [&consume](std::size_t i, Result&& result) {
            if constexpr (std::is_void_v<std::invoke_result_t<OnResult&, std::size_t, Result&&>>) {
                consume(i, std::move(result));
                return true;
            } else {
                return static_cast<bool>(consume(i, std::move(result)));
            }
        };
        if (!parallel_) {
            for (std::size_t i = 0; i < count_; ++i)
                if (!take(i, produce_(i))) return;
            return;
        }
        workers_.ConsumeOrdered([&](std::size_t i) {
            Slot& slot = slots_[i % window_];
            if (slot.failure) std::rethrow_exception(std::exchange(slot.failure, nullptr));
            Result result = std::move(*slot.result);
            slot.result.reset();
            return take(i, std::move(result));
        });
    }

  private:
    // Index i is produced into slot i % window: the window bound keeps the
    // slot free until its earlier result has been consumed.
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
    };
    Workers& workers_;
    std::size_t count_;
    std::size_t window_;
    Produce produce_;
    bool parallel_;
    std::vector<Slot> slots_;
    std::function<void(std::size_t)> produceInto_;
};

// The pipeline made and consumed at once.
template <typename Produce, typename Consume>
void RunPipeline(Workers& workers, std::size_t count, std::size_t window, Produce&& produce,
                 Consume&& consume) {
    Pipeline<std::decay_t<Produce>> pipeline(workers, count, window,
                                             std::forward<Produce>(produce));
    pipeline.Consume(std::forward<Consume>(consume));
}

}  // namespace velmora
