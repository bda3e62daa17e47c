/*
 * Throws a failure's description as a JobFailure and puts errno into words.
 */
#include "base/failure.h"

#include <cerrno>
#include <cstring>

namespace velmora {

void Fail(const std::string& description) { throw JobFailure(description); }

std::string SystemReason() { return errno != 0 ? std::strerror(errno) : "unknown error"; }

}  // namespace velmora
