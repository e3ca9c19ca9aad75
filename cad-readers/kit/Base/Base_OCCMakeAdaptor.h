#pragma once

#include <Geom2dAdaptor_Curve.hxx>
#include <GeomAdaptor_Surface.hxx>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// Counted OpenCASCADE adaptors, which its algorithms take by handle
// (OpenCASCADE 7.6 made the adaptors themselves counted and dropped the "H"
// adaptor classes). An empty geometry gives an empty handle.
class FERROX_EXPORT Base_OCCMakeAdaptor {
public:
  static Handle(GeomAdaptor_Surface) MakeGeomAdaptorSurfaceHandle(const Handle(Geom_Surface)& surface);
  // The curve restricted to [first, last].
  static Handle(Geom2dAdaptor_Curve) MakeGeom2dAdaptorCurveHandle(const Handle(Geom2d_Curve)& curve, double first,
                                                                  double last);
};

}  // namespace ferrox
