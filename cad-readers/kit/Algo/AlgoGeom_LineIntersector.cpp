/*
 * Sorts out parallel lines before Open CASCADE looks for the crossing; the point is written only
 * on success.
 */
#include "kit/Algo/AlgoGeom_LineIntersector.h"

#include <Geom2dAPI_InterCurveCurve.hxx>
#include <Geom2d_Line.hxx>
#include <Standard_Failure.hxx>

#include <cmath>

namespace ferrox {

bool AlgoGeom_LineIntersector::SimplifiedIntersect2d(const gp_Lin2d& first, const gp_Lin2d& second, double tolerance,
                                                     gp_Pnt2d& point) {
  // Both directions have length one, so this is the sine's size; opposite directions give 0 and
  // count as parallel.
  if (std::abs(first.Direction().Crossed(second.Direction())) <= tolerance) {
    return false;
  }
  try {
    Geom2dAPI_InterCurveCurve intersection(new Geom2d_Line(first), new Geom2d_Line(second), 1e-9);
    if (intersection.NbPoints() < 1) return false;
    point = intersection.Point(1);
    return true;
  } catch (const Standard_Failure&) {
    return false;
  }
}

}  // namespace ferrox
