#pragma once

#include <TopoDS_Shell.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>

#include <array>
#include <cstdint>
#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"

namespace ferrox {

// A triangle set as B-rep: one planar face per triangle, bounded by straight
// edges that the triangles sharing two vertices share, in one shell. This is
// how a part that has only triangles reaches writers of B-rep formats
// (OpenCASCADE 7.6 writes no tessellated STEP geometry). The positions are
// moved by the transformation (a mirror turns the windings back, so faces
// keep facing out). Triangles whose corners are not finite or span no
// plane make no face. A null shell when no triangle makes a face.
class FERROX_EXPORT Exchange_FacetedShell {
public:
  // OpenCASCADE's default tolerance of vertices, edges and faces.
  static constexpr double kTolerance = 1e-7;

  // The set's moved positions and the triangles that make faces, their
  // corners in the faces' winding.
  struct Facets {
    std::vector<gp_Pnt> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
  };

  static Facets Collect(const ModelData_IndexedTriangleSet& set, const gp_Trsf& transformation);
  static TopoDS_Shell Make(const Facets& facets);
  static TopoDS_Shell Make(const ModelData_IndexedTriangleSet& set, const gp_Trsf& transformation) {
    return Make(Collect(set, transformation));
  }
};

}  // namespace ferrox
