// The board's nets as a board house's tester takes them: an IPC-D-356A
// netlist, with one test record for each pad with a land and each plated
// hole, and the holes without copper as tooling holes. Made from the nets
// (fab/nets.h), the holes the NC drill writer drew and the lands of the
// copper copies; the same lands give the copies' pad attributes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fab/checks.h"
#include "fab/nets.h"
#include "fab/shapes.h"
#include "fab/translation.h"

namespace velmora::fab {

inline constexpr std::size_t kNoDraw = SIZE_MAX;

// What stands at a hole record: its place, its hole as drilled, and on each
// side ([0] bottom, [1] top) the land flash of the copper copy, if any.
struct RecordCopper {
    PlotXY at;
    float drill = 0;  // mm; 0: no tool fits, so no hole is drilled
    bool plated = false;
    std::array<std::size_t, 2> landDraw = {kNoDraw, kNoDraw};  // index in the copy's draws
    std::array<float, 2> land = {0, 0};                        // mm
};

// Every record by its number (entry 0 unused). The NC drill writer draws one
// hole a record, in record order; the lands are those the board's shapes
// found at each record (BoardShapes::ofRecord).
std::vector<RecordCopper> RecordCoppers(const Sources& from, const Translation& t,
                                        const BoardShapes& shapes);

// The first pin of each record (by number, entry 0 unused), in the layout's
// order; SIZE_MAX for a record that no pin stands on.
std::vector<std::size_t> FirstPins(const BoardNets& nets, std::size_t records);

// A name the formats could not take as it is, and what they hold instead.
struct NameMapping {
    std::string format;  // "netlist" or "Gerber"
    std::string what;    // "net", "reference", "pin", "drill", "land"
    std::string from, to;
};

struct TestRecord {
    int code = 317;   // 317 a hole with copper, 327 a land without a hole, 367 a bare hole
    std::string net;  // the field: the name, its alias or "N/C"
    std::string reference, pin;  // the fields; "VIA" for a plated hole without a pin
    int32_t x = 0, y = 0;        // micrometres
    int32_t drill = 0;           // micrometres; 0: no hole
    bool plated = false;
    int access = 0;    // 0: either side (a plated hole), 1: top, 2: bottom
    int32_t land = 0;  // micrometres; 0: no land
    uint32_t netIndex = kNoNet;
};

struct Netlist {
    std::vector<std::pair<std::string, std::string>> aliases;  // "NNAME1", the name
    std::vector<TestRecord> records;                           // by net, then as found
    std::vector<NameMapping> mappings;
    std::vector<Finding> problems;  // records beyond the format's coordinates, left out
};

// `fileName` names the netlist in its problems.
Netlist NetlistOf(const std::vector<RecordCopper>& records, const BoardNets& nets,
                  const std::string& fileName);

// The file: comments naming Velmora and the job, the parameters (metric
// units, micrometres), the net name aliases, the records, "999"; 80 columns
// at most, CR LF line ends.
std::string NetlistText(const Netlist& netlist, const std::string& job);

}  // namespace velmora::fab
