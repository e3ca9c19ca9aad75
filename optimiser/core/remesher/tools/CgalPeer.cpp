/*
 * Runs CGAL's distance measurement and isotropic remeshing on meshes given as flat index and
 * coordinate arrays. Each public function first converts its input into its own CGAL mesh, so
 * calls share no state and leave the input arrays alone unless one is also passed as output. The
 * distances are sampled estimates; remeshing writes its result back as flat arrays.
 */
#include "CgalPeer.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/distance.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>

namespace remesher_test {
namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using SurfaceMesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

// Triangles whose corners CGAL refuses (repeated or non-manifold) are skipped.
SurfaceMesh toSurfaceMesh(const std::vector<uint32_t>& indices, const std::vector<double>& positions) {
  // Every position becomes a vertex, used or not, so that vertices[k] stays the handle of input
  // vertex k.
  SurfaceMesh mesh;
  std::vector<SurfaceMesh::Vertex_index> vertices;
  vertices.reserve(positions.size() / 3);
  for (size_t v = 0; v + 2 < positions.size(); v += 3)
    vertices.push_back(mesh.add_vertex(Point(positions[v], positions[v + 1], positions[v + 2])));
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
    // A refused triangle adds nothing, so the mesh can have fewer faces than the input. Input
    // order matters: after 0, 1, 2 the triangle 0, 1, 3 is dropped, because the directed edge 0 to
    // 1 is taken.
    mesh.add_face(vertices[a], vertices[b], vertices[c]);
  }
  return mesh;
}

double oneWay(const SurfaceMesh& from, const SurfaceMesh& to, double samples) {
  const double area = PMP::area(from);
  // Turns a total into a density, so the sample count does not depend on the mesh's size: 1000
  // samples on area 2 give 500 per unit. Zero area falls back to 1 instead of dividing by zero.
  const double density = area > 0 ? samples / area : 1.0;
  return PMP::approximate_Hausdorff_distance<CGAL::Sequential_tag>(
      from, to, CGAL::parameters::number_of_points_per_area_unit(density));
}

} // namespace

double cgalOneSidedDistance(const std::vector<uint32_t>& indicesA, const std::vector<double>& positionsA,
                            const std::vector<uint32_t>& indicesB, const std::vector<double>& positionsB,
                            double samples) {
  const SurfaceMesh a = toSurfaceMesh(indicesA, positionsA);
  const SurfaceMesh b = toSurfaceMesh(indicesB, positionsB);
  // Tested after conversion, since skipped triangles can leave a mesh empty; -1 cannot be mistaken
  // for a distance.
  if (a.number_of_faces() == 0 || b.number_of_faces() == 0) return -1.0;
  return oneWay(a, b, samples);
}

double cgalHausdorff(const std::vector<uint32_t>& indicesA, const std::vector<double>& positionsA,
                     const std::vector<uint32_t>& indicesB, const std::vector<double>& positionsB,
                     double samplesPerDirection) {
  const SurfaceMesh a = toSurfaceMesh(indicesA, positionsA);
  const SurfaceMesh b = toSurfaceMesh(indicesB, positionsB);
  if (a.number_of_faces() == 0 || b.number_of_faces() == 0) return -1.0;
  // One direction alone misses parts that only the other mesh has: a patch lying on a larger
  // surface is near 0 one way but far off the other way.
  return std::max(oneWay(a, b, samplesPerDirection), oneWay(b, a, samplesPerDirection));
}

size_t cgalIsotropicRemesh(const std::vector<uint32_t>& indices, const std::vector<double>& positions,
                           double targetEdgeLength, unsigned iterations, std::vector<uint32_t>& outIndices,
                           std::vector<double>& outPositions) {
  SurfaceMesh mesh = toSurfaceMesh(indices, positions);
  PMP::isotropic_remeshing(faces(mesh), targetEdgeLength, mesh, CGAL::parameters::number_of_iterations(iterations));
  // Remeshing leaves removed elements in place, only marked. Compacting makes idx() match the
  // order of outPositions; with vertex 2 of 5 removed, indices would otherwise reach 4 with only
  // four positions written.
  mesh.collect_garbage();
  outPositions.clear();
  outIndices.clear();
  for (auto v : mesh.vertices()) {
    const Point& p = mesh.point(v);
    outPositions.insert(outPositions.end(), {p.x(), p.y(), p.z()});
  }
  for (auto f : mesh.faces())
    for (auto v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) outIndices.push_back(uint32_t(v.idx()));
  return mesh.number_of_faces();
}

} // namespace remesher_test
