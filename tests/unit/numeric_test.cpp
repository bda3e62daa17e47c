// The numeric value of a text and the roundings that every reader shares.
#include "base/numeric.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
namespace {

// Blanks drop out before the number is sought, so "1 0" reads as 10 and "1 e 2" as 100. The
// reading then stops at the first character that cannot extend the number: "1.2.3" gives 1.2, and
// "3ex" gives 3 because an exponent without digits does not count. A text with no number at its
// start gives 0, not a failure.
TEST(NumericValue, LongestLeadingNumberWithBlanksSkippedAnywhere) {
    struct Case {
        std::string text;
        double value;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"1 0", 10},
        {" 7", 7},
        {"7 ", 7},
        {"\t1\n2", 12},
        {"12.5", 12.5},
        {"-3.25", -3.25},
        {"+4", 4},
        {"- 5", -5},
        {".5", 0.5},
        {"5.", 5},
        {".", 0},
        {"-", 0},
        {"--5", 0},
        {"1.2.3", 1.2},
        {"0.25mm", 0.25},
        {"1.5e2", 150},
        {"1.5E2", 150},
        {"2e-1", 0.2},
        {"1 e 2", 100},
        {"3e", 3},
        {"3ex", 3},
        {"1,2", 1},
        {"   ", 0},
        // Bare digit runs, however they end.
        {"-0", 0},
        {"-12x", -12},
        {"12-3", 12},
        {"7,8", 7},
        {"12\r", 12},
        {"999999999999999999", 999999999999999999.0},
        {"123456789012345678901", 123456789012345678901.0},
        {"00012", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        // This comparison allows a few units in the last place and takes 0 and -0 as equal, so the
        // sign of "-0" is left to the bitwise test below.
        EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value);
    }
}

// Short numbers are read by a quicker way than the full rule: both must give
// the same double, bit for bit, for every shape of number near its edges.
TEST(NumericValue, QuickReadingsAreTheFullRulesBitForBit) {
    std::vector<std::string> texts = {"0.1",  "-0.0", "0.0",   ".5",    "5.",     "-.5",   "1.6",
                                      "2.54", "1.6,", "1.6x",  "1.6 ",  "1.6.",   "1.6e1", "7",
                                      "-7",   "-0",   "1.6\n", "1.6\t", "12.5mm", ".",     "-."};
    // Fifteen digits and sixteen, with the point in every place.
    for (const std::string digits : {"123456789012345", "9999999999999999", "1000000000000001"})
        for (std::size_t point = 0; point <= digits.size(); ++point) {
            std::string text = digits;
            // The point goes from before the first digit to after the last, so the texts run from
            // ".123456789012345" to "123456789012345." and beyond.
            text.insert(point, ".");
            texts.push_back(text);
            texts.push_back("-" + text);
            // The comma ends the number, so the 3 after it must not change the value.
            texts.push_back(text + ",3");
        }
    // Pseudo-random fractions of up to 17 digits.
    uint64_t state = 12345;
    for (int n = 0; n < 20000; ++n) {
        // The fixed seed and the defined wrap-around of unsigned arithmetic give the same texts on
        // every run, so a failure can be repeated.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The remainder is taken before the 1 is added, which gives lengths from 1 to 17.
        const std::size_t length = 1 + (state >> 33) % 17;
        std::string text = std::to_string(state >> 7).substr(0, length);
        // One more place than there are digits lets the point also fall after the last one.
        text.insert((state >> 20) % (text.size() + 1), ".");
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        const double quick = NumericValue(text);
        const double full = NumericValueInFull(text);
        // Comparing bytes tells 0.0 from -0.0, which == would not.
        EXPECT_EQ(std::memcmp(&quick, &full, sizeof quick), 0)
            << "\"" << text << "\": " << quick << " against " << full;
    }
}

TEST(NumericValue, NumberBeyondDoubleRangeIsInfinite) {
    EXPECT_TRUE(std::isinf(NumericValue("1e400")));
    // std::isinf ignores the sign, so the sign is checked apart.
    EXPECT_LT(NumericValue("-1e400"), 0);
    EXPECT_TRUE(std::isinf(NumericValue("-1e400")));
}

