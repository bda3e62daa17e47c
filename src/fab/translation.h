// The translation of a finished job into fab copies: its photoplot files
// into Gerber layers (fab/layer_translation.cpp) and its NC drill file into
// drill files (fab/drill_translation.cpp), each read back against the board
// record and the code tables, with whatever cannot be translated listed as a
// problem. What both share stands here (fab/translation.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/workers.h"
#include "codes/codes.h"
#include "config/settings.h"
#include "fab/board_drawing.h"
#include "fab/model.h"
#include "layout/board.h"

namespace velmora::fab {

// What the fab copies are made from: the job's settings, its board and its
// code tables as the writers left them.
struct Sources {
    const Settings& settings;
    const Board& board;
    const CodeTables& codes;
    const LayoutDrawing& drawing;

    bool IsJumper(const HoleRecord& r) const;
    // Through holes are plated; jumper holes too when the configuration says so.
    bool Plated(const HoleRecord& r, const DrillNeed& need) const;
    // What a copper land is, by what the layout put there.
    std::string LandFunction(const HoleRecord& r) const;
};

// The fab copies as data, and what could not be translated.
struct Translation {
    std::vector<Layer> layers;
    std::vector<DrillFile> drills;  // plated, then non-plated
    std::vector<Finding> problems;
};

// The Gerber layers, one per entry of kLayers (a file the job did not write
// is not present), with their problems in the layers' order.
void TranslateLayers(const Sources& from, const std::string& base, Workers& workers,
                     Translation& t);
// The plated and the non-plated drill file.
std::vector<DrillFile> TranslateDrill(const Sources& from, const std::string& base,
                                      std::vector<Finding>& problems);

// The board's size in micrometres: the outline's extent, or without an
// outline the extent of everything the copper and resist copies draw.
struct BoardSize {
    int64_t x = 0, y = 0;
};
BoardSize BoardSizeOf(const Sources& from, const std::vector<Layer>& layers);

// What the layer and the drill translation share.

// A position for a problem's text: "X1.000 Y-2.500 mm".
std::string At(int32_t x, int32_t y);

// Adds a draw with the aperture of that code, size and function, numbering later.
std::size_t ApertureIndex(std::vector<Aperture>& list, const std::string& source, float size,
                          const std::string& function = {});

// Gives each aperture its number in the fab file, and the reason when it is
// not the job's code.
void Number(std::vector<Aperture>& list, int32_t lowest, int32_t highest,
            const std::string& alwaysRenumber);

// A written file that does not follow from the hole table: a job failure.
[[noreturn]] void Mismatch(const std::string& source, std::size_t n, const std::string& what);

// The code texts of a table's entries, each made once: a board flashes and
// drills thousands of times with a handful of entries. Entry 0, no entry, is
// the code 0.
class EntryTexts {
  public:
    explicit EntryTexts(bool leadingZero) : leadingZero_(leadingZero) {}
    const std::string& Of(const CodeTable& table, int16_t n);

  private:
    const bool leadingZero_;
    std::vector<std::optional<std::string>> texts_;
};

}  // namespace velmora::fab
