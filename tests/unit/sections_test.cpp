// The section classifier shared by every reader of the layout data file.
#include "layout/sections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

TEST(SectionClassifier, TheElevenHeadsComparedWhole) {
    struct Case {
        const char* line;
        Section section;
    };
    const Case heads[] = {
        {"*** Parts", Section::Parts},
        {"*** ThruHole", Section::ThruHole},
        {"*** JumperHole", Section::JumperHole},
        {"*** Hole", Section::Hole},
        {"*** BottomLine", Section::BottomLine},
        {"*** TopLine", Section::TopLine},
        {"*** BottomFill", Section::BottomFill},
        {"*** TopFill", Section::TopFill},
        {"*** Area", Section::Area},
        {"*** Pitch", Section::Pitch},
        {"*** Type", Section::Type},
    };
    for (const Case& c : heads) {
        SCOPED_TRACE(c.line);
        Classified got = ClassifyLine(c.line);
        EXPECT_EQ(got.kind, LineKind::Head);
        EXPECT_EQ(got.section, c.section);
    }
}

TEST(SectionClassifier, OtherStarLinesAndDataLines) {
    struct Case {
        const char* line;
        LineKind kind;
    };
    const Case cases[] = {
        {"*** Parts ", LineKind::Stars},  // a trailing blank makes it no head
        {"*** parts", LineKind::Stars},
        {"*** PARTS", LineKind::Stars},
        {"***Parts", LineKind::Stars},
        {"*** PartsX", LineKind::Stars},
        {"*** Hol", LineKind::Stars},
        {"*** Message", LineKind::Stars},
        {"***", LineKind::Stars},
        {"****", LineKind::Stars},
        {"*** Parts\r", LineKind::Stars},
        {" *** Parts", LineKind::Data},
        {"**", LineKind::Data},
        {"** Parts", LineKind::Data},
        {"", LineKind::Data},
        {"10,20,30", LineKind::Data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        Classified got = ClassifyLine(c.line);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.section, Section::None);
    }
}

TEST(SectionClassifier, SectionRunsUntilTheNextStarLine) {
    const std::vector<std::string> lines = {
        "before any head", "*** Parts", "p1",         "",        "*** Unknown", "skipped",
        "*** Hole",        "h1",        "*** Parts ", "skipped", "*** TopLine", "t1",
    };
    const std::vector<Section> after = {
        Section::None, Section::Parts, Section::Parts,   Section::Parts,
        Section::None, Section::None,  Section::Hole,    Section::Hole,
        Section::None, Section::None,  Section::TopLine, Section::TopLine,
    };
    ASSERT_EQ(lines.size(), after.size());
    Section current = Section::None;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line \"" + lines[i] + "\"");
        current = NextSection(current, ClassifyLine(lines[i]));
        EXPECT_EQ(current, after[i]);
    }
}

}  // namespace
}  // namespace velmora
