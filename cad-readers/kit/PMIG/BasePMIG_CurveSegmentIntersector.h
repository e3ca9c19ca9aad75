#pragma once

#include <vector>

#include "kit/Base/Base_Export.h"
#include "kit/ModelData/ModelData_Box2d.h"
#include "kit/ModelData/ModelData_Curve2d.h"

namespace ferrox {

// Pieces of 2D curves and where they cross boxes. A segment runs along its
// curve from its first to its last parameter; its barycentric parameter runs
// from 0 at the first to 1 at the last.
class FERROX_EXPORT BasePMIG_CurveSegmentIntersector {
public:
  struct CurveSegment {
    ModelData_Curve2d curve;
    double first = 0.0;
    double last = 0.0;
  };

  // A line segment from the one point to the other (a point when they are
  // the same).
  static CurveSegment MakeLineSegment(const ModelData_Point2d& from, const ModelData_Point2d& to);
  // The arc about the centre from the start point, counter-clockwise, to the
  // point at the end point's angle (a point for a zero radius, nothing of a
  // turn when the angles are equal).
  static CurveSegment MakeArcSegment(const ModelData_Point2d& start, const ModelData_Point2d& end,
                                     const ModelData_Point2d& centre);

  // The barycentric parameters in [0, 1] at which a line or arc segment
  // meets the box's outline, sorted, each once (a segment touching a corner
  // gives that one). A segment inside the box, or outside it, gives none.
  // Other curves are refused with a Base_Exception.
  static std::vector<double> IntersectCurveAndBox(const CurveSegment& segment, const ModelData_Box2d& box);

  static double MakeBariParam(const CurveSegment& segment, double parameter) noexcept;
  static ModelData_Point2d BariValue(const CurveSegment& segment, double bari);
  // The piece of the segment between two barycentric parameters.
  static CurveSegment Retrimmed(const CurveSegment& segment, double fromBari, double toBari) noexcept;
};

}  // namespace ferrox
