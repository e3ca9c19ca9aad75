#pragma once
// Small meshes and helpers shared by the mesh tests.
#include "base/CoreServices.h"
#include "testsupport/CapturedLog.h"
#include "mesh/Mesh.h"

#include <sstream>
#include <string>

namespace tsnx::test {

// A unit cube: 8 positions, 12 triangles, outward winding.
inline Mesh cube() {
    Mesh m;
    *m.positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    m.indices = tsn::UIntVector{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    return m;
}


} // namespace tsnx::test
