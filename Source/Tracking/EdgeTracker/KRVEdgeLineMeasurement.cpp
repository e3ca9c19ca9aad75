/*
 * Computes the signed image distance between an edge hypothesis and the projected model edge, and
 * its derivatives by the projection matrix. project() takes the control point and its direction to
 * homogeneous image values, imageLine() turns these into an image point with a unit direction, and
 * distance() compares that with a hypothesis. makeLineMeasurement() hands the optimiser the data
 * blocks in the order in which the error functions index them. Points should pass isMeasurable()
 * first, because a zero depth or edge length makes the divisions fail.
 */
#include "EdgeTracker/KRVEdgeLineMeasurement.h"

#include <cmath>

namespace KRV::PoseLMOptimizer::EdgeTracking {

namespace {

// Homogeneous image (x, y, w) of the control point and (a, b, c) of its direction. The direction
// takes no translation, so (a, b, c) is also the change of (x, y, w) per unit moved along the
// edge.
struct Projection {
  double x, y, w, a, b, c;
};

inline Projection project(const double* P, const double* control) {
  const double* X = control;
  const double* D = control + 3;
  const auto row = [P](int r, const double* v) { return P[3 * r] * v[0] + P[3 * r + 1] * v[1] + P[3 * r + 2] * v[2]; };
  return {row(0, X) + P[9], row(1, X) + P[10], row(2, X) + P[11], row(0, D), row(1, D), row(2, D)};
}

// Two doubles computed side by side. Each lane is rounded exactly as the
// same scalar operation would be, so pairing the image x and y halves of the
// formulas (mostly divisions) halves their cost without changing a bit.
using Pair = double __attribute__((vector_size(16)));

inline Pair pair(double a, double b) { return Pair{a, b}; }

// The projected control point (u, v), its edge's image direction (du, dv)
// of length n and the unit direction (nu, nv).
struct ImageLine {
  Pair uv, d, unit;
  double n;
};

inline ImageLine imageLine(const Projection& q) {
  const Pair w = pair(q.w, q.w);
  const Pair xy = pair(q.x, q.y);
  const Pair c = pair(q.c, q.c);
  // Quotient rule: moving along the edge changes x / w by a / w - x c / (w w), and y / w likewise.
  const Pair d = pair(q.a, q.b) / w - xy * c / (w * w);
  const double n = std::sqrt(d[0] * d[0] + d[1] * d[1]);
  return {xy / w, d, d / pair(n, n), n};
}

// Cross product of the unit direction with the offset from m. For an edge along +u through (10, 5)
// and m = (12, 8) it gives 1 * (5 - 8) - 0 = -3; reversing the 3D direction flips the sign.
inline double distance(const ImageLine& l, const double* m) {
  return l.unit[0] * (l.uv[1] - m[1]) - l.unit[1] * (l.uv[0] - m[0]);
}

}  // namespace

void lineDistanceError(const double*, const double*, void** data, const double* m, double* out) {
  const Projection q = project(static_cast<const double*>(data[0]), static_cast<const double*>(data[2]));
  out[0] = distance(imageLine(q), m);
}

void lineDistanceErrors(const double*, const double*, void** data, const double* const* candidates,
                        std::size_t count, double* out) {
  const Projection q = project(static_cast<const double*>(data[0]), static_cast<const double*>(data[2]));
  const ImageLine l = imageLine(q);
  for (std::size_t k = 0; k < count; ++k) out[k] = distance(l, candidates[k]);
}

std::array<double, 12> lineDistanceGradient(const double* P, const double* control, const double* m) {
  const Projection q = project(P, control);
  const ImageLine l = imageLine(q);
  const double w = q.w, w2 = w * w, w3 = w2 * w;
  const Pair W = pair(w, w), W2 = pair(w2, w2), W3 = pair(w3, w3), C = pair(q.c, q.c);
  const double du = l.d[0], dv = l.d[1], n = l.n;
  const double nu = l.unit[0], nv = l.unit[1];
  // r = nu (v - my) - nv (u - mx); the normalisation's derivative folds into s.
  const double s = ((l.uv[0] - m[0]) * du + (l.uv[1] - m[1]) * dv) / (n * n * n);
  // Derivatives of the residual by du and dv. They are perpendicular to (du, dv), since stretching
  // the direction without turning it leaves the unit vector as it was.
  const double rdu = dv * s, rdv = -du * s;
  const Pair rd = pair(rdu, rdv);
  // (rx, ry) = (-nv, nu) / w - (rdu, rdv) c / w2.
  const Pair rxy = pair(-nv, nu) / W - rd * C / W2;
  const Pair along = pair(nv * q.x, nu * q.y) / W2;
  const Pair bend = pair(-q.a, -q.b) / W2 + pair(2.0 * q.x, 2.0 * q.y) * C / W3;
  const double rw = along[0] - along[1] + rdu * bend[0] + rdv * bend[1];
  const Pair rab = rd / W;
  const double rx = rxy[0], ry = rxy[1];
  const double ra = rab[0], rb = rab[1], rc = -(rdu * q.x + rdv * q.y) / w2;
  const double* X = control;
  const double* D = control + 3;
  std::array<double, 12> g{};
  // x, y and w are linear in P: an entry of M in column k acts on the point with X[k] and on the
  // direction with D[k], while p acts on the point alone.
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
  // Written as a negation so that a w that is not a number is refused too.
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
                         OptimizationMeasurementBase::RobustJacobianFunction jacobian,
                         OptimizationMeasurementBase::RobustErrorsFunction errors) {
  measurement.setParameter1(parameter);
  measurement.residualScale[0] = 1.0;
  measurement.reserve(point.hypotheses().size(), 3);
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
  // The error and gradient functions read these slots by index: projection 0, derivative 1,
  // control block 2.
  measurement.addData(projection);
  measurement.addData(derivative);
  measurement.addData(control);
  measurement.setRobustFunctions(error, jacobian);
  if (errors) measurement.setRobustErrorsFunction(errors);
}

}  // namespace KRV::PoseLMOptimizer::EdgeTracking
