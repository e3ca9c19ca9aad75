#pragma once
// Compaction to a vertex or face target: the input is split, flattened and
// cleaned, copied into the output, the copy decimated (re-run when the
// target is missed, as compact:decimationRerunIncrement asks), hidden
// geometry removed, meshes grouped into atlases, unwrapped, textures shrunk
// to a texel density, the input's appearance baked onto the copy and normal
// maps re-baked. The input is changed too (split, flattening, flat textures,
// material model).
#include "base/Metrics.h"
#include "base/Status.h"
#include "operations/DecimationOperation.h"

#include <cstdint>

namespace tsnx {

class Asset;
class ProgressListener;

// kind: 0 vertices, 1 faces, 2 percent of vertices, 3 percent of faces.
tsn::Status compactToFixedTarget(Asset& input, Asset& output, std::int32_t kind, double value,
                                 tsn::Metrics* metrics, ProgressListener* listener);

// Writes the warning a finished decimation calls for: the missed target with
// the ratio reached, else lost materials. Returns whether the decimation is
// to run once more without the preservation settings, which only a negative
// re-run increment asks for; with 0 or above the result stands as it is.
bool warnAboutDecimationResult(const DecimationResult& result, double increment);

} // namespace tsnx
