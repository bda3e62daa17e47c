// Section heads of the layout data file, classified the same way by every reader.
#pragma once

#include <string_view>


namespace velmora {

enum class Section {
    None,
    Pitch,
    Type,
    Area,
    Parts,
    ThruHole,
    JumperHole,
    Hole,
    BottomLine,
    BottomFill,
    TopLine,
    TopFill,
};

enum class LineKind {
    Data,   // every line that is neither of the two below, an empty line included
    Head,   // one of the eleven heads, compared whole and exactly
    Stars,  // another line beginning with "***": it ends the current section
};

struct Classified {
    LineKind kind;
    Section section;  // the head's section; None for data and other "***" lines
};

// A text that begins with "***": only such a line is a head or ends a section.
inline bool BeginsWithStars(std::string_view text) {
    return text.size() >= 3 && text[0] == '*' && text[1] == '*' && text[2] == '*';
}

inline Classified ClassifyLine(std::string_view line) {
    if (!BeginsWithStars(line)) return {LineKind::Data, Section::None};
    struct Head {
        std::string_view text;
        Section section;
    };
    static constexpr Head kHeads[] = {
        {"*** Pitch", Section::Pitch},
        {"*** Type", Section::Type},
        {"*** Area", Section::Area},
        {"*** Parts", Section::Parts},
        {"*** ThruHole", Section::ThruHole},
        {"*** JumperHole", Section::JumperHole},
        {"*** Hole", Section::Hole},
        {"*** BottomLine", Section::BottomLine},
        {"*** BottomFill", Section::BottomFill},
        {"*** TopLine", Section::TopLine},
        {"*** TopFill", Section::TopFill},
    };
    for (const Head& head : kHeads)
        if (line == head.text) return {LineKind::Head, head.section};
    return {LineKind::Stars, Section::None};
}

// The four sections of pads and holes, which make the hole table.
inline bool IsHoleSection(Section s) {
    return s == Section::Parts || s == Section::ThruHole || s == Section::JumperHole ||
           s == Section::Hole;
}

inline bool IsTrackSection(Section s) { return s == Section::BottomLine || s == Section::TopLine; }
inline bool IsFillSection(Section s) { return s == Section::BottomFill || s == Section::TopFill; }
// The four sections of tracks and fills, whose lines are strokes.
inline bool IsStrokeSection(Section s) { return IsTrackSection(s) || IsFillSection(s); }

// The section current after a line: a head selects its own, any other "***"
// line selects none, a data line keeps the current one.
inline Section NextSection(Section current, const Classified& line) {
    return line.kind == LineKind::Data ? current : line.section;
}

}  // namespace velmora
