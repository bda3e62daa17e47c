#include "layout/extent.h"

#include "layout/fields.h"
#include "layout/sections.h"

namespace velmora {

namespace {

void AddEnd(std::vector<LineEnd>& list, int16_t& count,
            std::unordered_map<uint32_t, int32_t>& index, int16_t x, int16_t y) {
    if (static_cast<std::size_t>(count) + 1 >= list.size())
        Fail("the layout data file grew while it was read: a track-end list is full");
    ++count;
    list[static_cast<std::size_t>(count)] = LineEnd{x, y};
    ++index[PointKey(x, y)];
}

}  // namespace

void LineDataSet(JobState& job) {
    job.StepName = "LineDataSet";
    job.BottomLineEndCount = 0;
    job.TopLineEndCount = 0;
    job.BottomEndCounts.clear();
    job.TopEndCounts.clear();
    ForEachDataLine(job.DataFilePath, [&](Section section, std::string_view text) {
        if (section != Section::BottomLine && section != Section::TopLine) return;
        DataLine fields(text);
        int16_t x1 = IntegerField(job, fields, 1);
        int16_t y1 = IntegerField(job, fields, 2);
        int16_t x2 = FloatIntegerField(job, fields, 3);
        int16_t y2 = FloatIntegerField(job, fields, 4);
        bool bottom = section == Section::BottomLine;
        auto& list = bottom ? job.BottomLineEnds : job.TopLineEnds;
        auto& count = bottom ? job.BottomLineEndCount : job.TopLineEndCount;
        auto& index = bottom ? job.BottomEndCounts : job.TopEndCounts;
        AddEnd(list, count, index, x1, y1);
        AddEnd(list, count, index, x2, y2);
    });
}

int32_t TrackEndsAt(const JobState& job, int16_t side, int16_t x, int16_t y) {
    const auto& index = side == 1 ? job.BottomEndCounts : job.TopEndCounts;
    auto found = index.find(PointKey(x, y));
    return found == index.end() ? 0 : found->second;
}

void UpdateRangeX(JobState& job, int16_t x) {
    if (x < job.MinX) job.MinX = x;
}

void UpdateRangeY(JobState& job, int16_t y) {
    if (y > job.MaxY) job.MaxY = y;
}

void AreaOtherSet(JobState& job) {
    job.StepName = "AreaOtherSet";
    auto point = [&](DataLine& fields, int fx, int fy) {
        int16_t x = IntegerField(job, fields, fx);
        int16_t y = IntegerField(job, fields, fy);
        UpdateRangeX(job, x);
        UpdateRangeY(job, y);
    };
    ForEachDataLine(job.DataFilePath, [&](Section section, std::string_view text) {
        DataLine fields(text);
        switch (section) {
            case Section::Parts:
                point(fields, 3, 4);
                break;
            case Section::ThruHole:
            case Section::JumperHole:
            case Section::Hole:
                point(fields, 1, 2);
                break;
            case Section::Area:
            case Section::BottomLine:
            case Section::BottomFill:
            case Section::TopLine:
            case Section::TopFill:
                point(fields, 1, 2);
                point(fields, 3, 4);
                break;
            case Section::Pitch:
                job.PitchClass = WholeLineInteger(text);
                break;
            case Section::Type:
                WholeLineInteger(text);
                break;
            case Section::None:
                break;
        }
    });
}

}  // namespace velmora
