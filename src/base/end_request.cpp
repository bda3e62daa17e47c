/*
 * Turns a pending end request into a job failure: the first caller to claim the request builds the
 * description from the signal and the file being written, and throws it through Fail.
 */
#include "base/end_request.h"

#include <string>

#include "base/chars.h"
#include "base/failure.h"

namespace velmora {

namespace {

const char* SignalName(int request) {
    switch (static_cast<EndRequest>(request)) {
        case EndRequest::Hangup:
            return "SIGHUP";
        case EndRequest::Interrupt:
            return "SIGINT";
        case EndRequest::Terminate:
            return "SIGTERM";
        case EndRequest::None:
            break;
    }
    // Also the answer for a number outside the enumeration, which the cast lets through.
    return "a signal";
}

}  // namespace

void AnswerEndRequest(std::string_view writing) {
    if (!EndRequestPending()) return;
    // One answer to a request, from whichever thread meets it first.
    if (end_request::answered.exchange(true)) return;
    std::string description = std::string("the job was ended by ") +
                              SignalName(end_request::pending.load());
    if (!writing.empty()) description += " while writing " + Excerpt(writing);
    Fail(description);
}

}  // namespace velmora
