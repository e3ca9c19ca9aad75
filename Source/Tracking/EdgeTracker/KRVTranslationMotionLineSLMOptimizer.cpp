/*
 * Fits one rigid pose and one motion vector m, shared by all time steps, together with a scalar s
 * per step, so that projected 3D edge points fall on their image candidates. A model point X is
 * seen at K (Rc (R X + t + s m) + tc), and the residual is the signed distance of a candidate from
 * the projected edge line. setData builds the parameters, the projection and its derivative per
 * camera and step, and the measurements, which read those shared results through raw pointers. The
 * solver therefore has to recompute the projections after a parameter change before it evaluates
 * residuals or Jacobians. getResult copies the fitted values back.
 */
#include "EdgeTracker/KRVTranslationMotionLineSLMOptimizer.h"

#include <algorithm>
#include <cmath>

#include "Base/KRVException.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

namespace KRV {

namespace MotionLine {

namespace {

using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
using Vector3 = OXM::Math::VectorF<double, 3>;

/// c = a b for row-major 3 x 3 matrices.
void multiply3(const double* a, const double* b, double* c) {
  // The product is written entry by entry, so c must not overlap a or b.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) c[3 * r + k] = a[3 * r] * b[k] + a[3 * r + 1] * b[3 + k] + a[3 * r + 2] * b[6 + k];
}

// out must not overlap v, whose entries are still read after out[0] is written.
void multiply3v(const double* a, const double* v, double* out) {
  for (int r = 0; r < 3; ++r) out[r] = a[3 * r] * v[0] + a[3 * r + 1] * v[1] + a[3 * r + 2] * v[2];
}

/// K of the camera matrix block (fx, skew, cx, fy, cy, 1), row-major.
void cameraMatrix(const double* k, double* K) {
  K[0] = k[0];
  K[1] = k[1];
  K[2] = k[2];
  K[3] = 0.0;
  K[4] = k[3];
  K[5] = k[4];
  K[6] = 0.0;
  K[7] = 0.0;
  K[8] = k[5];
}

/// The projected point (x, y, z) and edge direction image a = P33 d.
struct Projection {
  double x, y, z, a0, a1, a2;
};

// P is not a row-major 3 x 4 matrix: its first nine entries are the 3 x 3 part, row by row, and
// entries 9 to 11 the last column. The direction d gets no translation, since it is a difference
// of points.
Projection project(const double* P, const double* X, const double* d) {
  Projection p;
  p.x = P[0] * X[0] + P[1] * X[1] + P[2] * X[2] + P[9];
  p.y = P[3] * X[0] + P[4] * X[1] + P[5] * X[2] + P[10];
  p.z = P[6] * X[0] + P[7] * X[1] + P[8] * X[2] + P[11];
  p.a0 = P[0] * d[0] + P[1] * d[1] + P[2] * d[2];
  p.a1 = P[3] * d[0] + P[4] * d[1] + P[5] * d[2];
  p.a2 = P[6] * d[0] + P[7] * d[1] + P[8] * d[2];
  return p;
}

/// The projected edge's image direction at the projected point.
void imageDirection(const Projection& p, double& du, double& dv) {
  // This is the derivative of ((x + t a0) / (z + t a2), (y + t a1) / (z + t a2)) by t at t = 0. It
  // vanishes when the edge runs along the viewing ray.
  du = p.a0 / p.z - p.x * p.a2 / (p.z * p.z);
  dv = p.a1 / p.z - p.y * p.a2 / (p.z * p.z);
}

double lineDistance(const Projection& p, const double* h) {
  double du = 0.0;
  double dv = 0.0;
  imageDirection(p, du, dv);
  const double u = p.x / p.z;
  const double v = p.y / p.z;
  // The cross product with the unit direction gives a signed distance in image units, independent
  // of the length of d. With the point at (5, 7), candidate (5, 4) and direction (2, 0) it is 3 *
  // 2 / 2 = 3; with direction (-2, 0) it is -3. A zero direction would divide 0 by 0, hence the
  // filter in setData.
  return ((v - h[1]) * du - (u - h[0]) * dv) / std::sqrt(du * du + dv * dv);
}

/// The derivative of the line distance along a change dp of the projected
/// quantities.
double lineDistanceDerivative(const Projection& p, const Projection& dp, const double* h) {
  // Applies the chain rule by hand in the order of lineDistance: the image point, its direction,
  // the numerator, then the norm. Any change to the residual's formula or sign has to be repeated
  // here, or the Jacobian no longer fits the error.
  const double z = p.z;
  const double z2 = z * z;
  const double z3 = z2 * z;
  double du = 0.0;
  double dv = 0.0;
  imageDirection(p, du, dv);
  const double u = p.x / z;
  const double v = p.y / z;
  const double du_u = (dp.x * z - p.x * dp.z) / z2;
  const double dv_v = (dp.y * z - p.y * dp.z) / z2;
  // Product and quotient rule on a0 / z - x a2 / z^2; the last term comes from the change of 1 /
  // z^2, which is -2 dz / z^3.
  const double d_du = dp.a0 / z - p.a0 * dp.z / z2 - (dp.x * p.a2 + p.x * dp.a2) / z2 + 2.0 * p.x * p.a2 * dp.z / z3;
  const double d_dv = dp.a1 / z - p.a1 * dp.z / z2 - (dp.y * p.a2 + p.y * dp.a2) / z2 + 2.0 * p.y * p.a2 * dp.z / z3;
  const double numerator = (v - h[1]) * du - (u - h[0]) * dv;
  const double d_numerator = dv_v * du + (v - h[1]) * d_du - du_u * dv - (u - h[0]) * d_dv;
  const double n = std::sqrt(du * du + dv * dv);
  const double dn = (du * d_du + dv * d_dv) / n;
  // Quotient rule for numerator / n. The candidate is constant, so only the projection
  // contributes.
  return d_numerator / n - numerator * dn / (n * n);
}

/// The projected quantities' change for a change of P's 3 x 3 part (dQ) or
/// of its last column (dT); either may be null.
Projection projectionChange(const double* dQ, const double* dT, const double* X, const double* d) {
  Projection c{0, 0, 0, 0, 0, 0};
  if (dQ) {
    // The projection is linear in P's entries, so its change is the same formula applied to the
    // changed entries, here with a zero last column.
    const double zero[12] = {dQ[0], dQ[1], dQ[2], dQ[3], dQ[4], dQ[5], dQ[6], dQ[7], dQ[8], 0.0, 0.0, 0.0};
    c = project(zero, X, d);
  }
  if (dT) {
    // The last column shifts only the point; a0, a1 and a2 do not depend on it.
    c.x += dT[0];
    c.y += dT[1];
    c.z += dT[2];
  }
  return c;
}

}  // namespace

// Expects inputs in the order camera block, motion pose, step, intrinsic block. The motion pose
// holds R in 0 to 8, t in 9 to 11 and m in 12 to 14. Twelve values are written to P in the layout
// project reads.
void computeMotionProjection(const double** inputs, double* P) {
  const double* camera = inputs[0];
  const double* motionPose = inputs[1];
  const double s = inputs[2][0];
  double K[9];
  cameraMatrix(inputs[3], K);
  double Q[9];
  multiply3(camera, motionPose, Q);
  double translation[3];
  // The step enters only here: with t = (1, 0, 0), m = (0, 2, 0) and s = 0.5 the translation is
  // (1, 1, 0).
  for (int i = 0; i < 3; ++i) translation[i] = motionPose[9 + i] + s * motionPose[12 + i];
  double T[3];
  multiply3v(camera, translation, T);
  // The camera's own translation is added after its rotation, so it must not be multiplied by
  // camera.
  for (int i = 0; i < 3; ++i) T[i] += camera[9 + i];
  multiply3(K, Q, P);
  multiply3v(K, T, P + 9);
}

// Fills 48 values from the same inputs. The first 27 are the 3 x 3 part's nine entries by the
// three rotation increments, the other 21 the last column's three rows by seven: translation, turn
// of m, and s. The camera's translation is constant and drops out. The increments must mean the
// same as in updateMotionPose, where turns multiply from the left.
void computeMotionProjectionDerivative(const double** inputs, double* D) {
  const double* camera = inputs[0];
  const double* R = inputs[1];
  const double* m = inputs[1] + 12;
  const double s = inputs[2][0];
  double K[9];
  cameraMatrix(inputs[3], K);
  double KRc[9];
  multiply3(K, camera, KRc);
  // d(Rod(omega) R)/d omega_j at 0 is [e_j]x R: row r of e_j x (column of R).
  for (int j = 0; j < 3; ++j) {
    double dR[9];
    for (int c = 0; c < 3; ++c) {
      const double col[3] = {R[c], R[3 + c], R[6 + c]};
      double cross[3];
      const double e[3] = {j == 0 ? 1.0 : 0.0, j == 1 ? 1.0 : 0.0, j == 2 ? 1.0 : 0.0};
      cross[0] = e[1] * col[2] - e[2] * col[1];
      cross[1] = e[2] * col[0] - e[0] * col[2];
      cross[2] = e[0] * col[1] - e[1] * col[0];
      for (int r = 0; r < 3; ++r) dR[3 * r + c] = cross[r];
    }
    double dP[9];
    multiply3(KRc, dR, dP);
    for (int e = 0; e < 9; ++e) D[3 * e + j] = dP[e];
  }
  // Last column: K Rc tau, s K Rc (e_c x m) and K Rc m.
  for (int c = 0; c < 7; ++c) {
    // A turn about m itself leaves m unchanged, so the three turn columns are linearly dependent;
    // with s = 0 they are all zero.
    double v[3] = {0.0, 0.0, 0.0};
    if (c < 3) {
      v[c] = 1.0;
    } else if (c < 6) {
      const int k = c - 3;
      const double e[3] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0};
      v[0] = s * (e[1] * m[2] - e[2] * m[1]);
      v[1] = s * (e[2] * m[0] - e[0] * m[2]);
      v[2] = s * (e[0] * m[1] - e[1] * m[0]);
    } else {
      v[0] = m[0];
      v[1] = m[1];
      v[2] = m[2];
    }
    double column[3];
    multiply3v(KRc, v, column);
    for (int r = 0; r < 3; ++r) D[27 + 7 * r + c] = column[r];
  }
}

// The parameter values passed first are ignored because data[0] already holds the projection made
// from them. The data indices follow the order of the addData calls in createMeasurement.
void computeMotionLineDistance(const double*, const double*, void** data, const double* candidate, double* error) {
  const double* P = static_cast<const double*>(data[0]);
  const double* X = static_cast<const double*>(data[2]);
  error[0] = lineDistance(project(P, X, X + 3), candidate);
}

void computeMotionLineJacobian(const double*, const double*, void** data, const double* candidate,
                               double* jacobianStep, double* jacobianPose) {
  const double* P = static_cast<const double*>(data[0]);
  const double* D = static_cast<const double*>(data[1]);
  const double* X = static_cast<const double*>(data[2]);
  const Projection p = project(P, X, X + 3);
  // The 3 x 3 part of P depends on the pose rotation alone, so these three columns need no dT.
  for (int j = 0; j < 3; ++j) {
    double dQ[9];
    for (int e = 0; e < 9; ++e) dQ[e] = D[3 * e + j];
    jacobianPose[j] = lineDistanceDerivative(p, projectionChange(dQ, nullptr, X, X + 3), candidate);
  }
  for (int c = 0; c < 7; ++c) {
    // The seven-wide rows start at 27, 34 and 41; for c = 6 the entries are 33, 40 and 47, the
    // last of the 48. That column belongs to s and goes to the step's Jacobian, while the six
    // before it fill pose entries 3 to 8.
    const double dT[3] = {D[27 + c], D[34 + c], D[41 + c]};
    const double value = lineDistanceDerivative(p, projectionChange(nullptr, dT, X, X + 3), candidate);
    if (c < 6)
      jacobianPose[3 + c] = value;
    else
      jacobianStep[0] = value;
  }
}

// Applies nine increments to fifteen values: 0 to 2 turn the rotation, 3 to 5 are added to the
// translation, 6 to 8 turn the motion vector. Turning keeps the length of m, which fixes the scale
// between m and s; otherwise s = 1 with m and s = 0.5 with 2 m would describe the same motion. A
// zero motion vector therefore stays zero.
void updateMotionPose(const double* increment, double* values, void**) {
  Matrix3 turn;
  rotationVectorToRotationMatrix(turn, Vector3(increment[0], increment[1], increment[2]));
  // The product goes through a local buffer because multiply3 can't work in place.
  double R[9];
  multiply3(turn.data(), values, R);
  std::copy(R, R + 9, values);
  for (int i = 0; i < 3; ++i) values[9 + i] += increment[3 + i];
  rotationVectorToRotationMatrix(turn, Vector3(increment[6], increment[7], increment[8]));
  double m[3];
  multiply3v(turn.data(), values + 12, m);
  std::copy(m, m + 3, values + 12);
}

// Only the translation enters; the added constant keeps the result positive when it is zero.
void motionPoseMagnitude(const double* values, double* out) {
  *out = values[9] * values[9] + values[10] * values[10] + values[11] * values[11] + 4.934802532196045;
}

void updateStep(const double* increment, double* values, void**) { values[0] += increment[0]; }

void stepMagnitude(const double* values, double* out) { *out = values[0]; }

}  // namespace MotionLine

