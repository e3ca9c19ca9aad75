#pragma once

// ViSP's ".cao" model text of a polyhedral model loaded by the SDK's model
// IO: its corner points and its planar faces as polygons. Coplanar
// triangles of the meshes are joined into one face, whose corners are listed
// counter-clockwise seen from outside (the side the triangles' winding
// points to), as ViSP's model-based tracker expects.

#include <array>
#include <string>
#include <vector>

namespace ARE {
struct Model;
}

namespace KRV::Bench {

struct PolyhedronFaces {
  /// Corner points in the model's frame, metres.
  std::vector<std::array<double, 3>> points;
  /// Indices into `points`, counter-clockwise seen from outside.
  std::vector<std::vector<size_t>> faces;
};

/// The faces of the model's meshes under their transforms. Points closer
/// than 1 µm are one point; triangles of zero area are left out; a face's
/// corners are those of the convex hull of its plane's points, and only
/// corners stay in `points`.
PolyhedronFaces polyhedronFaces(const ARE::Model& model);

/// True when every face's corners turn counter-clockwise seen from outside,
/// judged for a convex polyhedron: each face's normal points away from the
/// centre of the points.
bool facesPointOutwards(const PolyhedronFaces& polyhedron);

/// The ".cao" text (version 1: points, faces from points, no lines,
/// cylinders or circles).
std::string caoText(const PolyhedronFaces& polyhedron);

/// Loads the model file through the model IO and writes its ".cao" file.
/// Throws std::runtime_error when the model cannot be loaded, has no face,
/// or the file cannot be written.
PolyhedronFaces writeCaoFile(const std::string& modelUri, const std::string& caoFile);

}  // namespace KRV::Bench
