// The one record of a conversion job, and the failure that abandons it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/failure.h"
#include "base/text_file.h"

namespace velmora {

constexpr int kCodeTableRoom = 50;

struct CodeEntry {
    float size = 0;  // mm
    float code = 0;  // the D or T number as written, fraction kept
    int16_t used = 0;
    // Drill tools only. Every hole is counted by both drill writers, so these
    // are held in 32 bits: a board may have more than 16,383 holes of one tool.
    int32_t holeCount = 0;
    int32_t throughCount = 0;
    std::string text;  // the code as text, made by the lookups on first use
};

struct CodeTable {
    int16_t count = 0;
    std::array<CodeEntry, kCodeTableRoom + 1> entries{};  // numbered from 1
};

constexpr int kQuantities = 5;
constexpr int kSizeClasses = 9;
constexpr int kPitchClasses = 3;

struct HoleRecord {
    int16_t x = 0;
    int16_t y = 0;
    float solderLand = 0;     // drawn size; 0 or less: no land on that side
    float componentLand = 0;  // drawn size
    int16_t drill = 0;        // 0.1 mm; 0: no size given
    int16_t noLand = 0;       // -1 set
    int16_t through = 0;      // -1 set
};

struct LineEnd {
    int16_t x = 0;
    int16_t y = 0;
};

// Key of a layout point in the lookup indexes below.
inline uint32_t PointKey(int16_t x, int16_t y) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(x)) << 16) | static_cast<uint16_t>(y);
}

struct JobState {
    std::string_view StepName;

    // Paths and names.
    std::string DataFilePath;
    std::string MessageFilePath;
    std::string OutputFolder;
    std::string ConfigFilePath;
    std::array<std::string, 8> FileNames;     // 0 to 7
    std::array<std::string, 3> OutListNames;  // 1 and 2

    // Settings.
    float ZeroPlace = 0;
    int16_t flgAuto = 0;
    int16_t flgHojo = 0;
    std::array<float, kPitchClasses> DrillTable{};
    float ValueTable[kQuantities][kSizeClasses][kPitchClasses] = {};
    CodeTable DCodeTable;
    CodeTable LCodeTable;
    CodeTable TCodeTable;
    std::string IncludeText;
    int16_t IncludeMode = 0;
    // Fab-ready copies (key "X"): on, and the subfolder of the output folder
    // that receives them.
    int16_t flgFab = 0;
    std::string FabFolder;

    // Tables read from the layout.
    std::array<float, kSizeClasses> PixelSizes{};
    std::vector<HoleRecord> HoleTable;  // index 0 unused; size-1 is the room
    int16_t HoleCount = 0;              // fill count
    std::vector<LineEnd> BottomLineEnds;
    std::vector<LineEnd> TopLineEnds;
    int16_t BottomLineEndCount = 0;
    int16_t TopLineEndCount = 0;
    int16_t MinX = 0;
    int16_t MaxY = 0;
    int16_t PitchClass = 0;

    // Indexes that answer the table searches in constant time: the record at a
    // position, and the number of track ends of a side at a point.
    std::unordered_map<uint32_t, int32_t> HoleIndex;
    std::unordered_map<uint32_t, int32_t> BottomEndCounts;
    std::unordered_map<uint32_t, int32_t> TopEndCounts;

    // Files that live longer than one operation: the message file (3) and the
    // mirror lists (4 and 5). When both lists have one name, list 2 is list 1.
    std::unique_ptr<TextWriter> MessageFile;
    std::unique_ptr<TextWriter> OutList1;
    std::unique_ptr<TextWriter> OutList2;
    bool OutListsShared = false;
    int16_t ListSelector = 0;
};

}  // namespace velmora
