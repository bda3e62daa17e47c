// Inputs that fuzzing found faults with, kept in fixtures/fuzz: a layout
// (.pad) runs with the sample board's configuration, a configuration (.cfg)
// with the sample board's layout. Every one of them must end as a job ends;
// those that showed a particular fault are also checked for its mend. The
// sample board itself is the first seed of the fuzzing and runs here too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/sandbox.h"

namespace velmora::test {
namespace {

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kFixtures = fs::path(VELMORA_FIXTURES) / "fuzz";
const fs::path kExamples = VELMORA_EXAMPLES;

// Runs the fixture: a layout with the sample configuration, or the sample
// layout with a configuration.
RunResult RunFixture(const Sandbox& box, const fs::path& fixture) {
    const bool layout = fixture.extension() == ".pad";
    box.WriteConfig(layout ? Slurp(kExamples / "velmora.cfg") : Slurp(fixture));
    box.Write("board.pad", layout ? Slurp(fixture) : Slurp(kExamples / "board.pad"));
    return box.RunBoard("board");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST(FuzzRegressions, EveryKeptInputEndsAsAJobEnds) {
    std::vector<fs::path> inputs = {kExamples / "board.pad"};
    for (const auto& entry : fs::directory_iterator(kFixtures)) inputs.push_back(entry.path());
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
        EXPECT_EQ(run.err, "");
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
        std::vector<std::string> lines = Lines(box.Read("board_.pas"));
        ASSERT_GE(lines.size(), 12u);
        const std::size_t report = lines.size() - 11;
        EXPECT_EQ(lines[report], "<ERROR>");
        EXPECT_EQ(lines[report + 1], "==SYSTEM ERROR==");
        EXPECT_NE(lines[report + 2].find(c.shown), std::string::npos) << lines[report + 2];
        EXPECT_EQ(lines[report + 3], c.step);
        EXPECT_EQ(
            std::vector<std::string>(lines.begin() + static_cast<long>(report) + 4, lines.end()),
            Lines(Cp932Lines([] {
                std::vector<std::string> tail = {""};
                for (const std::string& line : Banner()) tail.push_back(line);
                return tail;
            }())));
    }
}

}  // namespace
}  // namespace velmora::test
