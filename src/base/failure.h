// The one failure of a job, and the signal that ends a job on purpose.
#pragma once

#include <stdexcept>
#include <string>

namespace velmora {

// Any run-time failure of the job. Caught by the guard of Main, which turns it
// into the error report. The description is kept whole: it may quote a layout
// line that holds a NUL, which what() would end at.
class JobFailure : public std::runtime_error {
  public:
    explicit JobFailure(std::string description)
        : std::runtime_error(description), description_(std::move(description)) {}
    const std::string& Description() const { return description_; }

  private:
    std::string description_;
};

[[noreturn]] void Fail(const std::string& description);

// Why the last system call failed, from errno; "unknown error" when it says nothing.
std::string SystemReason();

// Ends the process on purpose (message box, missing output folder, finished
// job). Not a failure: it passes through the guard untouched.
struct JobEnded {
    int exitStatus;
};

}  // namespace velmora
