/*
 * Gathers the platform's file functions into one table, built on first call.
 */
#include "platform/platform.h"

namespace velmora::platform {

const FileSystem& Files() {
    static const FileSystem kFiles{OpenFile, DecodeCp932, EncodeCp932, ReadAt()};
    return kFiles;
}

}  // namespace velmora::platform
