#include "EdgeTracker/KRVEdgeLineMeasurement.h"

#include <cmath>

namespace KRV::PoseLMOptimizer::EdgeTracking {

namespace {

struct Projection {
  double x, y, w, a, b, c;
};

Projection project(const double* P, const double* control) {
  const double* X = control;
  const double* D = control + 3;
  const auto row = [P](int r, const double* v) { return P[3 * r] * v[0] + P[3 * r + 1] * v[1] + P[3 * r + 2] * v[2]; };
  return {row(0, X) + P[9], row(1, X) + P[10], row(2, X) + P[11], row(0, D), row(1, D), row(2, D)};
}

}  // namespace

void lineDistanceError(const double*, const double*, void** data, const double* m, double* out) {
  const double* P = static_cast<const double*>(data[0]);
  const Projection q = project(P, static_cast<const double*>(data[2]));
  const double u = q.x / q.w, v = q.y / q.w;
  const double du = q.a / q.w - q.x * q.c / (q.w * q.w);
  const double dv = q.b / q.w - q.y * q.c / (q.w * q.w);
  const double n = std::sqrt(du * du + dv * dv);
  out[0] = du / n * (v - m[1]) - dv / n * (u - m[0]);
}

std::array<double, 12> lineDistanceGradient(const double* P, const double* control, const double* m) {
  const Projection q = project(P, control);
  const double w = q.w, w2 = w * w, w3 = w2 * w;
  const double u = q.x / w, v = q.y / w;
  const double du = q.a / w - q.x * q.c / w2;
  const double dv = q.b / w - q.y * q.c / w2;
  const double n = std::sqrt(du * du + dv * dv);
  const double nu = du / n, nv = dv / n;
  // r = nu (v - my) - nv (u - mx); the normalisation's derivative folds into s.
  const double s = ((u - m[0]) * du + (v - m[1]) * dv) / (n * n * n);
  const double rdu = dv * s, rdv = -du * s;
  const double rx = -nv / w - rdu * q.c / w2;
  const double ry = nu / w - rdv * q.c / w2;
  const double rw = nv * q.x / w2 - nu * q.y / w2 + rdu * (-q.a / w2 + 2.0 * q.x * q.c / w3) +
                    rdv * (-q.b / w2 + 2.0 * q.y * q.c / w3);
  const double ra = rdu / w, rb = rdv / w, rc = -(rdu * q.x + rdv * q.y) / w2;
  const double* X = control;
  const double* D = control + 3;
  std::array<double, 12> g{};
  for (int k = 0; k < 3; ++k) {
    g[std::size_t(k)] = rx * X[k] + ra * D[k];
    g[std::size_t(3 + k)] = ry * X[k] + rb * D[k];
    g[std::size_t(6 + k)] = rw * X[k] + rc * D[k];
  }
  g[9] = rx;
  g[10] = ry;
  g[11] = rw;
  return g;
}

bool isMeasurable(const double* P, const double* control) {
  const Projection q = project(P, control);
  if (!(q.w > 0.0)) return false;
  const double du = q.a / q.w - q.x * q.c / (q.w * q.w);
  const double dv = q.b / q.w - q.y * q.c / (q.w * q.w);
  const double n = std::sqrt(du * du + dv * dv);
  return n > 0.0 && std::isfinite(n);
}

void makeLineMeasurement(OptimizationMeasurementT<1>& measurement, const LineControlPointCorrespondency& point,
                         const std::shared_ptr<OptimizationParameter>& parameter, double* projection,
                         double* derivative, PseudoContiguousMemoryPool& pool,
                         OptimizationMeasurementBase::RobustErrorFunction error,
                         OptimizationMeasurementBase::RobustJacobianFunction jacobian) {
  measurement.setParameter1(parameter);
  measurement.residualScale[0] = 1.0;
  for (const LineControlPointHypothesis& h : point.hypotheses()) {
    double* position = pool.requestMemory(2);
    position[0] = h.x;
    position[1] = h.y;
    measurement.addCandidate(position, h.weight);
  }
  double* control = pool.requestMemory(6);
  for (int i = 0; i < 3; ++i) {
    control[i] = point.controlPoint()[std::size_t(i)];
    control[3 + i] = point.direction3D()[std::size_t(i)];
  }
  measurement.addData(projection);
  measurement.addData(derivative);
  measurement.addData(control);
  measurement.setRobustFunctions(error, jacobian);
}

}  // namespace KRV::PoseLMOptimizer::EdgeTracking
