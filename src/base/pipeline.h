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

#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/workers.h"

namespace velmora {

template <typename Produce, typename Consume>
void RunPipeline(Workers& workers, std::size_t count, std::size_t window, Produce&& produce,
                 Consume&& consume) {
    using Result = std::invoke_result_t<Produce&, std::size_t>;
    // Consume's answer: false stops; one that returns nothing never stops.
    auto take = [&consume](std::size_t i, Result&& result) {
        if constexpr (std::is_void_v<std::invoke_result_t<Consume&, std::size_t, Result&&>>) {
            consume(i, std::move(result));
            return true;
        } else {
            return static_cast<bool>(consume(i, std::move(result)));
        }
    };
    if (window == 0) window = 1;
    if (window > count) window = count;
    if (workers.Threads() == 1 || count <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            if (!take(i, produce(i))) return;
        return;
    }
    // Index i is produced into slot i % window: the window bound keeps the
    // slot free until its earlier result has been consumed.
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
    };
    std::vector<Slot> slots(window);
    workers.RunOrdered(
        count, window,
        [&](std::size_t i) {
            Slot& slot = slots[i % window];
            try {
                slot.result.emplace(produce(i));
            } catch (...) {
                slot.failure = std::current_exception();
            }
        },
        [&](std::size_t i) {
            Slot& slot = slots[i % window];
            if (slot.failure) std::rethrow_exception(std::exchange(slot.failure, nullptr));
            Result result = std::move(*slot.result);
            slot.result.reset();
            return take(i, std::move(result));
        });
}

}  // namespace velmora
