#pragma once

// Derivative-free minimisation of a scalar objective of a vector of doubles
// with the Nelder-Mead downhill simplex method. Works in single precision and
// writes its progress (the start vertices, the relative spread per ranking)
// to standard output.

#include <functional>
#include <vector>

#include "Base/KRVExport.h"

namespace KRV {

class KW_EXPORT SimplexMinimizer {
 public:
  using Objective = std::function<float(const std::vector<double>&)>;

  SimplexMinimizer() = default;

  void setObjective(Objective function) { objective = std::move(function); }
  void setStartPoint(const std::vector<double>& point) { startPoint = point; }
  /// Initial step per coordinate; coordinates beyond the list step by 1.0.
  void setStepSizes(const std::vector<double>& steps) { stepSizes = steps; }
  void setTolerance(float value) { tolerance = value; }
  std::vector<double> getResult() const { return result; }

  /// Runs the search from the start point and fills the result. An empty
  /// objective throws std::bad_function_call; an empty start point gives an
  /// empty result without calling it.
  void minimize();

 private:
  Objective objective;
  std::vector<double> startPoint;
  std::vector<double> stepSizes;
  std::vector<double> result;
  float tolerance = 0.01f;
};

}  // namespace KRV
