#include "base/pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

// What a produce made: its index, a value worked out from it, and a failure
// found on the way, as the pipeline's sites hand theirs back.
struct Made {
    std::size_t index = 0;
    uint64_t value = 0;
    std::optional<std::string> failure;
};

uint64_t Work(std::size_t i) {
    uint64_t v = i * 2654435761u;
    // Uneven amounts of work, so that later indices often finish first.
    for (std::size_t n = 0; n < (i * 7919) % 3000; ++n) v = v * 6364136223846793005u + 1;
    return v;
}

struct Shape {
    int threads;
    std::size_t window;
};
const Shape kShapes[] = {{1, 1}, {1, 8}, {2, 1}, {2, 3}, {3, 2}, {4, 4}, {8, 1}, {8, 5}, {8, 64}};

// Counts the results produced and not yet consumed, and the largest count seen.
struct Live {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    void Up() {
        const int n = ++now;
        int seen = most.load();
        while (n > seen && !most.compare_exchange_weak(seen, n)) {
        }
    }
    void Down() { --now; }
};

TEST(Pipeline, ResultsArriveInOrderWithinTheWindow) {
    constexpr std::size_t kCount = 500;
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(std::to_string(shape.threads) + " threads, window " +
                     std::to_string(shape.window));
        Workers workers(shape.threads);
        Live live;
        std::vector<std::size_t> order;
        std::vector<uint64_t> values;
        RunPipeline(
            workers, kCount, shape.window,
            [&](std::size_t i) {
                Made made{i, Work(i), {}};
                live.Up();
                return made;
            },
            [&](std::size_t i, Made made) {
                live.Down();
                EXPECT_EQ(made.index, i);
                order.push_back(i);
                values.push_back(made.value);
                // A slow consumer lets the workers fill the window.
                if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        ASSERT_EQ(order.size(), kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(order[i], i);
            ASSERT_EQ(values[i], Work(i));
        }
        EXPECT_LE(live.most.load(), static_cast<int>(shape.window));
        EXPECT_EQ(live.now.load(), 0);
    }
}

TEST(Pipeline, FewerIndicesThanThreadsOrWindowAndNone) {
    for (std::size_t count : {0u, 1u, 2u, 3u}) {
        Workers workers(8);
        std::vector<std::size_t> order;
        RunPipeline(
            workers, count, 16, [](std::size_t i) { return i * 10; },
            [&](std::size_t i, std::size_t v) {
                EXPECT_EQ(v, i * 10);
                order.push_back(i);
            });
        EXPECT_EQ(order.size(), count);
    }
}

// A consume that stops, by returning false or by throwing, at index 37: the
// calls before it are all made, none after it, and no produce is still
// running once the pipeline has returned; every result made is destroyed.
TEST(Pipeline, AnEarlyStopDrainsWhatIsInFlight) {
    constexpr std::size_t kStop = 37;
    for (bool throws : {false, true}) {
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(std::string(throws ? "throws" : "returns false") + ", " +
                         std::to_string(shape.threads) + " threads, window " +
                         std::to_string(shape.window));
            Workers workers(shape.threads);
            std::atomic<int> running{0};
            std::atomic<std::size_t> produced{0};
            auto held = std::make_shared<int>(0);  // each result holds a share of it
            std::vector<std::size_t> order;
            auto run = [&] {
                RunPipeline(
                    workers, 1000, shape.window,
                    [&](std::size_t i) {
                        ++running;
                        ++produced;
                        std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 3)));
                        std::shared_ptr<int> share = held;
                        --running;
                        return share;
                    },
                    [&](std::size_t i, std::shared_ptr<int>) {
                        order.push_back(i);
                        if (i == kStop && throws) throw std::runtime_error("stop");
                        return i != kStop;
                    });
            };
            if (throws) {
                EXPECT_THROW(run(), std::runtime_error);
            } else {
                run();
            }
            EXPECT_EQ(running.load(), 0);
            EXPECT_EQ(held.use_count(), 1);
            ASSERT_EQ(order.size(), kStop + 1);
            for (std::size_t i = 0; i <= kStop; ++i) ASSERT_EQ(order[i], i);
            // The window bounds what is produced past the stop.
            EXPECT_LE(produced.load(), kStop + 1 + shape.window);
        }
    }
}

