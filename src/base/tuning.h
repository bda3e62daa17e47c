// The sizes that cut a job's work into pieces for the threads. None of them
// changes a byte written or a failure reported, only how the work is split:
// tests and fuzz targets shrink them, so that small inputs take the paths
// that only large boards take with the defaults.
#pragma once

#include <cstddef>

namespace velmora {

struct Tuning {
    // Data lines of one run per block: the unit of the scans' and the
    // conversion pass's work on the threads.
    std::size_t blockLines = 8192;
    // Blocks the layout's index keeps. A layout of more (runs of a few lines
    // each, by the hundred thousand) keeps none, so that the index stays
    // small: its blocks are cut again by each walk, on one thread.
    std::size_t mostBlocks = std::size_t{1} << 16;
    // The most track and fill lines whose coordinates the extent scan stores
    // (32 MiB with the default): the conversion pass reads those past them
    // from the layout's text again, so that memory stays bounded.
    std::size_t strokeCapacity = std::size_t{1} << 22;
    // Blocks in flight per thread: how far the workers may get in front of
    // the calling thread that takes their blocks in order.
    std::size_t blocksPerThread = 2;
    // The most blocks in flight whatever the threads: what they made (the
    // text of a block of lines, a few hundred kilobytes) then stays within a
    // bound of its own, so that a job with many threads needs no more memory
    // than one with 16.
    std::size_t mostBlocksInFlight = 32;

    std::size_t BlocksInFlight(int threads) const {
        const std::size_t wanted =
            blocksPerThread * static_cast<std::size_t>(threads < 1 ? 1 : threads);
        return wanted < mostBlocksInFlight ? wanted : mostBlocksInFlight;
    }
};

}  // namespace velmora
