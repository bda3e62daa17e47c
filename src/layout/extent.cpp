#include "layout/extent.h"

#include "base/failure.h"
#include "layout/fields.h"
#include "layout/sections.h"

namespace velmora {

namespace {

void AddEnd(std::vector<TrackEnd>& list, int16_t& count,
            std::unordered_map<uint32_t, int32_t>& index, int16_t x, int16_t y) {
    if (static_cast<std::size_t>(count) + 1 >= list.size())
        Fail("the layout data file grew while it was read: a track-end list is full");
    ++count;
    list[static_cast<std::size_t>(count)] = TrackEnd{x, y};
    ++index[PointKey(x, y)];
}

}  // namespace

void ReadTrackEnds(const std::string& layoutPath, Board& board, StepTrace& steps) {
    const StepGuard step(steps, Step::ReadTrackEnds);
    board.solderEndCount = 0;
    board.componentEndCount = 0;
    board.solderEndCounts.clear();
    board.componentEndCounts.clear();
    ForEachDataLine(layoutPath, [&](Section section, std::string_view text) {
        if (section != Section::BottomLine && section != Section::TopLine) return;
        DataLine fields(text, steps);
        int16_t x1 = IntegerField(fields, 1);
        int16_t y1 = IntegerField(fields, 2);
        int16_t x2 = FloatIntegerField(fields, 3);
        int16_t y2 = FloatIntegerField(fields, 4);
        bool solder = section == Section::BottomLine;
        auto& list = solder ? board.solderEnds : board.componentEnds;
        auto& count = solder ? board.solderEndCount : board.componentEndCount;
        auto& index = solder ? board.solderEndCounts : board.componentEndCounts;
        AddEnd(list, count, index, x1, y1);
        AddEnd(list, count, index, x2, y2);
    });
}

void ReadExtent(const std::string& layoutPath, Board& board, StepTrace& steps) {
    const StepGuard step(steps, Step::ReadExtent);
    auto point = [&](DataLine& fields, int fx, int fy) {
        int16_t x = IntegerField(fields, fx);
        int16_t y = IntegerField(fields, fy);
        board.Extend(x, y);
    };
    ForEachDataLine(layoutPath, [&](Section section, std::string_view text) {
        DataLine fields(text, steps);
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
                board.pitchClass = WholeLineInteger(text);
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
