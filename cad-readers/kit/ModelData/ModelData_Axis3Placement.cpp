/*
 * Builds placements that may be left-handed, passing the input through ModelData_Axis2Placement
 * first so that its checks apply here as well.
 */
#include "kit/ModelData/ModelData_Axis3Placement.h"

namespace ferrox {

ModelData_Axis3Placement::ModelData_Axis3Placement(const ModelData_Point& location,
                                                   const ModelData_Direction& mainDirection,
                                                   const ModelData_Direction& xDirection)
    : myAxis(ModelData_Axis2Placement(location, mainDirection, xDirection).Ax2()) {}

ModelData_Axis3Placement::ModelData_Axis3Placement(const ModelData_Point& location,
                                                   const ModelData_Direction& mainDirection,
                                                   const ModelData_Direction& xDirection,
                                                   const ModelData_Direction& yDirection)
    : ModelData_Axis3Placement(location, mainDirection, xDirection) {
  // The given Y contributes its side alone, not its exact direction. With main (0,0,1) and X
  // (1,0,0), Y starts as (0,1,0): a given (0,-1,0) has dot product -1 and flips it, while (1,1,0)
  // leaves it as it is. A dot product of zero stays right-handed.
  if (myAxis.YDirection().XYZ().Dot(yDirection.XYZ()) < 0.0) {
    myAxis.YReverse();
  }
}

}  // namespace ferrox
