// Windows-only helpers of the operating-system layer, for the Windows
// implementation and for the tests that drive it. Portable code never needs them.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace velmora::platform {

// UTF-8 <-> UTF-16. A sequence that is not valid becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// What follows the program's name on a Windows command line, without the blanks
// that separate the two; the rest is kept exactly as it stands. The name ends at
// its closing double quote when it begins with one, else at the first blank or tab.
std::wstring_view CommandTail(std::wstring_view commandLine);

}  // namespace velmora::platform

#endif
