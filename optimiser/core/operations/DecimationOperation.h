#pragma once
// The optimiser's decimation operation: every mesh of an asset reduced
// together, in one run of the geometry core's decimator, to a vertex or face
// target (a count or a percentage), as the decimation settings ask.
#include "base/Metrics.h"
#include "base/Status.h"
#include "decimation/DecimationContext.h"

#include <cstdint>

namespace tsn {
class DecimationSession;
}

namespace tsnx {

class Asset;
class ProgressListener;

struct DecimationTarget {
    std::int32_t kind = 0; // 0 vertices, 1 faces, 2 percent of vertices, 3 percent of faces
    double value = 0.0;
    bool allowMaterialReset = false;
    double tolerance = 1.0;
    // Stop short of the target where a further collapse would break the
    // surface (the decimation command's runs).
    bool keepSurface = false;
};

struct DecimationResult {
    bool reached = true;
    double ratio = 1.0;
    double count = 0.0;
    bool normalsPreserved = false;
    bool materialsLost = false;
};

// With a session, the decimator's run is kept in it: a later call whose
// meshes and settings give the decimator the same input and a target that
// is not higher goes on from where this one stopped, with the same result
// as a run from the start.
tsn::Status decimateAsset(Asset& asset, const DecimationTarget& target, DecimationResult& result,
                          tsn::Metrics* metrics, ProgressListener* listener, tsn::DecimationSession* session = nullptr);
tsn::Status decimateAssetMeshes(Asset& asset, const DecimationTarget& target, DecimationResult& result,
                                tsn::Metrics* metrics, ProgressListener* listener, tsn::DecimationParams params,
                                tsn::DecimationSession* session = nullptr);
// The target count for the kind and value (clamped into the range of a
// count before truncation), whether it counts faces, and the count before.
std::uint64_t resolveDecimationTarget(const Asset& asset, std::int32_t kind, double value, bool& targetIsFaces,
                                      std::uint64_t& countBefore);

} // namespace tsnx
