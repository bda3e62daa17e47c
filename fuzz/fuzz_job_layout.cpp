// A whole job on any layout, with the sample board's configuration: it ends in
// success or in an error report, and writes nothing but its own files.
#include "fuzz_job.h"
#include "layout/extent.h"
#include "layout/hole_table.h"

namespace {

using namespace velmora;

// The indexes that stand in for the table searches give what the searches
// give: the record a search from the last record down finds first, and the
// number of a side's track ends at a point. They are checked on whatever the
// pre-scans left, also after a failure.
void CheckIndexes(const JobState& job) {
    for (int32_t n = 1; n <= job.HoleCount; ++n) {
        const HoleRecord& record = job.HoleTable[static_cast<std::size_t>(n)];
        int32_t found = 0;
        for (int32_t m = job.HoleCount; m >= 1 && found == 0; --m) {
            const HoleRecord& other = job.HoleTable[static_cast<std::size_t>(m)];
            if (other.x == record.x && other.y == record.y) found = m;
        }
        FUZZ_CHECK(found == n, "two records at one position");
        FUZZ_CHECK(FindHole(job, record.x, record.y) == n, "the hole index misses a record");
    }
    for (int16_t side : {int16_t{1}, int16_t{2}}) {
        const auto& list = side == 1 ? job.BottomLineEnds : job.TopLineEnds;
        const int16_t count = side == 1 ? job.BottomLineEndCount : job.TopLineEndCount;
        for (int16_t k = 1; k <= count; ++k) {
            const LineEnd& end = list[static_cast<std::size_t>(k)];
            int32_t same = 0;
            for (int16_t j = count; j >= 1; --j)
                same += list[static_cast<std::size_t>(j)].x == end.x &&
                        list[static_cast<std::size_t>(j)].y == end.y;
            FUZZ_CHECK(TrackEndsAt(job, side, end.x, end.y) == same,
                       "the track-end index miscounts");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora::fuzz;
    static JobFolder folder;
    static const std::string config = Source("examples/velmora.cfg");
    JobOutcome run =
        folder.Run(std::string(reinterpret_cast<const char*>(data), size), config, CheckIndexes);
    FUZZ_CHECK(run.messageFile, "a fixed, valid configuration always gets to the message file");
    // Only the layout, the message file, the seven outputs, the two lists and
    // the fab-ready copies.
    static const std::string allowed =
        "bin/\nbin/velmora.cfg\nboard-copper-bottom.gbr\nboard-copper-top.gbr\nboard-drill.gbr\n"
        "board-drill.lst\nboard-drill.nc\nboard-mask-bottom.gbr\nboard-mask-top.gbr\n"
        "board-outline.gbr\nboard-photoplot.lst\nboard.pad\nboard_.pas\ncwd/\ncwd/deep/\n";
    std::string listing = Listing(folder.Root());
    for (std::size_t start = 0; start < listing.size();) {
        std::size_t end = listing.find('\n', start);
        std::string name = listing.substr(start, end - start + 1);
        // The fab-ready copies go to their own subfolder.
        FUZZ_CHECK(allowed.find("\n" + name) != std::string::npos || allowed.rfind(name, 0) == 0 ||
                       name.rfind("fab/", 0) == 0,
                   "unexpected file " + name);
        start = end + 1;
    }
    return 0;
}