// ---- factory ---------------------------------------------------------------------------

namespace {

// One request is cut into three equal blocks, all starting with the same values: for 15 values, 45
// doubles with blocks at offsets 0, 15 and 30.
std::shared_ptr<OptimizationParameter> makeParameter(PseudoContiguousMemoryPool& pool, uint32_t id, uint64_t count,
                                                     uint64_t freeDimension, const double* values) {
  double* memory = pool.requestMemory(3 * count);
  std::copy(values, values + count, memory);
  std::copy(values, values + count, memory + count);
  std::copy(values, values + count, memory + 2 * count);
  return std::make_shared<OptimizationParameter>(id, count, freeDimension, memory, memory + count,
                                                 memory + 2 * count);
}

}  // namespace

// Fifteen stored values with nine degrees of freedom, so the increment is shorter than the value
// block and the update function has to map one to the other.
std::shared_ptr<OptimizationParameter> TranslationMotionLineSLMFactory::createMotionPoseParameter(
    const EuclideanTransform& pose, const ExtrinsicData::Vector3& motion) {
  double values[15];
  PoseParameters::writeExtrinsic(pose, values);
  for (int i = 0; i < 3; ++i) values[12 + i] = motion[std::size_t(i)];
  auto parameter = makeParameter(*pool_, 0, 15, 9, values);
  parameter->setUpdateFunctions(&MotionLine::updateMotionPose, &MotionLine::motionPoseMagnitude);
  return parameter;
}

