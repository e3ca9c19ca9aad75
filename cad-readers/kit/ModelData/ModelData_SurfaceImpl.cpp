/*
 * Evaluates the held surface at a parameter pair, testing for null first because the guarded call
 * dereferences the handle.
 */
#include "kit/ModelData/ModelData_SurfaceImpl.h"

#include "kit/ModelData/ModelData_GeometryCheck.h"

namespace ferrox {

ModelData_Point ModelData_SurfaceImpl::Value(double u, double v) const {
  if (mySurface.IsNull()) ModelData_GeometryCheck::Fail("empty surface");
  return ModelData_Point(ModelData_GeometryCheck::Guard("surface value", [&] { return mySurface->Value(u, v); }));
}

}  // namespace ferrox
