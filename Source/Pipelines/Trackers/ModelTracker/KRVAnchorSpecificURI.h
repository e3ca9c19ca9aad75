#pragma once

// The init-data name of one anchor of a multi-model tracker, so that every
// anchor reads and writes a file of its own beside the others.

#include <string>

#include "Base/KRVExport.h"

namespace KRV {

/// stem + "_" + anchor name + extension, with stem and extension split as
/// VFS::splitExtension does (the extension from the last '.', the stem up to
/// its first occurrence): "local-storage-dir:/init.binz" with "engine" gives
/// "local-storage-dir:/init_engine.binz"; a uri without '.' gets the suffix
/// at its end.
KW_EXPORT std::string anchorSpecificURI(const std::string& uri, const std::string& anchorName);

}  // namespace KRV
