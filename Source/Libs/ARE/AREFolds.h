#pragma once

// A mesh's real folds: the edges between two triangles whose face normals are
// turned apart by more than a dihedral angle. Vertices are joined by
// position first, so a mesh whose faces were split apart (flat normals
// generated per face) has the same folds as its welded form. An edge of one
// triangle (an open border) is no fold; an edge of more than two is one.
//
// The fold-shaded copy of a shape carries, at each triangle corner, the mean
// normal of the triangles around that vertex that meet it across no fold: a
// renderer that finds creases from jumps of the normal then sees the folds
// only, not the facets of a finely tessellated smooth surface.

#include <array>
#include <memory>
#include <vector>

#include <Eigen/Core>

#include "ARE/AREModel.h"
#include "ARE/AREShape.h"
#include "Base/KRVExport.h"

namespace ARE {

using FoldEdge = std::array<Eigen::Vector3f, 2>;

/// The shape's folds at more than `degrees` between the face normals, each
/// edge once, its ends in the shape's coordinates. Degenerate triangles
/// (no area) neither make nor break a fold; a shape without triangle
/// indices has none.
KW_EXPORT std::vector<FoldEdge> findFolds(const Shape& shape, float degrees);

/// A copy of the shape whose triangles each own their three corners, with
/// the fold-shaded normals (see above); texture coordinates and colours
/// follow their corners, and lines keep their ends (the original vertices
/// follow the corners). A shape without triangle indices is copied as it is.
KW_EXPORT std::shared_ptr<Shape> makeFoldShadedShape(const Shape& shape, float degrees);

}  // namespace ARE
