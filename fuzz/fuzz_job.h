// A whole job in an in-memory folder, run in-process, and what every way of
// ending it must leave behind.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/driver.h"
#include "fuzz_support.h"

namespace velmora::fuzz {

// UTF-8 as code page 932; stops the run if it cannot be.
std::string Cp932(const std::string& utf8);
// A file of the source tree; stops the run if it is missing or empty.
std::string Source(const std::string& relative);

using Files = std::map<std::string, std::string>;

struct JobOutcome {
    int exitStatus;
    bool messageFile;
    std::string message;  // the message file's bytes
    std::string errors;   // standard error
    Files files;          // everything in memory after the job
};

// The job folder, in memory: /job/bin/velmora.cfg, /job/board.pad, and a
// working folder two levels down, so that relative names stay inside. Runs one
// job on the given bytes, then the same job again over what the first left,
// as a user who runs it twice would, and checks what both leave behind.
class JobFolder {
  public:
    // `inspect` sees the first job's data once the job has ended.
    JobOutcome Run(const std::string& layout, const std::string& config,
                   const std::function<void(const Job&)>& inspect = {});
};

}  // namespace velmora::fuzz