// The step parameters share id 1; addStepParameter tells them apart by user value.
std::shared_ptr<OptimizationParameter> TranslationMotionLineSLMFactory::createStepParameter(const DataT<double>& step) {
  const double value = step.getValue();
  auto parameter = makeParameter(*pool_, 1, 1, 1, &value);
  parameter->setUpdateFunctions(&MotionLine::updateStep, &MotionLine::stepMagnitude);
  return parameter;
}

// A plain block rather than a parameter, so the optimisation leaves the camera extrinsic fixed.
double* TranslationMotionLineSLMFactory::createCameraBlock(const ExtrinsicData& extrinsic) {
  double* block = pool_->requestMemory(12);
  PoseParameters::writeExtrinsic(extrinsic.getTransform(), block);
  return block;
}

double* TranslationMotionLineSLMFactory::createIntrinsicBlock(const IntrinsicData& intrinsic) {
  return PoseParameters::allocateIntrinsicBlock(intrinsic, *pool_);
}

double* TranslationMotionLineSLMFactory::createControlPointBlock(const LineControlPointCorrespondency& c) {
  double* block = pool_->requestMemory(6);
  std::copy(c.controlPoint().begin(), c.controlPoint().end(), block);
  std::copy(c.direction3D().begin(), c.direction3D().end(), block + 3);
  return block;
}

