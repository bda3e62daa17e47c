// The fab folder's files are written through one ordered pipeline
// (base/pipeline.h): a list of works, each made on the workers when it has
// something to make, and taken in the list's order on the calling thread,
// which alone writes. So the files, the steps a job goes through and the
// first write that fails are those of one thread going down the list.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/pipeline.h"
#include "fab/model.h"

namespace velmora::fab {

// What a work is made into: a piece of a file's text, and for the zip its
// CRC-32 and its deflated bytes (empty when zlib failed on it).
struct Made {
    std::string text;
    unsigned long crc = 0;
    std::string packed;
};

struct FabWork {
    std::function<Made()> make;  // on a worker; none for a work that only takes
    std::function<void(Made&&)> take;
};
using FabWorks = std::vector<FabWork>;

// A work holds at most a Gerber part's text and its deflated bytes (two
// blocks of draws: about a megabyte of text) or a preview's part: this many
// in flight bound the memory whatever the number of threads.
inline constexpr std::size_t kWorksInFlight = 16;

inline void RunFabWorks(Workers& workers, const FabWorks& works) {
    const std::size_t window =
        std::min(kWorksInFlight, 2 * static_cast<std::size_t>(workers.Threads()));
    RunPipeline(
        workers, works.size(), window,
        [&works](std::size_t n) { return works[n].make ? works[n].make() : Made{}; },
        [&works](std::size_t n, Made&& made) { works[n].take(std::move(made)); });
}

}  // namespace velmora::fab
