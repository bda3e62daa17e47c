// The version of Velmora, from the project's CMake version.
#pragma once

#include <string_view>

namespace velmora {

inline constexpr std::string_view kVersion = VELMORA_VERSION;

}  // namespace velmora
