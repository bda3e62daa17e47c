#include "layout/hole_table.h"

#include <string>

#include "layout/fields.h"
#include "layout/sections.h"
#include "platform/platform.h"

namespace velmora {

namespace {

void CountUp(int16_t& count, const char* what) {
    if (count == 32767) Fail(std::string("the layout has more than 32,767 ") + what);
    ++count;
}

int16_t Twice(int16_t count, const char* what) {
    if (count > 16383)
        Fail(std::string("the layout has more than 16,383 ") + what +
             ": twice their number does not fit a signed 16-bit integer");
    return static_cast<int16_t>(count * 2);
}

HoleRecord Candidate(JobState& job, Section section, std::string_view text) {
    DataLine line(text);
    HoleRecord c;
    switch (section) {
        case Section::Parts:
            c.x = IntegerField(job, line, 3);
            c.y = IntegerField(job, line, 4);
            c.solderLand = FloatField(job, line, 5);
            c.componentLand = FloatField(job, line, 6);
            c.noLand = ZeroField(job, line, 2) ? -1 : 0;
            break;
        case Section::ThruHole:
            c.x = IntegerField(job, line, 1);
            c.y = IntegerField(job, line, 2);
            c.solderLand = FloatField(job, line, 3);
            c.componentLand = FloatField(job, line, 4);
            c.drill = IntegerField(job, line, 5);
            c.through = -1;
            break;
        case Section::JumperHole:
            c.x = IntegerField(job, line, 1);
            c.y = IntegerField(job, line, 2);
            c.solderLand = FloatField(job, line, 3);
            c.componentLand = FloatField(job, line, 4);
            break;
        default:  // Section::Hole
            c.x = IntegerField(job, line, 1);
            c.y = IntegerField(job, line, 2);
            c.drill = IntegerField(job, line, 3);
            c.noLand = -1;
            break;
    }
    return c;
}

// A land size merges so that a position keeps its smallest positive land; a
// stored size of 0 or less (no land yet) takes any positive candidate, so the
// lands of a pad do not depend on whether a bare hole line came first.
void MergeLand(float& stored, float candidate) {
    if (candidate > 0 && (stored <= 0 || stored > candidate)) stored = candidate;
}

void Merge(HoleRecord& stored, const HoleRecord& candidate) {
    MergeLand(stored.solderLand, candidate.solderLand);
    MergeLand(stored.componentLand, candidate.componentLand);
    if (stored.drill < candidate.drill) {
        stored.drill = candidate.drill;
        stored.through = candidate.through;
    }
    if (candidate.noLand == 0) stored.noLand = 0;
}

bool IsHoleSection(Section s) {
    return s == Section::Parts || s == Section::ThruHole || s == Section::JumperHole ||
           s == Section::Hole;
}

}  // namespace

void FileDataCount(JobState& job) {
    job.StepName = "FileDataCount";
    int16_t holeLines = 0, bottomLines = 0, topLines = 0;
    int16_t* current = nullptr;
    const char* what = "";
    TextReader file(job.DataFilePath, platform::Files());
    while (!file.AtEnd()) {
        Classified line = ClassifyLine(file.ReadLine());
        if (line.kind != LineKind::Data) {
            current = nullptr;
            if (IsHoleSection(line.section)) {
                current = &holeLines;
                what = "pad and hole lines";
            } else if (line.section == Section::BottomLine) {
                current = &bottomLines;
                what = "bottom track lines";
            } else if (line.section == Section::TopLine) {
                current = &topLines;
                what = "top track lines";
            }
        }
        if (current) CountUp(*current, what);
    }
    file.Close();
    job.HoleTable.assign(static_cast<std::size_t>(holeLines) + 1, HoleRecord{});
    job.BottomLineEnds.assign(
        static_cast<std::size_t>(Twice(bottomLines, "bottom track lines")) + 1, LineEnd{});
    job.TopLineEnds.assign(static_cast<std::size_t>(Twice(topLines, "top track lines")) + 1,
                           LineEnd{});
    job.HoleCount = 0;
    job.HoleIndex.clear();
    job.HoleIndex.reserve(static_cast<std::size_t>(holeLines));
}

int32_t FindHole(const JobState& job, int16_t x, int16_t y) {
    auto found = job.HoleIndex.find(PointKey(x, y));
    return found == job.HoleIndex.end() ? 0 : found->second;
}

void HoleDataSet(JobState& job) {
    job.StepName = "HoleDataSet";
    job.HoleCount = 0;
    job.HoleIndex.clear();
    ForEachDataLine(job.DataFilePath, [&](Section section, std::string_view text) {
        if (!IsHoleSection(section)) return;
        HoleRecord candidate = Candidate(job, section, text);
        // Positions are unique in the table, so the index finds the one record
        // that a search from the last record down would find.
        auto [slot, added] = job.HoleIndex.try_emplace(PointKey(candidate.x, candidate.y), 0);
        if (!added) {
            Merge(job.HoleTable[static_cast<std::size_t>(slot->second)], candidate);
            return;
        }
        if (static_cast<std::size_t>(job.HoleCount) + 1 >= job.HoleTable.size())
            Fail("the layout data file grew while it was read: the hole table is full");
        ++job.HoleCount;
        slot->second = job.HoleCount;
        job.HoleTable[static_cast<std::size_t>(job.HoleCount)] = candidate;
    });
}

}  // namespace velmora
