// Inputs that fuzzing found faults with, kept in fixtures/fuzz: a layout
// (.pad) runs with the sample board's configuration, a configuration (.cfg)
// with the sample board's layout. Every one of them must end as a job ends;
// those that showed a particular fault are also checked for its mend. The
// sample board itself is the first seed of the fuzzing and runs here too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/job_files.h"

namespace velmora::test {
namespace {

const fs::path kFixtures = fs::path(VELMORA_FIXTURES) / "fuzz";
const fs::path kExamples = VELMORA_EXAMPLES;

// Runs the fixture: a layout with the sample configuration, or the sample
// layout with a configuration.
RunResult RunFixture(const Sandbox& box, const fs::path& fixture) {
    const bool layout = fixture.extension() == ".pad";
    box.WriteConfig(layout ? ReadFile(kExamples / "velmora.cfg") : ReadFile(fixture));
    box.Write("board.pad", layout ? ReadFile(fixture) : ReadFile(kExamples / "board.pad"));
    return box.RunBoard("board");
}

TEST(FuzzRegressions, EveryKeptInputEndsAsAJobEnds) {
    std::vector<fs::path> inputs = {kExamples / "board.pad"};
    // The merged corpus of the long runs lies in corpus/; fuzz/run seeds from it.
    for (const auto& entry : fs::directory_iterator(kFixtures))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    ASSERT_GT(inputs.size(), 1u) << "no fixtures in " << kFixtures;
    const std::string banner = Cp932Lines(Banner());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        Sandbox box;
        RunResult run = RunFixture(box, input);
        ASSERT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus << "\n"
                                                                << run.err;
        if (!box.Exists("board_.pas")) {
            // Only a configuration that fails is reported before the message file.
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_TRUE(run.err.starts_with("ERROR\n")) << run.err;
            continue;
        }
        const std::string text = box.Read("board_.pas");
        EXPECT_TRUE(text.starts_with("*** Message\r\n")) << text;
        EXPECT_TRUE(text.ends_with(banner)) << text;
        const bool report = text.find("\r\n<ERROR>\r\n==SYSTEM ERROR==\r\n") != std::string::npos;
        EXPECT_EQ(report, run.exitStatus == 1) << text;
        // Standard error carries nothing but the fab checks' problem lines.
        std::size_t start = 0;
        while (start < run.err.size()) {
            std::size_t end = run.err.find('\n', start);
            ASSERT_NE(end, std::string::npos) << run.err;
            EXPECT_TRUE(run.err.compare(start, 14, "velmora: fab: ") == 0) << run.err;
            start = end + 1;
        }
    }
}

TEST(FuzzRegressions, UnwritableCharactersInAQuotedLineOrNameStillGiveACompleteReport) {
    // The description quoted a layout line whose bytes are no code page 932
    // character, or a name with such bytes and a NUL: it could not be written
    // back, and the message file ended without the rest of its report and the
    // banner. Such characters are now shown as "?".
    struct Case {
        const char* fixture;
        const char* step;
        const char* shown;  // how the description shows the line or name
    };
    const Case cases[] = {
        {"report-quotes-invalid-cp932.pad", "PickData", "the layout line \"?\" has no field 2"},
        {"report-quotes-nul-and-invalid-cp932.cfg", "OutputRegst1", "?? for writing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Sandbox box;
        RunResult run = RunFixture(box, kFixtures / c.fixture);
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.err, "");
        std::string description = ExpectErrorReport(box.Read("board_.pas"), c.step);
        EXPECT_NE(description.find(c.shown), std::string::npos) << description;
    }
}

}  // namespace
}  // namespace velmora::test