// One measurement is made per control point, with its hypotheses as alternative candidates. The
// step is the first parameter and the motion pose the second, matching the order of the Jacobian
// outputs in computeMotionLineJacobian.
bool TranslationMotionLineSLMFactory::createMeasurement(
    const LineControlPointCorrespondency& correspondence, const std::shared_ptr<OptimizationParameter>& step,
    const std::shared_ptr<OptimizationParameter>& motionPose, double* projection, double* derivative,
    std::vector<std::shared_ptr<OptimizationMeasurementT<1>>>& result) {
  auto measurement = std::make_shared<OptimizationMeasurementT<1>>(step);
  measurement->setParameter2(motionPose);
  for (const LineControlPointHypothesis& h : correspondence.hypotheses()) {
    double* candidate = pool_->requestMemory(2);
    candidate[0] = h.x;
    candidate[1] = h.y;
    measurement->addCandidate(candidate, 1.0);
  }
  // The residual functions read data[0], data[1] and data[2] by position, so these three calls
  // must keep their order.
  measurement->addData(projection);
  measurement->addData(derivative);
  measurement->addData(createControlPointBlock(correspondence));
  measurement->setRobustFunctions(&MotionLine::computeMotionLineDistance, &MotionLine::computeMotionLineJacobian);
  result.push_back(std::move(measurement));
  return true;
}

