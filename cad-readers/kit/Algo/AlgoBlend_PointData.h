#pragma once

#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>

#include "kit/Algo/AlgoBlend_SupportData.h"

namespace ferrox {

// One sample along a blend or procedural curve: its parameter, point and
// tangent (the derivative with respect to the parameter), the deviation
// bound it was computed within, and its contacts with the two supports.
class AlgoBlend_PointData {
public:
  // Starts the sample afresh: parameter 0, origin point, zero tangent,
  // unset supports, the given deviation bound.
  void Init(double deviationBound) noexcept {
    *this = AlgoBlend_PointData();
    myDeviationBound = deviationBound;
  }

  double Parameter() const noexcept { return myParameter; }
  const gp_Pnt& Point() const noexcept { return myPoint; }
  const gp_Vec& Tangent() const noexcept { return myTangent; }
  double DeviationBound() const noexcept { return myDeviationBound; }
  void SetParameter(double parameter) noexcept { myParameter = parameter; }
  void SetPoint(const gp_Pnt& point) noexcept { myPoint = point; }
  void SetTangent(const gp_Vec& tangent) noexcept { myTangent = tangent; }

  AlgoBlend_SupportData& Support(int index) noexcept { return mySupports[index == 0 ? 0 : 1]; }
  const AlgoBlend_SupportData& Support(int index) const noexcept { return mySupports[index == 0 ? 0 : 1]; }

private:
  double myParameter = 0.0;
  gp_Pnt myPoint{0.0, 0.0, 0.0};
  gp_Vec myTangent{0.0, 0.0, 0.0};
  double myDeviationBound = 0.0;
  AlgoBlend_SupportData mySupports[2];
};

}  // namespace ferrox
