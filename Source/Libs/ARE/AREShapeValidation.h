#pragma once

// Geometry from outside (model files, injected models) is checked before use
// for what would make a reader run beyond a buffer: every triangle and line
// index below the vertex count, and per-vertex arrays either empty or holding
// at least one entry per vertex. Surplus entries and a trailing incomplete
// triangle or line are allowed: nothing reads them.

#include <optional>
#include <string>

#include "ARE/AREModel.h"
#include "ARE/AREShape.h"
#include "Base/KRVExport.h"

namespace ARE {

/// The first problem of the shape ("index 17 out of range for 12 vertices"),
/// or nothing when it is safe to draw.
KW_EXPORT std::optional<std::string> findShapeProblem(const Shape& shape);

/// The first problem of any of the model's shapes.
KW_EXPORT std::optional<std::string> findModelProblem(const Model& model);

}  // namespace ARE