// ---- optimiser --------------------------------------------------------------------------

TranslationMotionLineSLMOptimizer::~TranslationMotionLineSLMOptimizer() = default;

// Belongs before setData, whose blocks come from this pool and are referenced by the measurements.
void TranslationMotionLineSLMOptimizer::allocateMemory(uint64_t n) { pool_.reset(n); }

void TranslationMotionLineSLMOptimizer::setMotionPoseParameter(std::shared_ptr<OptimizationParameter> parameter) {
  // Only parameters with free dimensions get a running block number, so fixed ones would leave no
  // gaps in the numbering.
  if (parameter->getFreeDimension() != 0) parameter->setUserValue(freeBlockCountSecond++);
  secondGroup.push_back(std::move(parameter));
}

void TranslationMotionLineSLMOptimizer::addStepParameter(std::shared_ptr<OptimizationParameter> parameter) {
  if (parameter->getFreeDimension() != 0) parameter->setUserValue(freeBlockCountFirst++);
  firstGroup.push_back(std::move(parameter));
}

std::shared_ptr<OptimizationParameter> TranslationMotionLineSLMOptimizer::getMotionPoseParameter() const {
  return secondGroup.empty() ? nullptr : secondGroup.front();
}

std::shared_ptr<OptimizationParameter> TranslationMotionLineSLMOptimizer::getStepParameter(std::size_t k) const {
  return k < firstGroup.size() ? firstGroup[k] : nullptr;
}

namespace {

/// Whether the control point projects in front of the camera with an edge
/// direction of non-zero length; otherwise its residual is not a number.
bool projectsSoundly(const double* P, const LineControlPointCorrespondency& c) {
  const auto& X = c.controlPoint();
  const auto& d = c.direction3D();
  const double z = P[6] * X[0] + P[7] * X[1] + P[8] * X[2] + P[11];
  // Written as a negation so that a NaN depth is rejected too.
  if (!(z > 0.0)) return false;
  const double x = P[0] * X[0] + P[1] * X[1] + P[2] * X[2] + P[9];
  const double y = P[3] * X[0] + P[4] * X[1] + P[5] * X[2] + P[10];
  const double a0 = P[0] * d[0] + P[1] * d[1] + P[2] * d[2];
  const double a1 = P[3] * d[0] + P[4] * d[1] + P[5] * d[2];
  const double a2 = P[6] * d[0] + P[7] * d[1] + P[8] * d[2];
  const double du = a0 / z - x * a2 / (z * z);
  const double dv = a1 / z - y * a2 / (z * z);
  const double length = std::sqrt(du * du + dv * dv);
  // Under an identity projection, the point (0, 0, 2) with direction (0, 0, 1) has length 0 and is
  // refused, since lineDistance would divide by it.
  return length > 0.0 && std::isfinite(length);
}

}  // namespace

