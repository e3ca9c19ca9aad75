#pragma once

// Forwards the messages of the virtual file system library to the SDK logger,
// prefixed "VFS: ". Installed with VFS::setLogFunction(&KRV::vfsLogFunction, nullptr).

#include <cstdint>

#include "Base/KRVExport.h"

namespace VFS {
struct SourceLocation;
}

namespace KRV {

/// VFS level 1 -> ERROR, 2 -> WARNING, 3 and 4 -> DEBUG, others dropped.
/// Never lets an exception out.
KW_EXPORT void vfsLogFunction(int32_t level, const VFS::SourceLocation* location, const char* message,
                              void* userData) noexcept;

}  // namespace KRV
