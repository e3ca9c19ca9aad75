#pragma once

#include <gp_Lin2d.hxx>
#include <gp_Pnt2d.hxx>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// Intersections of straight lines of the plane.
class FERROX_EXPORT AlgoGeom_LineIntersector {
public:
  // The crossing point of two lines (Geom2dAPI_InterCurveCurve); false when
  // they are parallel within the angular tolerance (the sine of the angle
  // between them) or meet nowhere.
  static bool SimplifiedIntersect2d(const gp_Lin2d& first, const gp_Lin2d& second, double tolerance,
                                    gp_Pnt2d& point);
};

}  // namespace ferrox
