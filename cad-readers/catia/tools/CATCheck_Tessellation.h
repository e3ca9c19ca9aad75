#pragma once

#include <TopoDS_Shape.hxx>

#include <string>

#include "cgr/CATCGRSchema_Entities.h"

namespace ferrox::internal {

// The line that compares a part's own tessellation with OpenCASCADE's mesh
// of the rebuilt bodies: "tessellation: representations <n>, skipped <n>,
// triangles <n>, Hausdorff/diagonal <h>", h the larger of the two one-sided
// Hausdorff distances over the tessellation's bounding-box diagonal ("none"
// when either side has no triangles).
std::string CATCheck_TessellationLine(const CATCGRSchema_Entity& root, const TopoDS_Shape& rebuilt);

} // namespace ferrox::internal
