#pragma once

#include <memory>

#include "kit/ModelData/ModelData_Direction2d.h"
#include "kit/PMIG/BasePMIG_CurveSegmentIntersector.h"
#include "schema/CATPMISchema_Entities.h"

namespace ferrox::internal {

class CATPMIG_DimensionConverterHelper
{
public:
    // A dimension line: straight, or an arc about an angular dimension's
    // vertex.
    class DimensionCurve
    {
    public:
        virtual BasePMIG_CurveSegmentIntersector::CurveSegment
        GenerateCurveSegment(const ModelData_Point2d& start, const ModelData_Direction2d& direction,
                             double length) const = 0;
        // The position moved along the curve by the offset's first coordinate.
        virtual ModelData_Point2d ComputeNewPosition(const ModelData_Direction2d& direction,
                                                     const ModelData_Point2d& offset) const = 0;
        virtual ~DimensionCurve() = default;

        ModelData_Point2d position;
        BasePMIG_CurveSegmentIntersector::CurveSegment segment;
    };

    class DimensionLine : public DimensionCurve
    {
    public:
        BasePMIG_CurveSegmentIntersector::CurveSegment GenerateCurveSegment(const ModelData_Point2d& start,
                                                                            const ModelData_Direction2d& direction,
                                                                            double length) const override;
        ModelData_Point2d ComputeNewPosition(const ModelData_Direction2d& direction,
                                             const ModelData_Point2d& offset) const override;
    };

    class DimensionCircle : public DimensionCurve
    {
    public:
        // Counter-clockwise from the start for a positive length, whatever
        // the direction.
        BasePMIG_CurveSegmentIntersector::CurveSegment GenerateCurveSegment(const ModelData_Point2d& start,
                                                                            const ModelData_Direction2d& direction,
                                                                            double length) const override;
        ModelData_Point2d ComputeNewPosition(const ModelData_Direction2d& direction,
                                             const ModelData_Point2d& offset) const override;

        ModelData_Point2d center;
        double radius = 0.0;
    };

    // The line from P1 to P2, or for an angular dimension the arc from P1 to
    // P2 about the crossing of its extension lines: none when they are
    // parallel, or when P1 lies at the crossing (a zero radius).
    static std::shared_ptr<DimensionCurve> GenerateDimensionCurve(const ModelData_Point2d& p1,
                                                                  const ModelData_Point2d& p2,
                                                                  const ModelData_Point2d& e1,
                                                                  const ModelData_Point2d& e2, bool angular);
};

} // namespace ferrox::internal
