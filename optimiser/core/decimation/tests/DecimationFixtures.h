#pragma once
// Small meshes for the decimation tests: a UV sphere whose texture seam (and
// optionally a material border) splits its vertices, and helpers that check
// the result for cracks and range errors.
#include "base/ArrayHandles.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace decimationtest {

struct SeamSphere {
    tsn::DoubleVector positions, uvs, normals;
    tsn::UIntVector indices, labels;
};

// rings x segments grid; the meridian s = segments is a copy of s = 0 with
// u = 1; the poles have one copy per segment (as an exporter writes them).
// Label 0 for faces on the x >= 0 side, 1 for the others: a material border
// along the plane x = 0. With polesOnAxis false the poles are computed as
// the other rows are, so that the south copies lie about 1e-16 off the axis
// (the sine of pi) and no two of them coincide.
SeamSphere makeSeamSphere(int rings, int segments, double noise = 0.0, bool polesOnAxis = true);

// A closed, textured cylinder of radius about 1 around the z axis from
// z = -1 to z = 1, as an exporter writes a UV-mapped model: the wall is one
// chart (u around, v along the axis) whose meridian at u = 0 and u = 1 is a
// seam of split copies; each cap is a chart of its own (a planar projection,
// rings around a centre vertex) whose rim vertices are copies of the wall's
// rim. The wall carries gentle bumps (zero at the rims), so that the surface
// is curved as scanned and modelled objects are.
SeamSphere makeTexturedCylinder(int segments, int rows, int capRings);

// A lumpy UV sphere (single poles, welded) cut into `charts` texture charts
// as an automatic unwrap leaves them: each triangle belongs to the chart of
// the nearest of `charts` points spread evenly over the sphere, so the
// chart borders run in steps along the triangles' edges; every chart is a
// planar projection into its own cell of the texture square, and its
// vertices are copies of their own. Triangles whose centre lies above
// z = openAbove are left out (none for a value of 1 or more), which opens a
// border across the charts there.
SeamSphere makeChartedSphere(int rings, int segments, int charts, double openAbove);

struct PlainMesh {
    tsn::DoubleVector positions;
    tsn::UIntVector indices;
};

// A lumpy closed sphere of rings x segments quads, each split into two
// triangles, as a scan exporter writes it: every pole is one vertex per
// segment. The north copies lie exactly on the axis, so the exact weld joins
// them; the south copies lie about 1e-16 off it (the sine of pi), so the weld
// keeps them apart and the last ring's quads leave sliver triangles around a
// tiny hole.
PlainMesh makeNearlyWeldedPoleSphere(int rings, int segments);

// The undirected edges by position (vertices at equal positions count as
// one): each appears exactly twice on a closed surface without cracks.
std::size_t countOpenPositionEdges(const tsn::DoubleVector& positions, const tsn::UIntVector& indices);

bool indicesInRange(const tsn::DoubleVector& positions, const tsn::UIntVector& indices);

// The summed area of the triangles.
double surfaceArea(const tsn::DoubleVector& positions, const tsn::UIntVector& indices);

} // namespace decimationtest
