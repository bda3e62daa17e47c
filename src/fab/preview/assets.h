// The preview page's style sheet and script. They are files of their own
// beside this header (preview.css, preview.js), built into the program; the
// page holds them between its <style> and <script> tags.
#pragma once

#include <string_view>

namespace velmora::fab {

std::string_view PageStyle();
std::string_view PageScript();

}  // namespace velmora::fab
