#pragma once

#include <boost/intrusive_ptr.hpp>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/X3D/X3DGeometry3D_IndexedFaceSet.h"

namespace ferrox {

// Makes the model's poly shapes (triangle sets, which a polygonal
// representation takes with Add) of the readers' face sets.
class FERROX_EXPORT ModelData_PolyShapeFactory {
public:
  // A triangle set with the face set's points (in single precision) and its
  // triangles wound counter-clockwise, named after the face set, without
  // appearance or normals. A triangle naming no point is dropped with a
  // warning. A null face set, or one without triangles, gives an empty set.
  static ModelData_IndexedTriangleSet Create(const boost::intrusive_ptr<X3DGeometry3D_IndexedFaceSet>& faceSet);
};

}  // namespace ferrox
