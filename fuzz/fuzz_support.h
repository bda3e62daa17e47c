// What the fuzz targets share: whole-file reads of the source tree, a quiet
// standard error and the checks. The job's own files are in memory
// (platform/memory_files.h): the fuzz targets link the in-memory file functions.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

namespace velmora::fuzz {

namespace fs = std::filesystem;

// A file of the source tree, read from the disk.
inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Standard error collected instead of shown, for the reports that come before
// the message file exists.
class CapturedErrors {
  public:
    CapturedErrors() : old_(std::cerr.rdbuf(captured_.rdbuf())) {}
    ~CapturedErrors() { std::cerr.rdbuf(old_); }
    std::string Text() const { return captured_.str(); }

  private:
    std::ostringstream captured_;
    std::streambuf* old_;
};

// Stops the run with a clear word when an expectation fails.
// It writes to the process's standard error directly, past any capture.
#define FUZZ_CHECK(condition, what)                                                         \
    do {                                                                                    \
        if (!(condition)) {                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s (%s)\n", std::string(what).c_str(), \
                         #condition);                                                       \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

}  // namespace velmora::fuzz
