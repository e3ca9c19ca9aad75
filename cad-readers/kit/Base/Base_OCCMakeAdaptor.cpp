/*
 * Wraps a geometry in a new adaptor that the returned handle owns, testing for null first because
 * the adaptors' constructors raise an exception when given a null geometry.
 */
#include "kit/Base/Base_OCCMakeAdaptor.h"

namespace ferrox {

Handle(GeomAdaptor_Surface) Base_OCCMakeAdaptor::MakeGeomAdaptorSurfaceHandle(const Handle(Geom_Surface)& surface) {
  return surface.IsNull() ? Handle(GeomAdaptor_Surface)() : new GeomAdaptor_Surface(surface);
}

Handle(Geom2dAdaptor_Curve) Base_OCCMakeAdaptor::MakeGeom2dAdaptorCurveHandle(const Handle(Geom2d_Curve)& curve,
                                                                              double first, double last) {
  return curve.IsNull() ? Handle(Geom2dAdaptor_Curve)() : new Geom2dAdaptor_Curve(curve, first, last);
}

}  // namespace ferrox
