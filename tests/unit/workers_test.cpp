/*
 * Adds two batches into shared counters at several thread counts, then checks the sums.
 */
#include "base/workers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace velmora {
namespace {

TEST(Workers, EveryBlockIsDoneOnceWhenForEachReturns) {
    for (int threads : {1, 2, 4}) {
        Workers workers(threads);
        std::vector<int> seen(1000, 0);
        // Copies batch because the returned lambda outlives that parameter.
        auto task = [&](int batch) { return [&, batch](std::size_t n) { seen[n] += batch; }; };
        // Batches one after another: every block gets 1 + 10 once.
        workers.ForEach(seen.size(), task(1));
        workers.ForEach(seen.size(), task(10));
        // A block skipped in the second batch leaves 1; one repeated there gives 21.
        for (std::size_t n = 0; n < seen.size(); ++n) ASSERT_EQ(seen[n], 11) << threads << " " << n;
    }
}

}  // namespace
}  // namespace velmora
