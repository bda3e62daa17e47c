#include "base/workers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace velmora {
namespace {

TEST(Workers, StartedBlocksAreAllDoneOnceWhenWaitReturns) {
    for (int threads : {1, 2, 4}) {
        Workers workers(threads);
        std::vector<int> seen(1000, 0);
        auto task = [&](int batch) { return [&, batch](std::size_t n) { seen[n] += batch; }; };
        workers.Start(seen.size(), task(1));
        // A second batch, begun and then one run through ForEach: each waits
        // for the one before, so that every block gets 1 + 10 + 100 once.
        workers.Start(seen.size(), task(10));
        workers.ForEach(seen.size(), task(100));
        workers.Wait();
        workers.Wait();  // nothing begun: returns at once
        for (std::size_t n = 0; n < seen.size(); ++n) ASSERT_EQ(seen[n], 111) << threads << " " << n;
    }
}

TEST(Workers, ABatchBegunAndNeverWaitedForEndsBeforeTheWorkersGo) {
    std::vector<int> seen(500, 0);
    {
        Workers workers(3);
        workers.Start(seen.size(), [&](std::size_t n) { seen[n] = 1; });
    }
    for (int v : seen) ASSERT_EQ(v, 1);
}

}  // namespace
}  // namespace velmora
