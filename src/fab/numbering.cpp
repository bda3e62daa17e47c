/*
 * Numbers are given in two passes over the uses, which share one set of taken numbers. The first
 * parses each code and settles which uses keep theirs; the second fills the gaps for the rest. The
 * order matters: filling during the first pass could hand out a number that a later use keeps.
 */
#include "fab/numbering.h"

#include <map>
#include <optional>
#include <set>

#include "base/failure.h"

namespace velmora::fab {

namespace {

// Why a code cannot stand as a number in [lowest, highest]; empty when it can.
std::string Unfit(const std::string& code, int32_t lowest, int32_t highest, int64_t& value) {
    if (code.empty()) return "no code";
    if (code.find('.') != std::string::npos) return "it has a fraction";
    if (code[0] == '-') return "it is negative";
    value = 0;
    for (char c : code) {
        if (c < '0' || c > '9') return "it is not a whole number";
        value = value * 10 + (c - '0');
        // Checked after each digit, so a very long code returns here before the 64-bit value can
        // overflow. Leading zeros pass: "012" gives 12.
        if (value > highest) return "it lies above " + std::to_string(highest);
    }
    if (value < lowest) return "it lies below " + std::to_string(lowest);
    return {};
}

}  // namespace

std::vector<Numbered> NumberCodes(const std::vector<CodeUse>& uses, int32_t lowest, int32_t highest,
                                  const std::string& alwaysRenumber) {
    std::vector<Numbered> result(uses.size());
    std::set<int64_t> taken;
    std::map<int64_t, std::size_t> takenBy;
    std::vector<bool> keeps(uses.size(), false);
    for (std::size_t n = 0; n < uses.size(); ++n) {
        if (!alwaysRenumber.empty()) {
            result[n].reason = alwaysRenumber;
            continue;
        }
        int64_t value = 0;
        std::string why = Unfit(uses[n].code, lowest, highest, value);
        if (why.empty() && taken.contains(value))
            why = uses[takenBy[value]].size != uses[n].size
                      ? "it stands for another size earlier in this file"
                      : "it stands for another aperture function earlier in this file";
        if (!why.empty()) {
            result[n].reason = why;
            continue;
        }
        taken.insert(value);
        takenBy[value] = n;
        keeps[n] = true;
        result[n].number = static_cast<int32_t>(value);
    }
    // Since `free` only moves up, one sweep serves all uses. With lowest 10 and codes "10", "1.5",
    // "12", "-3", the second use gets 11 and the fourth 13. It is 64-bit so that it can step past
    // a highest of INT32_MAX.
    int64_t free = lowest;
    for (std::size_t n = 0; n < uses.size(); ++n) {
        if (keeps[n]) continue;
        while (taken.contains(free)) ++free;
        if (free > highest)
            Fail("more than " + std::to_string(static_cast<int64_t>(highest) - lowest + 1) +
                 " numbers are needed in one fab file");
        result[n].number = static_cast<int32_t>(free);
        taken.insert(free);
    }
    return result;
}

}  // namespace velmora::fab
