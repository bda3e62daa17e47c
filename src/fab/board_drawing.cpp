/*
 * Gathers part pads, jumper holes and outline segments in one walk of the layout, sorting each
 * wanted line by its section into the drawing it returns.
 */
#include "fab/board_drawing.h"

#include "layout/board.h"
#include "layout/fields.h"

namespace velmora::fab {

LayoutDrawing ReadLayoutDrawing(const IndexedLayout& layout, StepTrace& steps) {
    LayoutDrawing drawing;
    auto wanted = [](Section section) {
        return section == Section::Parts || section == Section::JumperHole ||
               section == Section::Area;
    };
    auto point = [](DataLine& line, int fx, int fy) {
        // C++ leaves the evaluation order of function arguments open, so x gets its own statement
        // to make sure field fx is read before fy.
        const int16_t x = IntegerField(line, fx);
        return PointKey(x, IntegerField(line, fy));
    };
    ForEachDataLine(layout, wanted, [&](Section section, std::string_view text) {
        DataLine line(text, steps);
        switch (section) {
            case Section::Parts:
                // A set, so pads repeated at one position leave a single key; the outline list
                // keeps repeats.
                drawing.partPads.insert(point(line, 3, 4));
                break;
            case Section::JumperHole:
                drawing.jumperHoles.insert(point(line, 1, 2));
                break;
            // Only Area lines arrive here, as the filter admits just three sections; a new section
            // added there would land here too.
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
