#pragma once

#include <gp_Trsf.hxx>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Model.h"

namespace ferrox {

// The check every mesh writer makes before it writes: each point of the
// triangle sets a writer takes (the finest polygonal representation the
// level mask selects, else the part's finest), placed by the instances above
// its part and then by outer (the unit scale, and the writer's change of
// axes), must have finite coordinates within float range, since the written
// formats hold floats or decimal text that readers parse as floats; NaN,
// an infinity or 1e39 would give a file that holds invalid JSON, NaN
// accessors or points no reader can take. Parts with only a B-rep are meshed
// by the writers from OpenCASCADE's geometry and are not looked at here.
// Each element's reach (how far from its origin its placed points may lie)
// is taken once, so a structure shared along many paths costs once; only
// paths whose reach comes near the end of float range are walked point by
// point.
class FERROX_EXPORT Exchange_WrittenCoordinates {
public:
  // Throws Base_Exception naming the first part whose point breaks the rule
  // and the coordinate it would be written with.
  static void Check(const ModelData_Model& model, unsigned levelMask, const gp_Trsf& outer);
};

}  // namespace ferrox
