#include "layout/layout_text.h"

namespace velmora {

void LayoutText::Read(const std::string& path, const FileSystem& system, Workers& workers) {
    system_ = &system;
    bytes_ = ReadWholeFile(path, system, workers);
    ascii_ = IsAsciiText(bytes_.View());
}

}  // namespace velmora