// A failure found by a produce travels in its result; the caller meets it in
// order and stops there, after every result before it, whichever thread
// count. A produce that throws is met the same way.
TEST(Pipeline, AProduceThatFailsIsMetAtItsIndex) {
    constexpr std::size_t kFailing = 123;
    for (bool throws : {false, true}) {
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(std::string(throws ? "throws" : "fails in its result") + ", " +
                         std::to_string(shape.threads) + " threads, window " +
                         std::to_string(shape.window));
            Workers workers(shape.threads);
            std::vector<std::size_t> order;
            std::string met;
            auto run = [&] {
                RunPipeline(
                    workers, 400, shape.window,
                    [&](std::size_t i) {
                        Made made{i, Work(i), {}};
                        // Every index past the failing one fails too, so a
                        // later failure met first would show.
                        if (i >= kFailing) {
                            if (throws) throw std::runtime_error("at " + std::to_string(i));
                            made.failure = "at " + std::to_string(i);
                        }
                        return made;
                    },
                    [&](std::size_t i, Made made) {
                        if (made.failure) {
                            met = *made.failure;
                            return false;
                        }
                        order.push_back(i);
                        return true;
                    });
            };
            if (throws) {
                try {
                    run();
                    ADD_FAILURE() << "nothing thrown";
                } catch (const std::runtime_error& failure) {
                    met = failure.what();
                }
            } else {
                run();
            }
            EXPECT_EQ(met, "at 123");
            ASSERT_EQ(order.size(), kFailing);
            for (std::size_t i = 0; i < kFailing; ++i) ASSERT_EQ(order[i], i);
        }
    }
}

// One thread and several give the consumer the same sequence, and one
// pipeline after another on the same workers, and after their other batches,
// each run whole.
TEST(Pipeline, SeveralThreadsConsumeWhatOneThreadConsumes) {
    auto sequence = [](Workers& workers, std::size_t count, std::size_t window) {
        std::vector<uint64_t> seen;
        RunPipeline(
            workers, count, window, [](std::size_t i) { return std::vector<uint64_t>{Work(i), i}; },
            [&](std::size_t, std::vector<uint64_t> v) { seen.insert(seen.end(), v.begin(), v.end()); });
        return seen;
    };
    Workers one(1);
    const std::vector<uint64_t> expected = sequence(one, 300, 4);
    for (const Shape& shape : kShapes) {
        Workers workers(shape.threads);
        std::vector<int> touched(100, 0);
        workers.ForEach(touched.size(), [&](std::size_t n) { touched[n] = 1; });
        EXPECT_EQ(sequence(workers, 300, shape.window), expected) << shape.threads;
        EXPECT_EQ(sequence(workers, 300, shape.window), expected) << shape.threads;
        EXPECT_EQ(std::count(touched.begin(), touched.end(), 1), 100);
    }
}

// A pipeline made before it is consumed: the workers produce while the
// calling thread does other work, the consumer still sees every result in
// order; one that is never consumed, as when the work between fails, waits
// for its produces in flight when it goes; and other work on the same
// workers in between ends the workers' taking, the calling thread then
// producing the rest itself.
TEST(Pipeline, ABegunPipelineIsConsumedLaterOrLeftWhole) {
    for (const Shape& shape : kShapes) {
        SCOPED_TRACE(std::to_string(shape.threads) + " threads, window " +
                     std::to_string(shape.window));
        Workers workers(shape.threads);
        for (int between : {0, 1, 2}) {  // nothing, a failure, another batch
            std::atomic<int> running{0};
            std::vector<std::size_t> order;
            try {
                Pipeline pipeline(workers, 200, shape.window, [&](std::size_t i) {
                    ++running;
                    const uint64_t v = Work(i);
                    --running;
                    return v;
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (between == 1) throw std::runtime_error("the work between failed");
                if (between == 2) {
                    std::vector<int> touched(50, 0);
                    workers.ForEach(touched.size(), [&](std::size_t n) { touched[n] = 1; });
                    EXPECT_EQ(std::count(touched.begin(), touched.end(), 1), 50);
                }
                pipeline.Consume([&](std::size_t i, uint64_t v) {
                    EXPECT_EQ(v, Work(i));
                    order.push_back(i);
                });
            } catch (const std::runtime_error&) {
                EXPECT_EQ(between, 1);
            }
            EXPECT_EQ(running.load(), 0);
            EXPECT_EQ(order.size(), between == 1 ? 0u : 200u) << between;
            for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
        }
    }
}

}  // namespace
}  // namespace velmora
