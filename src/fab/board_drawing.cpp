#include "fab/board_drawing.h"

#include "layout/board.h"
#include "layout/fields.h"
#include "layout/sections.h"

namespace velmora::fab {

LayoutDrawing ReadLayoutDrawing(const std::string& layoutPath, StepTrace& steps) {
    LayoutDrawing drawing;
    ForEachDataLine(layoutPath, [&](Section section, std::string_view text) {
        if (section != Section::Parts && section != Section::JumperHole &&
            section != Section::Area)
            return;
        DataLine line(text, steps);
        switch (section) {
            case Section::Parts:
                drawing.partPads.insert(PointKey(IntegerField(line, 3), IntegerField(line, 4)));
                break;
            case Section::JumperHole:
                drawing.jumperHoles.insert(PointKey(IntegerField(line, 1), IntegerField(line, 2)));
                break;
            default: {
                LayoutSegment s;
                s.x1 = DirectIntegerField(line, 1);
                s.y1 = DirectIntegerField(line, 2);
                s.x2 = DirectIntegerField(line, 3);
                s.y2 = DirectIntegerField(line, 4);
                drawing.outline.push_back(s);
            }
        }
    });
    return drawing;
}

}  // namespace velmora::fab
