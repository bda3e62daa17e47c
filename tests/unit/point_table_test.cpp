// The flat table of layout points behind the hole index and the track-end counts.
#include "layout/point_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace velmora {
namespace {

// Points across the whole 16-bit range, many of them repeated, against a
// map that counts them: every count found, no point found that was not added,
// through the table's growth from a capacity made for far fewer points.
TEST(PointTable, CountsEveryPointAndFindsNoOther) {
    PointTable table;
    table.Reset(4);
    std::map<std::pair<int16_t, int16_t>, int32_t> counts;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-32768, 32767);
    std::uniform_int_distribution<int> near(-20, 20);
    for (int n = 0; n < 60000; ++n) {
        // Half of them in a small square, so that points repeat.
        const bool close = n % 2 == 0;
        const auto x = static_cast<int16_t>(close ? near(random) : coordinate(random));
        const auto y = static_cast<int16_t>(close ? near(random) : coordinate(random));
        ++table.At(x, y);
        ++counts[{x, y}];
    }
    for (const auto& [point, count] : counts)
        ASSERT_EQ(table.Find(point.first, point.second), count);
    for (int16_t x : {-32768, -21, 21, 32767})
        for (int16_t y : {-32768, -21, 21, 32767})
            if (!counts.count({x, y})) {
                EXPECT_EQ(table.Find(x, y), 0) << x << "," << y;
            }
}

TEST(PointTable, AnEmptyTableFindsNothing) {
    PointTable table;
    EXPECT_EQ(table.Find(0, 0), 0);
    table.Reset(0);
    EXPECT_EQ(table.Find(0, 0), 0);
    EXPECT_EQ(table.Find(-1, -1), 0);
}

}  // namespace
}  // namespace velmora
