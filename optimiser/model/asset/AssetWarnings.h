#pragma once
// Warnings of exporters about properties of the asset they cannot honour.
#include "asset/Asset.h"

namespace tsnx {

// Warns when the asset was compacted to a size target in megabytes: formats
// that cannot honour it may end up with another file size.
void warnIfMegabyteCompacted(const Asset& asset);

} // namespace tsnx
