// How a job with fab copies ends through the real executable when it cannot
// keep them: fab copy names the system would not take are refused before
// anything of an earlier run goes.
//
// POSIX only: a Windows path beyond 260 characters is not opened.
#include <gtest/gtest.h>

#include <string>

#include "support/job_files.h"

namespace velmora::test {
namespace {

#ifndef _WIN32

const std::string kSampleConfig = ReadFile(fs::path(VELMORA_EXAMPLES) / "velmora.cfg");
const std::string kSampleBoard = ReadFile(fs::path(VELMORA_EXAMPLES) / "board.pad");

// The longest suffixes of the fab copies, "-drill-map.gbr" and
// "-nonplated.drl", take 14 bytes: a layout name of up to 241 bytes leaves
// every copy within 255.
TEST(FabNames, ACopyNameBeyondTheSystemsLimitIsRefusedBeforeAnythingIsRemoved) {
    struct Case {
        const char* what;
        std::string base;
        const char* description;  // empty: the job succeeds
    };
    std::string japanese;
    for (int n = 0; n < 81; ++n) japanese += "基";  // 81 characters, 243 bytes
    const Case cases[] = {
        {"241 bytes", std::string(241, 'b'), ""},
        {"242 bytes", std::string(242, 'b'),
         "the fab copy named after the layout with \"-drill-map.gbr\" would have a name of 256, "
         "more than the 255 a file name may have (bytes; UTF-16 units on Windows); with fab "
         "copies the layout's name must be 1 shorter"},
        {"81 Japanese characters", japanese,
         "the fab copy named after the layout with \"-drill-map.gbr\" would have a name of 257, "
         "more than the 255 a file name may have (bytes; UTF-16 units on Windows); with fab "
         "copies the layout's name must be 2 shorter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        box.Write(c.base + ".pad", kSampleBoard);
        box.WriteConfig(kSampleConfig + ">X0\r\n");
        ASSERT_EQ(box.RunBoard(c.base).exitStatus, 0);
        box.WriteConfig(kSampleConfig);
        auto configured = FilesBesideTheJob(box);
        configured.erase(c.base + "_.pas");
        const RunResult run = box.RunBoard(c.base);
        if (std::string(c.description).empty()) {
            EXPECT_EQ(run.exitStatus, 0) << run.err;
            EXPECT_TRUE(box.Exists("fab/" + c.base + "-drill-map.gbr"));
            continue;
        }
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(ExpectErrorReport(box.Read(c.base + "_.pas"), "FabClear"), c.description);
        // The earlier run's seven outputs and lists stay; no fab folder is made.
        auto after = FilesBesideTheJob(box);
        after.erase(c.base + "_.pas");
        EXPECT_EQ(after, configured);
        EXPECT_FALSE(box.Exists("fab"));
    }
}

#endif

}  // namespace
}  // namespace velmora::test