void TranslationMotionLineSLMOptimizer::setData(const std::vector<IntrinsicData>& intrinsics,
                                                const MotionCorrespondences& correspondences,
                                                const std::vector<std::shared_ptr<ExtrinsicData>>& cameraExtrinsics,
                                                const std::shared_ptr<ExtrinsicData>& pose,
                                                const std::shared_ptr<ExtrinsicData>& motion,
                                                const std::vector<std::shared_ptr<DataT<double>>>& steps) {
  // The whole check comes before any change, so a throw leaves the previous problem untouched. The
  // loop tests `consistent` first and thus never indexes lists of the wrong size. Null extrinsics
  // and steps are refused, but a null correspondence container is allowed and means no
  // observations for that camera and step.
  const std::size_t cameras = intrinsics.size();
  bool consistent = correspondences.size() == cameras && cameraExtrinsics.size() == cameras && pose && motion;
  for (std::size_t i = 0; consistent && i < cameras; ++i)
    consistent = cameraExtrinsics[i] && correspondences[i].size() == steps.size();
  for (const auto& step : steps) consistent = consistent && step;
  if (!consistent)
    throw InternalError(
        "TranslationMotionLineSLMOptimizer::setData: intrinsics, correspondences and camera extrinsics need one entry "
        "per camera, the correspondences one container per time step.");

  resetProblem(0, 0);
  reduceFirstGroup = false;
  TranslationMotionLineSLMFactory factory(&pool_);
  setMotionPoseParameter(factory.createMotionPoseParameter(pose->getTransform(), motion->getT()));
  for (const auto& step : steps) addStepParameter(factory.createStepParameter(*step));
  // Without cameras or steps there is nothing to measure, yet the parameters already exist, so
  // getResult can still return the starting values.
  if (cameras == 0 || steps.empty()) {
    for (std::size_t i = 0; i < cameras; ++i) {
      factory.createIntrinsicBlock(intrinsics[i]);
      factory.createCameraBlock(*cameraExtrinsics[i]);
    }
    return;
  }

  const std::shared_ptr<OptimizationParameter> motionPose = getMotionPoseParameter();
  for (std::size_t i = 0; i < cameras; ++i) {
    const double* intrinsicBlock = factory.createIntrinsicBlock(intrinsics[i]);
    const double* cameraBlock = factory.createCameraBlock(*cameraExtrinsics[i]);
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const std::shared_ptr<OptimizationParameter>& step = firstGroup[k];
      // The order must match what both compute functions read from inputs[0] to inputs[3].
      const double* inputs[4] = {cameraBlock, motionPose->getValuesConst(), step->getValuesConst(), intrinsicBlock};
      auto projection =
          OptimizationIntermediate::create(&MotionLine::computeMotionProjection, 12, inputs, 4, pool_);
      auto derivative =
          OptimizationIntermediate::create(&MotionLine::computeMotionProjectionDerivative, 48, inputs, 4, pool_);
      // Registered before the container is tested, so two cameras and five steps add ten of each
      // even if some have no observations.
      errorIntermediates.push_back(projection);
      jacobianIntermediates.push_back(derivative);
      const auto& container = correspondences[i][k];
      if (!container) continue;
      // Computed at the starting values now, because projectsSoundly reads the output in the loop
      // below.
      projection->compute();
      for (const LineControlPointCorrespondency& c : *container) {
        // Points without candidates or with an undefined residual are left out, and
        // measurementCount counts only the ones kept.
        if (c.hypotheses().empty() || !projectsSoundly(projection->getOutput(), c)) continue;
        factory.createMeasurement(c, step, motionPose, projection->getOutput(), derivative->getOutput(),
                                  measurements);
        ++measurementCount;
      }
    }
  }
}

// Before a problem has been set there is no motion pose and the outputs stay as they are.
// Otherwise pose is replaced as a whole, while motion only has its translation set to m.
void TranslationMotionLineSLMOptimizer::getResult(ExtrinsicData& pose, ExtrinsicData& motion,
                                                  const std::vector<std::shared_ptr<DataT<double>>>& steps) const {
  const auto motionPose = getMotionPoseParameter();
  if (!motionPose) return;
  const double* values = motionPose->getValuesConst();
  pose = ExtrinsicData(PoseParameters::toExtrinsic(values));
  motion.setT(ExtrinsicData::Vector3(values[12], values[13], values[14]));
  // Steps are matched by position; surplus entries on either side are ignored and null ones
  // skipped.
  const std::size_t count = std::min(steps.size(), firstGroup.size());
  for (std::size_t k = 0; k < count; ++k)
    if (steps[k]) steps[k]->setValue(firstGroup[k]->getValuesConst()[0]);
}

}  // namespace KRV
