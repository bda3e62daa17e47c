#include "config/numeric.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(NumericValue, Placeholder) { EXPECT_EQ(NumericValue("12abc"), 12); }

}  // namespace
}  // namespace velmora
