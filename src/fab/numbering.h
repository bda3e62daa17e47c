// Numbers for the apertures of an extended Gerber file and the tools of an
// Excellon file, kept from the job's code tables wherever they can stand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::fab {

// One aperture or tool of a fab file: the job's code as its file wrote it
// and the size behind it. The same code with another size is another entry.
struct CodeUse {
    std::string code;  // code text, as in the job's file
    float size = 0;    // mm
    std::string function;  // an aperture's function; another one is another entry
};

struct Numbered {
    int32_t number = 0;
    std::string reason;  // why the job's code could not stay; empty when it stays
};

// Numbers the uses (given in order of first use) within [lowest, highest]. A
// use keeps its code when that is a whole number in the range that no earlier
// use took with another size or function; every other use gets the lowest number that no
// use keeps and none got before. `alwaysRenumber` gives the reason for
// renumbering every use (drill tools flashed as apertures); empty for none.
// More uses than numbers is a job failure.
std::vector<Numbered> NumberCodes(const std::vector<CodeUse>& uses, int32_t lowest, int32_t highest,
                                  const std::string& alwaysRenumber);

}  // namespace velmora::fab
