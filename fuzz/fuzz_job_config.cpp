// A whole job on any configuration, with the sample board's layout. Paths in
// the configuration are kept inside the job folder: every "/" becomes "_", so
// a name or folder can only be relative to the working folder or name a file
// in the output folder.
#include <algorithm>

#include "fuzz_job.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velmora::fuzz;
    JobFolder folder;
    static const std::string layout = Source("examples/board.pad");
    std::string config(reinterpret_cast<const char*>(data), size);
    std::replace(config.begin(), config.end(), '/', '_');
    folder.Run(layout, config);
    return 0;
}
