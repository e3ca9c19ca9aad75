#pragma once

#include <TopoDS_Shell.hxx>
#include <gp_Trsf.hxx>

#include "kit/ModelData/ModelData_IndexedTriangleSet.h"

namespace ferrox {

// A triangle set as B-rep: one planar face per triangle, bounded by straight
// edges that the triangles sharing two vertices share, in one shell. This is
// how a part that has only triangles reaches writers of B-rep formats
// (OpenCASCADE 7.6 writes no tessellated STEP geometry). The positions are
// moved by the transformation (a mirror turns the windings back, so faces
// keep facing out). Triangles whose corners are not finite or span no
// plane make no face. A null shell when no triangle makes a face.
class Exchange_FacetedShell {
public:
  static TopoDS_Shell Make(const ModelData_IndexedTriangleSet& set, const gp_Trsf& transformation);
};

}  // namespace ferrox
