#pragma once
// The scanned bunny of the npm package "bunny" as an OBJ text for tsnx runs.
#include "../../../core/atlas/tests/BunnyCharts.h"
#include "../FormatFixtures.h"

#include <sstream>
#include <string>

namespace tsnx::testing {

// An OBJ text of a triangle mesh (positions and one-based faces only).
inline std::string triangleObj(const tsn::DoubleVector& positions, const tsn::UIntVector& indices) {
    std::ostringstream obj;
    obj.precision(9);
    for (std::size_t i = 0; i + 2 < positions.size(); i += 3)
        obj << "v " << positions[i] << " " << positions[i + 1] << " " << positions[i + 2] << "\n";
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3)
        obj << "f " << indices[t] + 1 << " " << indices[t + 1] + 1 << " " << indices[t + 2] + 1 << "\n";
    return obj.str();
}

// The bunny's OBJ text, or empty when the package is not installed; the
// positions and triangles are returned too.
inline std::string bunnyObj(tsn::DoubleVector& positions, tsn::UIntVector& indices) {
    if (!tsn::test::loadBunny(kModules + "/bunny/index.js", positions, indices)) return "";
    return triangleObj(positions, indices);
}

} // namespace tsnx::testing
