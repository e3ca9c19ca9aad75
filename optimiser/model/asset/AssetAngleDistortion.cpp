// UV corner-angle error of a whole asset.
#include "asset/Asset.h"

#include <algorithm>

namespace tsnx {

// Both outputs stay untouched unless a mesh succeeds. Then mean is overwritten, while largest only
// rises from the value passed in.
tsn::Status Asset::angleDistortion(double& mean, double& largest) const {
    if (meshes.empty()) return tsn::Status("Missing mesh data.");
    double sum = 0.0;
    std::size_t successes = 0;
    // Returned as it is when the list holds only empty pointers.
    tsn::Status last("Failed to compute angle distortion, no valid geometry.");
    for (const MeshPtr& mesh : meshes) {
        if (!mesh) continue;
        double m = 0.0, l = 0.0;
        const tsn::Status status = mesh->angleDistortion(m, l);
        if (!status.ok()) {
            last = status;
            continue;
        }
        ++successes;
        sum += m;
        largest = std::max(largest, l);
    }
    if (successes == 0) return last;
    // Unweighted by mesh size: means of 0.1 and 0.3 give 0.2.
    mean = sum / double(successes);
    return tsn::Status();
}

} // namespace tsnx
