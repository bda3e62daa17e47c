// A whole job on any layout, with the sample board's configuration: it ends in
// success or in an error report, and writes nothing but its own files.
#include "fuzz_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora::fuzz;
    static JobFolder folder;
    static const std::string config = Source("examples/velmora.cfg");
    JobOutcome run = folder.Run(std::string(reinterpret_cast<const char*>(data), size), config);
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
