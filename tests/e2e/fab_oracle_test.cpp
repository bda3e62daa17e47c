// The fab copies drawn from what the writers recorded, against what the plot
// reader reads back from the files they wrote (support/fab_oracle.h), on the
// sample, the renumbering fixture, a generated board drawn on several
// threads, and the kept layouts of the whole-job fuzz target.
#include "support/fab_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/driver.h"
#include "support/job_files.h"

namespace velmora::test {
namespace {

// One job in this process; the oracle's verdict once it has ended well, or
// "failed" with its standard error.
std::string RunAndCompare(const Sandbox& box, int threads = 1, const Tuning& tuning = {}) {
    Job job;
    job.threads = threads;
    job.tuning = tuning;
    std::string err;
    if (RunBoardInProcess(box, job, err) != 0) return "failed: " + err;
    if (!job.settings.fabCopies) return "no fab copies";
    return FabCopiesAgainstWrittenFiles(
        job, [](const std::string& path) -> std::optional<std::string> {
            if (!std::filesystem::is_regular_file(std::filesystem::u8path(path)))
                return std::nullopt;
            return ReadFile(std::filesystem::u8path(path));
        });
}

std::string Fixture(const std::string& relative) {
    return ReadFile(std::filesystem::u8path(std::string(VELMORA_FIXTURES) + "/" + relative));
}
std::string Example(const std::string& name) {
    return ReadFile(std::filesystem::u8path(std::string(VELMORA_EXAMPLES) + "/" + name));
}

TEST(FabOracle, TheSampleAndTheRenumberingFixtureDrawWhatTheirFilesDraw) {
    struct Case {
        const char* name;
        std::string config, layout;
    };
    const Case cases[] = {
        {"sample", Example("velmora.cfg"), Example("board.pad")},
        {"remap", Fixture("fab/remap/velmora.cfg"), Fixture("fab/remap/board.pad")},
    };
    for (const Case& c : cases) {
        Sandbox box;
        box.WriteConfig(c.config);
        box.Write("board.pad", c.layout);
        EXPECT_EQ(RunAndCompare(box), "") << c.name;
    }
}

#ifdef VELMORA_GENBOARD
// Blocks of 500 lines drawn on four threads, with the strokes past the first
// 5,000 read again from the text: the parts the workers recorded are appended
// in layout order, and a job on one thread records the same.
TEST(FabOracle, AGeneratedBoardDrawnOnFourThreadsDrawsWhatItsFilesDraw) {
    Sandbox box;
    const std::string command = std::string("\"") + VELMORA_GENBOARD +
                                "\" --seed 3 --holes 3000 --tracks 3000 --fills 30000 "
                                "--outline 400 --config \"" +
                                box.Path("bin/velmora.cfg") + "\" \"" + box.Path("board") +
                                "\" > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    box.WriteConfig(box.Read("bin/velmora.cfg") + ">X1 fab\r\n");
    Tuning small;
    small.blockLines = 500;
    small.strokeCapacity = 5000;
    EXPECT_EQ(RunAndCompare(box, 4, small), "");
    EXPECT_EQ(RunAndCompare(box, 1), "");
}
#endif

// Every kept input of the layout target that ends well, with the sample's
// configuration. (The kept configurations may name files anywhere; the
// configuration target compares them in its in-memory folder.)
TEST(FabOracle, TheKeptFuzzLayoutsThatEndWellDrawWhatTheirFilesDraw) {
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::u8path(std::string(VELMORA_FIXTURES) + "/fuzz/corpus/job_layout")))
        inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    int compared = 0;
    for (const std::filesystem::path& input : inputs) {
        Sandbox box;
        box.WriteConfig(Example("velmora.cfg"));
        box.Write("board.pad", ReadFile(input));
        const std::string verdict = RunAndCompare(box);
        if (verdict.starts_with("failed: ")) continue;
        ++compared;
        EXPECT_EQ(verdict, "") << input;
    }
    // Most kept inputs end well: the comparison is not passed over.
    EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace velmora::test
