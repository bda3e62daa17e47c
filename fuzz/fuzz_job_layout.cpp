// A whole job on any layout, with the sample board's configuration: it ends in
// success or in an error report, and writes nothing but its own files.
#include "fuzz_job.h"
#include "layout/board.h"

namespace {

using namespace velmora;

// The indexes that stand in for the table searches give what the searches
// give: the record a search from the last record down finds first, and the
// number of a side's track ends at a point. They are checked on whatever the
// pre-scans left, also after a failure.
void CheckIndexes(const Job& job) {
    const Board& board = job.board;
    for (int32_t n = 1; n <= board.holeCount; ++n) {
        const HoleRecord& record = board.Hole(n);
        int32_t found = 0;
        for (int32_t m = board.holeCount; m >= 1 && found == 0; --m) {
            const HoleRecord& other = board.Hole(m);
            if (other.x == record.x && other.y == record.y) found = m;
        }
        FUZZ_CHECK(found == n, "two records at one position");
        FUZZ_CHECK(board.FindHole(record.x, record.y) == n, "the hole index misses a record");
    }
    for (Side side : {Side::Solder, Side::Component}) {
        const auto& list = side == Side::Solder ? board.solderEnds : board.componentEnds;
        const int16_t count = side == Side::Solder ? board.solderEndCount : board.componentEndCount;
        for (int16_t k = 1; k <= count; ++k) {
            const TrackEnd& end = list[static_cast<std::size_t>(k)];
            int32_t same = 0;
            for (int16_t j = count; j >= 1; --j)
                same += list[static_cast<std::size_t>(j)].x == end.x &&
                        list[static_cast<std::size_t>(j)].y == end.y;
            FUZZ_CHECK(board.TrackEndsAt(side, end.x, end.y) == same,
                       "the track-end index miscounts");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora::fuzz;
    JobFolder folder;
    static const std::string config = Source("examples/velmora.cfg");
    JobOutcome run =
        folder.Run(std::string(reinterpret_cast<const char*>(data), size), config, CheckIndexes);
    FUZZ_CHECK(run.messageFile, "a fixed, valid configuration always gets to the message file");
    return 0;
}
