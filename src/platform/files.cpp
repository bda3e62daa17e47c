#include "platform/platform.h"

namespace velmora::platform {

const FileSystem& Files() {
    static constexpr FileSystem kFiles{OpenFile, DecodeCp932, EncodeCp932};
    return kFiles;
}

}  // namespace velmora::platform
