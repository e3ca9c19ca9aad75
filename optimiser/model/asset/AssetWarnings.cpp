/*
 * Logs a single warning if the asset carries a megabyte target and otherwise does nothing; the
 * asset itself is only read.
 */
#include "asset/AssetWarnings.h"
#include "settings/Logging.h"

namespace tsnx {

void warnIfMegabyteCompacted(const Asset& asset) {
    if (!asset.megabyteTarget) return;
    logWarning(2) << "The asset you are exporting has been compacted with a megabyte target. The file format you are "
                     "exporting to does not support that feature and the file size may differ."
                  << std::endl;
}

} // namespace tsnx
