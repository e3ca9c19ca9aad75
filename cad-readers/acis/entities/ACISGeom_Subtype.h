#pragma once

#include <memory>
#include <string>

#include "ACISGeom_BSpline.h"

namespace ferrox::internal {

// What a spline surface's or an intcurve's subtype block gives: its subtype
// name and the stored B-spline of its geometry, or, when there is none
// ("nullbs" only, a subtype without B-spline data), the reason. A block
// written as "ref <n>" shares block n's B-spline.
struct ACISGeom_Subtype {
  std::string Name;
  std::shared_ptr<const ACISGeom_BSplineCurve> Curve;
  std::shared_ptr<const ACISGeom_BSplineSurface> Surface;
};

}  // namespace ferrox::internal
