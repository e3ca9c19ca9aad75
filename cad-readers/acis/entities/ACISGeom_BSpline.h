#pragma once

#include <cstdint>
#include <vector>

#include <gp_XYZ.hxx>

namespace ferrox::internal {

// B-spline data as stored: distinct knots with their multiplicities (the
// end multiplicities are the degree; a clamped form needs one more at both
// ends), and the control points with their weights when rational.
struct ACISGeom_BSplineCurve {
  int Degree = 0;
  bool Rational = false;
  std::int32_t Closure = 0;
  std::vector<double> Knots;
  std::vector<int> Multiplicities;
  std::vector<gp_XYZ> Poles;
  std::vector<double> Weights;  // empty unless rational
  double FitTolerance = 0.0;
};

// Poles are stored with the u index varying fastest: pole (i, j) is
// Poles[j * UCount + i].
struct ACISGeom_BSplineSurface {
  int UDegree = 0;
  int VDegree = 0;
  bool Rational = false;
  std::int32_t UClosure = 0;
  std::int32_t VClosure = 0;
  std::int32_t USingularity = 0;
  std::int32_t VSingularity = 0;
  std::vector<double> UKnots;
  std::vector<int> UMultiplicities;
  std::vector<double> VKnots;
  std::vector<int> VMultiplicities;
  int UCount = 0;
  int VCount = 0;
  std::vector<gp_XYZ> Poles;
  std::vector<double> Weights;
  double FitTolerance = 0.0;
};

}  // namespace ferrox::internal
