// The "K" lines: how the board is built.
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "support/config_lines.h"

namespace velmora {
namespace {

// The finish and the colours are indexes into tables, so the test compares the texts they lead to,
// and a reordered table passes as long as the defaults still lead to the same entries.
TEST(BuildSettings, WithoutALineTheCommonBuild) {
    const BuildSettings build;
    EXPECT_EQ(build.thickness, 1.6f);
    EXPECT_EQ(build.copperWeight, 35.0f);
    EXPECT_STREQ(kFinishes[build.finish].word, "HASL");
    EXPECT_STREQ(kFinishes[build.finish].jobName, "HAL SnPb");
    EXPECT_STREQ(kColours[build.maskColour].jobName, "Green");
    EXPECT_STREQ(kColours[build.legendColour].jobName, "White");
    EXPECT_FALSE(build.oneDrillFile);
}

// The values all differ from the defaults, so a selector that set nothing or another field would
// show.
TEST(BuildSettings, EachSelectorSetsItsOwnValue) {
    test::ConfigLines job;
    job.Apply('K', "1 0.8");
    // The extra blanks before and after the number must not matter.
    job.Apply('K', "2  70 ");
    // The words are given in lower, mixed and upper case to show that case is ignored.
    job.Apply('K', "3 enig");
    job.Apply('K', "4 Black");
    job.Apply('K', "5 YELLOW");
    job.Apply('K', "6 1");
    const BuildSettings& build = job.settings.build;
    EXPECT_EQ(build.thickness, 0.8f);
    EXPECT_EQ(build.copperWeight, 70.0f);
    EXPECT_STREQ(kFinishes[build.finish].jobName, "ENIG");
    EXPECT_STREQ(kColours[build.maskColour].jobName, "Black");
    EXPECT_STREQ(kColours[build.legendColour].jobName, "Yellow");
    EXPECT_TRUE(build.oneDrillFile);
    // After six lines the step text is still this one name, not a list of six.
    EXPECT_EQ(job.steps.Text(), "FabBuildSet");
    // A later line takes it back.
    job.Apply('K', "6 0");
    job.Apply('K', "3 HASL-LF");
    EXPECT_FALSE(job.settings.build.oneDrillFile);
    EXPECT_STREQ(kFinishes[job.settings.build.finish].jobName, "HAL lead-free");
}

TEST(BuildSettings, BadSelectorsAndValuesAreConfigurationErrors) {
    struct Case {
        const char* payload;
        const char* description;
    };
    // "7 1" and "0 1" stand just outside the selector range, and "x 1" is reported as selector 0.
    // "5 green white" shows that the whole rest of the line is the value, since "green" alone
    // would be accepted. "4 " and "6" have no value and are quoted as "".
    const Case cases[] = {
        {"7 1", "the selector 7 of a \"K\" line lies outside 1 to 6"},
        {"0 1", "the selector 0 of a \"K\" line lies outside 1 to 6"},
        {"x 1", "the selector 0 of a \"K\" line lies outside 1 to 6"},
        {"1 0", "the \"K1\" line gives the board thickness \"0\": it must be a number above 0"},
        {"1 -1.6",
         "the \"K1\" line gives the board thickness \"-1.6\": it must be a number above 0"},
        {"2 oz", "the \"K2\" line gives the copper weight \"oz\": it must be a number above 0"},
        {"3 gold",
         "the \"K3\" line names the surface finish \"gold\": it must be HASL, HASL-LF, ENIG, "
         "ENEPIG, OSP, IMMERSION-TIN, IMMERSION-SILVER or NONE"},
        {"4 ",
         "the \"K4\" line names the mask colour \"\": it must be GREEN, RED, BLUE, BLACK, WHITE, "
         "YELLOW or PURPLE"},
        {"5 green white",
         "the \"K5\" line names the legend colour \"green white\": it must be GREEN, RED, BLUE, "
         "BLACK, WHITE, YELLOW or PURPLE"},
        {"6 2", "the \"K6\" line gives \"2\": it must be 1 (one drill file) or 0 (two)"},
        {"6", "the \"K6\" line gives \"\": it must be 1 (one drill file) or 0 (two)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // A new job for each case, so the defaults checked at the end can't have been changed by
        // an earlier payload.
        test::ConfigLines job;
        try {
            job.Apply('K', c.payload);
            // ADD_FAILURE only records the failure and doesn't throw, so the checks after the
            // catch still run.
            ADD_FAILURE() << "no failure";
        } catch (const JobFailure& failure) {
            EXPECT_EQ(failure.Description(), c.description);
            // The step is already named when the failure is thrown, even for a bad selector, so it
            // must be set before the payload is checked.
            EXPECT_EQ(job.steps.Text(), "FabBuildSet");
        }
        // A refused line changes nothing.
        EXPECT_EQ(job.settings.build.thickness, 1.6f);
        EXPECT_EQ(job.settings.build.copperWeight, 35.0f);
        EXPECT_FALSE(job.settings.build.oneDrillFile);
    }
}

}  // namespace
}  // namespace velmora
