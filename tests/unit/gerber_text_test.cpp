// The block groups as the Gerber writers put them out: every number text of
// the signed 32-bit range, and code texts of any length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "base/failure.h"
#include "base/text_file.h"
#include "output/gerber.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

class GroupFile {
  public:
    // Writes through a TextWriter and reads back what reached the file.
    template <typename Write>
    std::string Written(Write write) {
        {
            TextWriter file(dir_.Path("groups.gbr"), TextWriter::Mode::Create, platform::Files());
            write(file);
            file.Close();
        }
        return dir_.Read("groups.gbr");
    }

  private:
    test::TempDir dir_{"velmora-groups"};
};

TEST(GerberText, NumbersAcrossTheSigned32BitRange) {
    std::vector<int32_t> values = {0,
                                   1,
                                   9,
                                   10,
                                   99,
                                   100,
                                   999,
                                   1000,
                                   9999,
                                   10000,
                                   99999,
                                   100000,
                                   999999,
                                   1000000,
                                   9999999,
                                   10000000,
                                   99999999,
                                   100000000,
                                   999999999,
                                   1000000000,
                                   std::numeric_limits<int32_t>::max(),
                                   std::numeric_limits<int32_t>::min()};
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) values.push_back(static_cast<int32_t>(random()));
    // And their negatives, but for the one value whose negative does not exist.
    for (std::size_t i = 0, n = values.size(); i < n; ++i)
        if (values[i] != std::numeric_limits<int32_t>::min()) values.push_back(-values[i]);
    GroupFile file;
    for (int32_t v : values) {
        const std::string n = std::to_string(v);
        EXPECT_EQ(file.Written([&](TextWriter& f) {
            WriteStroke(f, "10", {v, 0}, {1, v});
        }),
                  "D10*G01X" + n + "Y0*D01*G01X1Y" + n + "*D02*");
        EXPECT_EQ(file.Written([&](TextWriter& f) {
            WriteLandFlash(f, "", {v, v});
        }),
                  "D*G01X" + n + "Y" + n + "D03*D02*");
        EXPECT_EQ(file.Written([&](TextWriter& f) {
            WriteDrillFlash(f, "3", {0, v});
        }),
                  "D3*G01X0Y" + n + "*D03*D02*");
    }
}

TEST(GerberText, GroupsPastTheWritersBufferAndLongCodesArriveWhole) {
    GroupFile file;
    // Enough strokes to fill the writer's buffer several times over, with a
    // code text longer than any the lookups make.
    const std::string code(2000, '7');
    std::string expected;
    for (int i = 0; i < 3000; ++i)
        expected += "D" + code + "*G01X" + std::to_string(i) + "Y" + std::to_string(-i) +
                    "*D01*G01X0Y0*D02*";
    const std::string written = file.Written([&](TextWriter& f) {
        for (int i = 0; i < 3000; ++i) WriteStroke(f, code, {i, -i}, {0, 0});
    });
    ASSERT_EQ(written.size(), expected.size());
    const auto differ = std::mismatch(written.begin(), written.end(), expected.begin());
    EXPECT_EQ(differ.first, written.end())
        << "first difference at byte " << (differ.first - written.begin()) << ": "
        << written.substr(differ.first - written.begin(), 40);
}

// Text made in memory grows past the capacity it was given, whether a group
// is put in place or a piece larger than that comes at once, and ends up whole.
TEST(GerberText, TextMadeInMemoryGrowsPastItsCapacityAndArrivesWhole) {
    const std::string code(2000, '7');
    const std::string piece(std::size_t{1} << 21, 'P');  // more than the capacity grown so far
    std::string expected;
    for (int i = 0; i < 300; ++i)
        expected += "D" + code + "*G01X" + std::to_string(i) + "Y0*D01*G01X0Y0*D02*";
    expected += piece + "M02*\r\n";
    MemoryText text;
    text.capacity = 100;
    {
        TextWriter memory(text, platform::Files());
        for (int i = 0; i < 300; ++i) WriteStroke(memory, code, {i, 0}, {0, 0});
        memory.WriteAscii(piece);
        memory.WriteLine("M02*");
        memory.Close();
    }
    EXPECT_TRUE(text.View() == expected) << "sizes " << text.size << " and " << expected.size();

    // The code page is not for the workers that make text in memory.
    MemoryText other;
    TextWriter memory(other, platform::Files());
    EXPECT_THROW(memory.Write("\u30e9\u30f3\u30c9"), JobFailure);
}

}  // namespace
}  // namespace velmora
