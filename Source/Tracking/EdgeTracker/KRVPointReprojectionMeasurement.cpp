/*
 * Projects one model point and differentiates its image position for the optimiser.
 * makePointReprojectionMeasurement adds the projection, derivative and point blocks in the order
 * in which projectPoint unpacks them, so the two must change together. The callbacks ignore the
 * parameter values they are handed and read just these blocks, which therefore have to be up to
 * date before an evaluation. The three Jacobians differ in how they assemble d(x, y, z)/dp;
 * writeColumn then does the perspective division for all of them.
 */
#include "EdgeTracker/KRVPointReprojectionMeasurement.h"

namespace KRV {

namespace {

struct Point {
  const double* P;
  const double* D;
  const double* X;
  double x, y, z;
};

// P holds the 3x3 part row by row in 0-8 and the translation in 9-11. The translation is added
// unweighted, which requires X to be dehomogenised, as makePointBlock does.
Point projectPoint(void** data) {
  Point q{static_cast<const double*>(data[0]), static_cast<const double*>(data[1]),
          static_cast<const double*>(data[2]), 0, 0, 0};
  const double* P = q.P;
  const double* X = q.X;
  q.x = P[0] * X[0] + P[1] * X[1] + P[2] * X[2] + P[9];
  q.y = P[3] * X[0] + P[4] * X[1] + P[5] * X[2] + P[10];
  q.z = P[6] * X[0] + P[7] * X[1] + P[8] * X[2] + P[11];
  return q;
}

// Writes column j of the 2 x k Jacobian from d(x, y, z)/dp; inverseZ2 is
// 1 / z^2, taken once for all columns (a multiplication costs a fraction of
// a division).
void writeColumn(const Point& q, const double d[3], int j, int k, double inverseZ2, double* J) {
  // Quotient rule for x / z. With d = (1, 0, 0), x = 2 and z = 4 the entry is (1 * 4 - 2 * 0) / 16
  // = 0.25, which is 1 / z.
  J[j] = (d[0] * q.z - q.x * d[2]) * inverseZ2;
  J[k + j] = (d[1] * q.z - q.y * d[2]) * inverseZ2;
}

double inverseSquare(double z) { return 1.0 / (z * z); }

}  // namespace

void computePointError(const double*, const double*, void** data, const double* h, double* out) {
  const Point q = projectPoint(data);
  out[0] = (q.x - h[0] * q.z) / q.z;
  out[1] = (q.y - h[1] * q.z) / q.z;
}

void computePointJacobian1(const double*, const double*, void** data, const double*, double* J, double*) {
  const Point q = projectPoint(data);
  const double d[3] = {q.D[0], q.D[1], q.D[2]};
  writeColumn(q, d, 0, 1, inverseSquare(q.z), J);
}

void computePointJacobian4(const double*, const double*, void** data, const double*, double* J, double*) {
  const Point q = projectPoint(data);
  const double inverseZ2 = inverseSquare(q.z);
  double d[3];
  for (int r = 0; r < 3; ++r) d[r] = q.D[3 * r] * q.X[0] + q.D[3 * r + 1] * q.X[1] + q.D[3 * r + 2] * q.X[2];
  writeColumn(q, d, 0, 4, inverseZ2, J);
  for (int c = 0; c < 3; ++c) {
    // A translation value moves the point independently of X, so its column is read directly from
    // the derivative block.
    for (int r = 0; r < 3; ++r) d[r] = q.D[9 + 3 * r + c];
    writeColumn(q, d, 1 + c, 4, inverseZ2, J);
  }
}

void computePointJacobian6(const double*, const double*, void** data, const double*, double* J, double*) {
  const Point q = projectPoint(data);
  const double inverseZ2 = inverseSquare(q.z);
  double d[3];
  for (int j = 0; j < 3; ++j) {
    for (int r = 0; r < 3; ++r) {
      d[r] = 0.0;
      // The index 3e + j with e = 3r + c picks the derivative of matrix element (r, c) by rotation
      // value j.
      for (int c = 0; c < 3; ++c) d[r] += q.D[3 * (3 * r + c) + j] * q.X[c];
    }
    writeColumn(q, d, j, 6, inverseZ2, J);
  }
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) d[r] = q.D[27 + 3 * r + c];
    writeColumn(q, d, 3 + c, 6, inverseZ2, J);
  }
}

double* makePointBlock(const HomgPointsCorrespondency& correspondence, PseudoContiguousMemoryPool& pool) {
  const HomgPoint3d& X = correspondence.get3DPoint();
  double* block = pool.requestMemory(3);
  // (2, 4, 6, 2) becomes (1, 2, 3); the fourth coordinate must not be zero.
  for (int i = 0; i < 3; ++i) block[i] = X[std::size_t(i)] / X[3];
  return block;
}

OptimizationMeasurementT<2>& makePointReprojectionMeasurement(
    OptimizationMeasurementT<2>& storage, const HomgPointsCorrespondency& correspondence,
    const std::shared_ptr<OptimizationParameter>& first, const std::shared_ptr<OptimizationParameter>& second,
    double* projection, double* derivative, const PointReprojectionFunctions& functions,
    PseudoContiguousMemoryPool& pool) {
  storage.setParameter1(first);
  storage.setParameter2(second);
  const HomgPoint2d& h = correspondence.get2DPoint();
  double* observed = pool.requestMemory(2);
  observed[0] = h[0] / h[2];
  observed[1] = h[1] / h[2];
  storage.setCandidate(observed, 1.0);
  storage.addData(projection);
  storage.addData(derivative);
  storage.addData(makePointBlock(correspondence, pool));
  storage.setRobustFunctions(functions.error, functions.jacobian);
  return storage;
}

}  // namespace KRV
