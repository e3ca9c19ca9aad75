#pragma once
// Checks and measures of a remesher result given as triangles with one
// polygon id each: the output invariants, the polygons (a quad is two
// triangles (a, b, c), (c, d, a) with one id), their edges and valences.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace remesher_test {

struct RemeshResult {
  std::vector<double> positions;
  std::vector<uint32_t> indices, polygonIds;
};

// Empty when the invariants hold: indices below the vertex count, no
// triangle repeating a corner, ids 0 .. P - 1 in triangle order, each on one
// or two consecutive triangles. Otherwise the first fault.
std::string checkRemeshInvariants(const RemeshResult& r);

struct PolygonStats {
  uint32_t polygons = 0, quads = 0, triangles = 0;
  uint32_t edges = 0, boundaryEdges = 0, overSharedEdges = 0;
  uint32_t vertices = 0; // vertices some polygon uses
  uint32_t interior = 0, interiorRegular = 0; // regular: valence 4 (quads) or 6 (triangles)
  double edgeLengthMean = 0, edgeLengthCv = 0;
  int64_t euler() const { return int64_t(vertices) - int64_t(edges) + int64_t(polygons); }
};
PolygonStats polygonStats(const RemeshResult& r, uint32_t regularValence);

// Boundary loops of the result's polygon mesh: connected sets of the polygon
// edges that only one polygon uses (quad diagonals are not edges).
uint32_t boundaryLoops(const RemeshResult& r);

// Boundary loops and V - E + F (used vertices) of a triangle mesh given as
// index triples.
struct TriangleTopology {
  uint32_t boundaryLoops = 0;
  int64_t euler = 0;
};
TriangleTopology triangleTopology(const uint32_t* indices, size_t triangles);

} // namespace remesher_test
