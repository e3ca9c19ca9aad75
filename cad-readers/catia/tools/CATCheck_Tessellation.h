#pragma once

#include <TopoDS_Shape.hxx>

#include <array>
#include <cstddef>
#include <string>

#include "cgr/CATCGRSchema_Entities.h"

namespace ferrox::internal {

// A part's own tessellation against OpenCASCADE's mesh of the rebuilt
// bodies: the representations walked and skipped, the tessellation's
// triangles, both bounding boxes (low x, y, z, high x, y, z; empty when that
// side has no triangles) and the larger of the two one-sided Hausdorff
// distances over the tessellation's bounding-box diagonal (negative when
// either side has no triangles).
struct CATCheck_TessellationComparison
{
    std::size_t representations = 0;
    std::size_t skipped = 0;
    std::size_t triangles = 0;
    std::array<double, 6> ownBox{};
    std::array<double, 6> rebuiltBox{};
    bool boxes = false;
    double hausdorff = -1.0;
};

CATCheck_TessellationComparison CATCheck_CompareTessellation(const CATCGRSchema_Entity& root,
                                                             const TopoDS_Shape& rebuilt);

// The line that compares a part's own tessellation with OpenCASCADE's mesh
// of the rebuilt bodies: "tessellation: representations <n>, skipped <n>,
// triangles <n>, Hausdorff/diagonal <h>", h the larger of the two one-sided
// Hausdorff distances over the tessellation's bounding-box diagonal ("none"
// when either side has no triangles).
std::string CATCheck_TessellationLine(const CATCGRSchema_Entity& root, const TopoDS_Shape& rebuilt);

} // namespace ferrox::internal
