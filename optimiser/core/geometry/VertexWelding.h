#pragma once
// Welding of coincident vertices that agree in texture coordinates, normals
// and material, with optional seam cycles linking the coincident copies
// that must stay apart. Positions coincide when their squared distance is
// below 2^-1022.
#include "base/ArrayHandles.h"
#include "geometry/Halfedges.h"

#include <cstdint>
#include <vector>

namespace tsn {

// Texture coordinates (two per vertex), normals (three per vertex), triangle
// materials and the seam output are optional. With a seam output, each
// remaining vertex gets the new number of the next vertex of its seam cycle,
// or kNoIndex. A positive coincidentDistance widens coincidence to points
// closer than it: a welded vertex keeps the position of its lowest-numbered
// point, and the copies on a seam cycle keep their own.
void weldVertices(std::vector<double>& positions, std::vector<double>* texCoords, std::vector<double>* normals,
                  std::vector<std::uint32_t>& indices, const std::vector<std::int32_t>* triangleMaterials,
                  std::vector<std::uint32_t>* seams, double coincidentDistance = 0.0);
void weldVertices(DoubleVector& positions, UIntVector& indices);

// Pairs of distinct points closer than radius, as edges (0, low, high,
// kNoIndex) appended under their lower point in order of distance.
void findCloseVertexPairs(const std::vector<double>& points, std::vector<MeshEdge>& edges, double radius);
void findCloseVertexPairs(const DoubleVector& points, std::vector<MeshEdge>& edges, double radius);

// Corners whose texture coordinates lie within tolerance times the diagonal
// of the UV extent of each other, in the same groups, share one value.
void weldTextureCoordinates(std::vector<double>& values, std::vector<std::uint32_t>& indices,
                            const std::vector<std::uint32_t>& cornerGroups,
                            const std::vector<std::uint32_t>* triangleGroups, double tolerance);

} // namespace tsn
