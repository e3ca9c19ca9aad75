// The value checks of a mesh's attributes that exporters run before writing.
#include "asset/Asset.h"
#include "mesh/MeshValidation.h"
#include "settings/Logging.h"

#include <sstream>

namespace tsnx {

// Runs every selected check even after a failure, so one call logs all the problems found.
// Attributes with an empty normal or tangent index list are passed over.
bool Mesh::checkConsistency(std::size_t meshNumber, bool positionsAndNormals, bool uvs, bool tangentFrame) const {
    bool passed = true;
    // Code 0 means success. Any other code clears the shared result and logs the message with the
    // mesh number, plus the name if there is one.
    auto check = [&](const tsn::Status& status) {
        if (status.code() == 0) return;
        passed = false;
        std::ostringstream line;
        line << "Mesh #" << meshNumber;
        if (!name.empty()) line << " ('" << name << "')";
        line << ": " << status.message() << "\n";
        logError(1) << line.str() << std::flush;
    };
    if (positionsAndNormals) {
        if (positions) check(checkAttribute(indices, *positions, "positions", 3, false, false));
        if (!normalIndices.empty()) check(checkAttribute(normalIndices, normals, "normals", 3, false, true));
    }
    if (uvs) {
        // Stops at the shorter list, so a UV set without an index list is never looked up.
        for (std::size_t i = 0; i < uvSets.size() && i < uvIndexSets.size(); ++i) {
            check(checkAttribute(uvIndexSets[i], uvSets[i], "texcoords" + std::to_string(i), 2, false, false));
        }
    }
    if (tangentFrame && !tangentIndices.empty()) {
        check(checkAttribute(tangentIndices, tangents, "tangents", 3, false, true));
        // Bitangents have no index list of their own and are checked through the tangent indices.
        check(checkAttribute(tangentIndices, bitangents, "bitangents", 3, false, true));
    }
    return passed;
}

} // namespace tsnx