// Stricter than NumericValue: blanks may stand around the number but not within it, and anything
// left over refuses the text. "1 0" and "1e" give no value here, where the lenient reading finds a
// number in texts of the same shape.
TEST(WholeNumber, AcceptsOneNumberWithBlanksAroundAndNothingElse) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"10", 10},
        {" 10 ", 10},
        {"-3.5", -3.5},
        {"+7", 7},
        {"5.", 5},
        {".5", 0.5},
        {"1e3", 1000},
        {"2.5E-1", 0.25},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1 0", std::nullopt},
        {"12a", std::nullopt},
        {"abc", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"1.2.3", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        std::optional<double> got = WholeNumber(c.text);
        // A mismatch ends the test here, so both optionals hold a value when they are dereferenced
        // below.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.value);
        }
    }
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    struct Case {
        double value;
        double rounded;
    };
    const Case cases[] = {
        {0.5, 0},   {1.5, 2},    {2.5, 2},    {3.5, 4},   {-0.5, 0},  {-1.5, -2},
        {-2.5, -2}, {2.4999, 2}, {2.5001, 3}, {12.5, 12}, {13.5, 14}, {-7.2, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Exact equality is right because the results are whole numbers; a -0 from -0.5 still
        // equals 0.
        EXPECT_EQ(RoundHalfEven(c.value), c.rounded);
    }
}

TEST(Rounding, SignedSixteenBitRangeIsCheckedAfterRounding) {
    struct Case {
        double value;
        std::optional<int16_t> result;
    };
    const Case cases[] = {
        {32767, 32767},         {32767.4, 32767},
        {32766.5, 32766},       {32767.5, std::nullopt},
        {32768, std::nullopt},  {-32768, -32768},
        {-32768.5, -32768},     {-32768.6, std::nullopt},
        {-32769, std::nullopt}, {std::numeric_limits<double>::infinity(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundToInt16(c.value), c.result);
    }
}

TEST(Rounding, ThirtyTwoBitRange) {
    EXPECT_EQ(RoundToInt32(2147483647.0), 2147483647);
    EXPECT_EQ(RoundToInt32(2147483646.5), 2147483646);
    // The tie goes to the even 2147483648, one past the largest value.
    EXPECT_EQ(RoundToInt32(2147483647.5), std::nullopt);
    EXPECT_EQ(RoundToInt32(-2147483648.0), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(RoundToInt32(-2147483649.0), std::nullopt);
}

TEST(Rounding, ToFloat32RoundsToNearestFloatAndRejectsBeyondItsRange) {
    EXPECT_EQ(ToFloat32(0.1), 0.1f);
    EXPECT_EQ(ToFloat32(-2.5), -2.5f);
    EXPECT_EQ(ToFloat32(3.4e38), 3.4e38f);
    EXPECT_EQ(ToFloat32(static_cast<double>(std::numeric_limits<float>::max())),
              std::numeric_limits<float>::max());
    EXPECT_EQ(ToFloat32(1e39), std::nullopt);
    EXPECT_EQ(ToFloat32(-1e39), std::nullopt);
    // A float could hold infinity, yet it is refused like any value out of range.
    EXPECT_EQ(ToFloat32(std::numeric_limits<double>::infinity()), std::nullopt);
    // Too small for a float is no failure: it becomes 0.
    std::optional<float> tiny = ToFloat32(1e-60);
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(*tiny, 0.0f);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// Every value of the first two million around 0, each power of ten and its
// neighbours, and the ends of the range: the digits std::to_chars gives, and
// nothing written past the 16 bytes of space it is given.
TEST(PutDecimal, WritesTheDigitsOfEveryThirtyTwoBitValue) {
    std::vector<int32_t> values;
    for (int32_t v = -1000000; v <= 1000000; ++v) values.push_back(v);
    // The 64-bit counter can reach 10000000000, which ends the loop, without overflowing.
    for (int64_t power = 10; power <= 1000000000; power *= 10)
        for (int64_t v : {power - 1, power, power + 1})
            for (int64_t sign : {1, -1}) values.push_back(static_cast<int32_t>(sign * v));
    values.push_back(std::numeric_limits<int32_t>::max());
    // The smallest value has no positive counterpart in 32 bits, so digits cannot be had by simply
    // negating it as an int32_t.
    values.push_back(std::numeric_limits<int32_t>::min());
    values.push_back(std::numeric_limits<int32_t>::min() + 1);
    for (int32_t v : values) {
        char got[24];
        // The filler is a character no decimal number contains, so a stray write shows.
        std::memset(got, '#', sizeof got);
        const char* end = PutDecimal(got, v);
        char want[16];
        const char* wantEnd = std::to_chars(want, want + sizeof want, v).ptr;
        ASSERT_EQ(std::string_view(got, static_cast<std::size_t>(end - got)),
                  std::string_view(want, static_cast<std::size_t>(wantEnd - want)))
            << v;
        // Index 16 is the first byte past the allowed space; bytes between the number's end and
        // there may be overwritten freely.
        ASSERT_EQ(got[16], '#') << v;
    }
}

}  // namespace
}  // namespace velmora
