/*
 * Keeps n + 1 trial points with their objective values and repeatedly moves the worst one until
 * the values lie close together. minimize builds and evaluates the starting vertices, lets run
 * change both arrays in place through references, and then reads the answer from vertex 0.
 */
#include "LMOptimization/KRVSimplexMinimizer.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace KRV {

namespace {

constexpr int kMaxEvaluations = 5000;

std::vector<double> toDoubles(const std::vector<float>& v) { return std::vector<double>(v.begin(), v.end()); }

/// The downhill simplex search over n + 1 vertices of n coordinates.
class Simplex {
 public:
  Simplex(std::vector<std::vector<float>>& vertices, std::vector<float>& values,
          const SimplexMinimizer::Objective& objective)
      : p(vertices), y(values), f(objective), n(int(vertices.size()) - 1), psum(std::size_t(n), 0.0f) {}

  void run(float ftol) {
    int evaluations = 0;
    computePsum();
    for (;;) {
      int ilo = 0, ihi, inhi;
      if (y[0] > y[1]) {
        ihi = 0;
        inhi = 1;
      } else {
        ihi = 1;
        inhi = 0;
      }
      for (int i = 0; i <= n; ++i) {
        // With <= a tie for the lowest value goes to the last vertex.
        if (y[i] <= y[ilo]) ilo = i;
        if (y[i] > y[ihi]) {
          inhi = ihi;
          ihi = i;
        } else if (y[i] > y[inhi] && i != ihi) {
          inhi = i;
        }
      }
      const float spread = std::fabs(y[ilo]) + std::fabs(y[ihi]);
      // The small constant keeps the quotient finite when both values are 0. Values 1.00 and 1.01
      // give 0.02 / 2.01, about 0.00995, which passes a tolerance of 0.01.
      const float rtol = static_cast<float>(2.0 * std::fabs(double(y[ihi]) - double(y[ilo])) / (double(spread) + 1.0e-10));
      std::cout << "              rtol = " << rtol << "\n";
      if (ftol > rtol) {
        std::swap(y[0], y[ilo]);
        std::swap(p[0], p[ilo]);
        return;
      }
      if (evaluations >= kMaxEvaluations) {
        std::cout << "nMax exceeded (nMax=" << kMaxEvaluations << ")" << "\n";
        return;
      }
      evaluations += 2;
      float ytry = tryVertex(ihi, -1.0f);
      if (ytry <= y[ilo]) {
        tryVertex(ihi, 2.0f);
      } else if (ytry >= y[inhi]) {
        // A reflection that beat the worst vertex has already replaced it, so the contraction
        // starts from the better of the two.
        const float ysave = y[ihi];
        ytry = tryVertex(ihi, 0.5f);
        if (ytry >= ysave) {
          for (int i = 0; i <= n; ++i) {
            if (i == ilo) continue;
            for (int j = 0; j < n; ++j) p[i][j] = 0.5f * (p[i][j] + p[ilo][j]);
            y[i] = f(toDoubles(p[i]));
          }
          evaluations += n;
          computePsum();
        }
      } else {
        // Only the reflection was evaluated, so one of the two counted in advance is given back.
        --evaluations;
      }
    }
  }

 private:
  void computePsum() {
    for (int j = 0; j < n; ++j) {
      float sum = 0;
      for (int i = 0; i <= n; ++i) sum += p[i][j];
      psum[j] = sum;
    }
  }

  // Moves the worst vertex along the line through the centroid of the others: factor -1 reflects
  // it, 2 doubles its distance, 0.5 halves it. With n = 2 and factor -1, sums (0.5, 1) and vertex
  // (0.5, 0) give (-0.5, 1).
  float tryVertex(int ihi, float factor) {
    const float fac1 = static_cast<float>((1.0 - factor) / n);
    const float fac2 = fac1 - factor;
    std::vector<float> trial(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) trial[j] = psum[j] * fac1 - p[ihi][j] * fac2;
    const float ytry = f(toDoubles(trial));
    if (y[ihi] > ytry) {
      y[ihi] = ytry;
      for (int j = 0; j < n; ++j) {
        // Keeps psum equal to the coordinate sums over all vertices, which the next trial relies
        // on.
        psum[j] += trial[j] - p[ihi][j];
        p[ihi][j] = trial[j];
      }
    }
    return ytry;
  }

  std::vector<std::vector<float>>& p;
  std::vector<float>& y;
  const SimplexMinimizer::Objective& f;
  int n;
  std::vector<float> psum;
};

}  // namespace

void SimplexMinimizer::minimize() {
  const std::size_t n = startPoint.size();
  if (!objective) throw std::bad_function_call();
  if (n == 0) {
    result.clear();
    return;
  }
  std::vector<std::vector<float>> vertices(n + 1, std::vector<float>(n));
  for (std::size_t k = 0; k <= n; ++k)
    for (std::size_t j = 0; j < n; ++j) vertices[k][j] = static_cast<float>(startPoint[j]);
  // Vertex k is shifted along coordinate k alone; the last vertex stays at the start point.
  for (std::size_t k = 0; k < n; ++k)
    vertices[k][k] = static_cast<float>(startPoint[k] + (k < stepSizes.size() ? stepSizes[k] : 1.0));
  for (std::size_t k = 0; k <= n; ++k) {
    std::cout << "p" << k << " = ";
    for (float v : vertices[k]) std::cout << v << ", ";
    std::cout << std::endl;
  }
  std::vector<float> values(n + 1);
  for (std::size_t k = 0; k <= n; ++k) values[k] = objective(toDoubles(vertices[k]));
  Simplex(vertices, values, objective).run(tolerance);
  result = toDoubles(vertices[0]);
}

}  // namespace KRV
