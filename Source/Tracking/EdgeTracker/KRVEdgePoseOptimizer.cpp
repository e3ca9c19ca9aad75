/*
 * Optimises a pose so that projected model edges fall on their image hypotheses, in eight modes
 * that differ in free parameters and residual. optimize() separates the scale, optimizeEuclidean()
 * picks the mode, and runMode() sizes the pool, runs the mode's setData(), runs the optimiser and
 * reads the pose back. Measurements hold pointers into the pool, to matrices or pose values that
 * change with the pose, so they need no rebuilding between iterations. The sizes in memorySize(),
 * the requests in setData() and the indices in the jacobian functions describe the same layouts
 * and must change together.
 */
#include "EdgeTracker/KRVEdgePoseOptimizer.h"

#include <array>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

#include <immintrin.h>

#include "Base/KRVCpuFeatures.h"
#include "Base/KRVException.h"
#include "EdgeTracker/KRVEdgeLineMeasurement.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameterFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

namespace KRV::PoseLMOptimizer::EdgeTracking {

namespace F = PoseParameterFunctions;

namespace {

constexpr const char* kNoConstraint =
    "Constraint mode is active but no constraint has been defined through an extrinsic.";

constexpr const char* kCameraCounts =
    "PoseLMOptimizer::EdgeTracking: intrinsics, correspondences and camera transforms need one entry per camera";

// The setup functions index correspondences and camera transforms with the index of the
// intrinsics, so unequal lengths have to stop here. Three empty lists pass.
void checkCameraCounts(const EuclideanInput& input) {
  if (input.correspondences.size() != input.intrinsics.size() ||
      input.cameraTransforms.size() != input.intrinsics.size())
    throw InternalError(kCameraCounts);
}

// 2h + 6 pool values per correspondence with h >= 1 hypotheses, over all cameras.
uint64_t correspondenceMemory(const EuclideanInput& input) {
  // Two values for the position of a hypothesis and six for the control block, as
  // makeLineMeasurement() requests them: a point with 3 hypotheses takes 12. Points that the setup
  // later skips as not measurable are counted too, so the sum is an upper bound.
  uint64_t size = 0;
  for (const LineControlPointList& list : input.correspondences)
    for (const LineControlPointCorrespondency* point : list)
      if (!point->hypotheses().empty()) size += 2 * point->hypotheses().size() + 6;
  return size;
}

// `base` is 36 for the pose parameter, plus 12 where the mode has a constraint block. `perCamera`
// is 12 for the projection, the mode's derivativeSize and 18 for the camera's input blocks, for
// example 12 + 36 + 18 = 66 in NoCstr.
uint64_t lineModeMemory(const EuclideanInput& input, uint64_t base, uint64_t perCamera) {
  return base + perCamera * input.intrinsics.size() + correspondenceMemory(input);
}

// How a projection-matrix mode differs from the others.
struct LineMode {
  // Must equal the DIM_P of the optimiser that the mode's setData() receives.
  uint64_t freeDimension;
  OptimizationParameter::UpdateFunction update;
  // Number of values `derivative` yields per camera; `jacobian` reads the same layout by index.
  uint64_t derivativeSize;
  OptimizationIntermediate::ComputeFunction derivative;
  // When set, the constraint extrinsic is required and becomes the fourth input block.
  bool constrained;
  // The derivative reads only [intrinsics, camera transform, constraint].
  bool derivativeWithoutPose;
  OptimizationMeasurementBase::RobustJacobianFunction jacobian;
  // Name of the mode in the verbose line of the planar modes.
  const char* verboseName = nullptr;
};

struct SetUpOptions {
  bool inliersOnly = false;
  bool verbose = false;
};

// Fills the optimiser for one projection-matrix mode: the pose parameter first, then per camera
// the input blocks, the projection with its derivative, and a measurement per usable point. The
// parameter has to exist first because the projections read its values, and a camera's projection
// has to be computed before its points are tested against it.
template <int DIM_P>
void setLineModeData(const LineMode& mode, const EuclideanInput& input, LMOptimizer2<DIM_P, 1>& optimizer,
                     PseudoContiguousMemoryPool& pool, SetUpOptions options = {}) {
  checkCameraCounts(input);
  optimizer.clear();
  optimizer.intermediates.clear();
  optimizer.iterationIntermediates.clear();
  // The residuals read only the pose's projection matrix and the point.
  optimizer.reuseStatesOnRejection = true;
  std::shared_ptr<OptimizationParameter> parameter =
      PoseParameters::makeExtrinsicParameter(input.pose, pool, mode.freeDimension);
  parameter->setUpdateFunctions(mode.update, F::poseBlockSquaredSize);
  optimizer.parameter = parameter;
  double* constraint = nullptr;
  if (mode.constrained) {
    // The check stands before the dereference: a constrained mode without a constraint is reported
    // and not run unconstrained.
    if (!input.constraint) throw InternalError(kNoConstraint);
    constraint = PoseParameters::allocateExtrinsicBlock(*input.constraint, pool);
    parameter->addData(constraint);
  }
  std::size_t measurementCount = 0;
  for (const LineControlPointList& list : input.correspondences) measurementCount += list.size();
  optimizer.measurements.reserve(measurementCount);
  // Every measurement's empty second block.
  const std::shared_ptr<OptimizationParameter> placeholder = OptimizationParameter::create();

  double control[6];
  std::size_t accepted = 0, total = 0;
  for (std::size_t i = 0; i < input.intrinsics.size(); ++i) {
    // An invalid camera transform takes the camera out together with its points; they do not count
    // in the verbose fraction either.
    if (!input.cameraTransforms[i].isValid()) continue;
    double* K = PoseParameters::allocateIntrinsicBlock(input.intrinsics[i], pool);
    double* C = PoseParameters::allocateExtrinsicBlock(input.cameraTransforms[i], pool);
    // The block order is fixed: pose, intrinsics, camera transform, constraint. Unconstrained
    // modes leave the null last entry out through inputCount.
    const double* inputs[4] = {parameter->getValues(), K, C, constraint};
    const std::size_t inputCount = mode.constrained ? 4 : 3;
    std::pair<std::shared_ptr<OptimizationIntermediate>, std::shared_ptr<OptimizationIntermediate>> pair;
    if (mode.derivativeWithoutPose) {
      // The derivative takes three blocks from inputs + 1 on, the last being the constraint, so
      // derivativeWithoutPose may be set only together with constrained; otherwise that block
      // would be null.
      pair.first = OptimizationIntermediate::create(F::projectionMatrixValues, 12, inputs, inputCount, pool);
      pair.second = OptimizationIntermediate::create(mode.derivative, mode.derivativeSize, inputs + 1, 3, pool);
    } else {
      pair = OptimizationIntermediate::createPair(12, F::projectionMatrixValues, mode.derivativeSize,
                                                  mode.derivative, inputs, inputCount, pool);
    }
    addIntermediates(optimizer, pair);
    // The start pose's projection decides which control points can be measured.
    pair.first->compute();
    const double* P = pair.first->getOutput();
    for (const LineControlPointCorrespondency* point : input.correspondences[i]) {
      ++total;
      if (point->hypotheses().empty() || (options.inliersOnly && !point->isInlier())) continue;
      for (int k = 0; k < 3; ++k) {
        control[k] = point->controlPoint()[std::size_t(k)];
        control[3 + k] = point->direction3D()[std::size_t(k)];
      }
      // Behind the camera or with an edge of zero image length the residual
      // is not a number, which would stop the whole optimisation.
      if (!isMeasurable(P, control)) continue;
      optimizer.measurements.emplace_back(parameter, placeholder);
      // The points of a camera share its projection and derivative outputs, so one recomputation
      // per camera serves its whole point list.
      makeLineMeasurement(optimizer.measurements.back(), *point, parameter, pair.first->getOutput(),
                          pair.second->getOutput(), pool, lineDistanceError, mode.jacobian, lineDistanceErrors);
      ++accepted;
    }
  }
  if (options.verbose && mode.verboseName)
    std::cout << "PoseLMOptimizer::EdgeTracking::" << mode.verboseName
              << "::Details::setData,   Fraction of accepted features :" << float(accepted) / float(total)
              << std::endl;
}

// Common run of a mode: `setData` fills the optimiser from a pool of memorySize values, and the
// pose is read from the parameter after the run. The stop code decides whether that pose is marked
// valid.
template <int DIM_P, typename SetData>
ModeResult runMode(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                   bool computeInformationMatrix, uint64_t memorySize, SetData setData) {
  // Declared before the optimiser and so destroyed after it; the measurements hold pointers into
  // this memory.
  PseudoContiguousMemoryPool pool;
  pool.reset(memorySize);
  LMOptimizer2<DIM_P, 1> optimizer;
  optimizer.computeInformationMatrix = computeInformationMatrix;
  // The planar and multi-camera modes overwrite this in their callback before the setup reads it.
  optimizer.verbose = false;
  setData(input, optimizer, pool);
  ModeResult result;
  result.optimizer = optimizer.LMOptimize(settings);
  result.pose = poseFromParameter(optimizer, result.optimizer.stopCode);
  return result;
}

// The two factors of the chain rule: the residual by the 12 values of P, and P by the mode's free
// parameters.
struct Gradient {
  std::array<double, 12> g;
  const double* derivative;
};

// Relies on the data order of makeLineMeasurement(): projection in 0, derivative in 1, control
// block in 2.
Gradient gradientOf(void** data, const double* candidate) {
  return {lineDistanceGradient(static_cast<const double*>(data[0]), static_cast<const double*>(data[2]), candidate),
          static_cast<const double*>(data[1])};
}

}  // namespace

// Stop codes 1, 2 and 3 mark the pose as valid. With other codes the last parameter values are
// still returned, flagged invalid.
template <int DIM_P>
EuclideanTransform poseFromParameter(const LMOptimizer2<DIM_P, 1>& optimizer, int32_t status) {
  EuclideanTransform pose = PoseParameters::toExtrinsic(optimizer.parameter->getValuesConst());
  pose.setValid(status == 1 || status == 2 || status == 3);
  return pose;
}

// The template is defined in this source file, so other translation units link against these
// instantiations; 1, 2, 3, 4 and 6 are the parameter counts of the modes.
template KW_EXPORT EuclideanTransform poseFromParameter<1>(const LMOptimizer2<1, 1>&, int32_t);
template KW_EXPORT EuclideanTransform poseFromParameter<2>(const LMOptimizer2<2, 1>&, int32_t);
template KW_EXPORT EuclideanTransform poseFromParameter<3>(const LMOptimizer2<3, 1>&, int32_t);
template KW_EXPORT EuclideanTransform poseFromParameter<4>(const LMOptimizer2<4, 1>&, int32_t);
template KW_EXPORT EuclideanTransform poseFromParameter<6>(const LMOptimizer2<6, 1>&, int32_t);

// ---- mode 0: six parameters, rotation about the model origin ----------------------------

namespace NoCstr {
namespace Details {
// Chain rule over P. A turn about the model origin leaves p unchanged, so the rotation sums run
// over the nine values of M and the translation sums over p. J[1], for example, adds g[k] *
// derivative[3 k + 1] for k = 0 to 8, and J[4] adds g[9 + k] * derivative[28 + 3 k] for k = 0 to
// 2.
void jacobian(const double*, const double*, void** data, const double* candidate, double* J, double*) {
  const Gradient d = gradientOf(data, candidate);
  for (int i = 0; i < 3; ++i) {
    double rotation = 0.0, translation = 0.0;
    for (int k = 0; k < 9; ++k) rotation += d.g[std::size_t(k)] * d.derivative[3 * k + i];
    for (int k = 0; k < 3; ++k) translation += d.g[std::size_t(9 + k)] * d.derivative[27 + 3 * k + i];
    J[i] = rotation;
    J[3 + i] = translation;
  }
}

const LineMode kMode{6, F::updatePose6Dof, 36, F::projectionDerivatives6Dof, false, false, jacobian};

void setData(const EuclideanInput& input, LMOptimizer2<6, 1>& optimizer, PseudoContiguousMemoryPool& pool) {
  setLineModeData(kMode, input, optimizer, pool);
}
uint64_t memorySize(const EuclideanInput& input) { return lineModeMemory(input, 36, 66); }
}  // namespace Details

ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                    bool computeInformationMatrix) {
  return runMode<6>(input, settings, computeInformationMatrix, Details::memorySize(input), Details::setData);
}
}  // namespace NoCstr

// ---- mode 4: six parameters, increment in the camera frame ------------------------------

namespace CameraCentered {
namespace Details {
// A turn in the camera frame also swings the translation, so p depends on both increments and has
// six derivatives per row: for row k = 1 the rotation reads 33 to 35 and the translation 36 to 38.
// That makes 27 + 18 = 45 values.
void jacobian(const double*, const double*, void** data, const double* candidate, double* J, double*) {
  const Gradient d = gradientOf(data, candidate);
  for (int i = 0; i < 3; ++i) {
    double rotation = 0.0, translation = 0.0;
    for (int k = 0; k < 9; ++k) rotation += d.g[std::size_t(k)] * d.derivative[3 * k + i];
    for (int k = 0; k < 3; ++k) {
      rotation += d.g[std::size_t(9 + k)] * d.derivative[27 + 6 * k + i];
      translation += d.g[std::size_t(9 + k)] * d.derivative[30 + 6 * k + i];
    }
    J[i] = rotation;
    J[3 + i] = translation;
  }
}

const LineMode kMode{6, F::updatePoseCameraCentred, 45, F::projectionDerivativesCameraCentred, false, false, jacobian};

void setData(const EuclideanInput& input, LMOptimizer2<6, 1>& optimizer, PseudoContiguousMemoryPool& pool) {
  setLineModeData(kMode, input, optimizer, pool);
}
uint64_t memorySize(const EuclideanInput& input) { return lineModeMemory(input, 36, 75); }
}  // namespace Details

ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                    bool computeInformationMatrix) {
  return runMode<6>(input, settings, computeInformationMatrix, Details::memorySize(input), Details::setData);
}
}  // namespace CameraCentered

// ---- mode 1: displacement along the constraint's translation ----------------------------

namespace DirectionCstr {
namespace Details {
// The displacement moves p and leaves M as it is, so of the twelve gradient values the last three
// count, weighted with the image of the direction.
void jacobian(const double*, const double*, void** data, const double* candidate, double* J, double*) {
  const Gradient d = gradientOf(data, candidate);
  J[0] = d.g[9] * d.derivative[0] + d.g[10] * d.derivative[1] + d.g[11] * d.derivative[2];
}

// The image of the direction does not depend on the pose, so the derivative is set up without it.
const LineMode kMode{1, F::updateTranslationAlongDirection, 3, F::directionImageValues, true, true, jacobian};

void setData(const EuclideanInput& input, LMOptimizer2<1, 1>& optimizer, PseudoContiguousMemoryPool& pool) {
  setLineModeData(kMode, input, optimizer, pool);
}
uint64_t memorySize(const EuclideanInput& input) { return lineModeMemory(input, 48, 33); }
}  // namespace Details

ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                    bool computeInformationMatrix) {
  return runMode<1>(input, settings, computeInformationMatrix, Details::memorySize(input), Details::setData);
}
}  // namespace DirectionCstr

// ---- mode 6: angle about the constraint's third axis and translation --------------------

namespace OneDRotationCstr {
namespace Details {
// J[0] is the angle, which reaches P through M alone; J[1] to J[3] are the translation, which
// reaches it through p. The nine angle derivatives come first, then a 3x3 block row by row: J[2]
// reads entries 10, 13 and 16.
void jacobian(const double*, const double*, void** data, const double* candidate, double* J, double*) {
  const Gradient d = gradientOf(data, candidate);
  double angle = 0.0;
  for (int k = 0; k < 9; ++k) angle += d.g[std::size_t(k)] * d.derivative[k];
  J[0] = angle;
  for (int i = 0; i < 3; ++i) {
    double translation = 0.0;
    for (int k = 0; k < 3; ++k) translation += d.g[std::size_t(9 + k)] * d.derivative[9 + 3 * k + i];
    J[1 + i] = translation;
  }
}

const LineMode kMode{4, F::updatePoseAboutAxis, 18, F::projectionDerivativesAboutAxis, true, false, jacobian};

void setData(const EuclideanInput& input, LMOptimizer2<4, 1>& optimizer, PseudoContiguousMemoryPool& pool) {
  setLineModeData(kMode, input, optimizer, pool);
}
uint64_t memorySize(const EuclideanInput& input) { return lineModeMemory(input, 48, 48); }
}  // namespace Details

ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                    bool computeInformationMatrix) {
  return runMode<4>(input, settings, computeInformationMatrix, Details::memorySize(input), Details::setData);
}
}  // namespace OneDRotationCstr

// ---- mode 2: translation parallel to the constraint plane -------------------------------

namespace PlanarCstr {
namespace Details {
// Two in-plane displacements move p alone. The derivative is a 3x2 block by rows, so J[1] reads
// entries 1, 3 and 5.
void jacobian(const double*, const double*, void** data, const double* candidate, double* J, double*) {
  const Gradient d = gradientOf(data, candidate);
  for (int c = 0; c < 2; ++c) {
    double translation = 0.0;
    for (int r = 0; r < 3; ++r) translation += d.g[std::size_t(9 + r)] * d.derivative[2 * r + c];
    J[c] = translation;
  }
}

const LineMode kMode{2,    F::updateTranslationInPlane, 6, F::planeTranslationImageValues, true, true, jacobian,
                     "PlanarCstr"};

void setData(const EuclideanInput& input, LMOptimizer2<2, 1>& optimizer, PseudoContiguousMemoryPool& pool,
             bool inliersOnly) {
  setLineModeData(kMode, input, optimizer, pool, {inliersOnly, optimizer.verbose});
}
uint64_t memorySize(const EuclideanInput& input) { return lineModeMemory(input, 48, 36); }
}  // namespace Details

ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings, bool inliersOnly,
                    bool computeInformationMatrix, bool verbose) {
  return runMode<2>(input, settings, computeInformationMatrix, Details::memorySize(input),
                    [inliersOnly, verbose](const EuclideanInput& in, LMOptimizer2<2, 1>& optimizer,
                                           PseudoContiguousMemoryPool& pool) {
                      // runMode() has just set verbose to false and setData() reads it, so the
                      // caller's choice is assigned first.
                      optimizer.verbose = verbose;
                      Details::setData(in, optimizer, pool, inliersOnly);
                    });
}
}  // namespace PlanarCstr

// ---- mode 3: in-plane translation and turn about the plane normal -----------------------

namespace PlanarRotationCstr {
namespace Details {
// The angle comes first with nine derivatives of M, then a 3x2 block for the in-plane shift: J[2]
// reads entries 10, 12 and 14. The shape is that of OneDRotationCstr with one translation less.
void jacobian(const double*, const double*, void** data, const double* candidate, double* J, double*) {
  const Gradient d = gradientOf(data, candidate);
  double angle = 0.0;
  for (int k = 0; k < 9; ++k) angle += d.g[std::size_t(k)] * d.derivative[k];
  J[0] = angle;
  for (int c = 0; c < 2; ++c) {
    double translation = 0.0;
    for (int r = 0; r < 3; ++r) translation += d.g[std::size_t(9 + r)] * d.derivative[9 + 2 * r + c];
    J[1 + c] = translation;
  }
}

const LineMode kMode{3,    F::updatePosePlanarMotion, 15, F::projectionDerivativesPlanarMotion, true, false, jacobian,
                     "PlanarRotationCstr"};

void setData(const EuclideanInput& input, LMOptimizer2<3, 1>& optimizer, PseudoContiguousMemoryPool& pool,
             bool inliersOnly) {
  setLineModeData(kMode, input, optimizer, pool, {inliersOnly, optimizer.verbose});
}
uint64_t memorySize(const EuclideanInput& input) { return lineModeMemory(input, 48, 45); }
}  // namespace Details

ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings, bool inliersOnly,
                    bool computeInformationMatrix, bool verbose) {
  return runMode<3>(input, settings, computeInformationMatrix, Details::memorySize(input),
                    [inliersOnly, verbose](const EuclideanInput& in, LMOptimizer2<3, 1>& optimizer,
                                           PseudoContiguousMemoryPool& pool) {
                      optimizer.verbose = verbose;
                      Details::setData(in, optimizer, pool, inliersOnly);
                    });
}
}  // namespace PlanarRotationCstr

// ---- mode 8: first camera only, pinhole, nearest hypothesis in the image ----------------

namespace Monocular {

namespace {

// P = K [R | t] of the pose block under the pinhole fx, fy, cx, cy.
std::array<double, 12> pinholeProjection(const double* pose, const double* intrinsics) {
  // The pose block holds R by rows in 0 to 8 and t in 9 to 11, and P comes out in the same layout.
  // Row 0 of P is fx times row 0 of R plus cx times row 2; with fx = 500, cx = 320 and t = (0.1,
  // 0, 2) entry 9 becomes 50 + 640 = 690.
  const double fx = intrinsics[0], fy = intrinsics[1], cx = intrinsics[2], cy = intrinsics[3];
  std::array<double, 12> P{};
  for (int c = 0; c < 3; ++c) {
    P[std::size_t(c)] = fx * pose[c] + cx * pose[6 + c];
    P[std::size_t(3 + c)] = fy * pose[3 + c] + cy * pose[6 + c];
    P[std::size_t(6 + c)] = pose[6 + c];
  }
  P[9] = fx * pose[9] + cx * pose[11];
  P[10] = fy * pose[10] + cy * pose[11];
  P[11] = pose[11];
  return P;
}

// K y for the pinhole.
std::array<double, 3> applyK(const double* intrinsics, const std::array<double, 3>& y) {
  return {intrinsics[0] * y[0] + intrinsics[2] * y[2], intrinsics[1] * y[1] + intrinsics[3] * y[2], y[2]};
}

}  // namespace

// P is built here from the current pose and not taken from an intermediate. lineDistanceError()
// reads slots 0 and 2 of its data, so slot 1 is null. The control block, the intrinsics and the
// image position come from slots 0, 1 and 2 of this measurement.
void error(const double* values, const double*, double* out, void** data) {
  const std::array<double, 12> P = pinholeProjection(values, static_cast<const double*>(data[1]));
  void* lineData[3] = {const_cast<double*>(P.data()), nullptr, data[0]};
  lineDistanceError(nullptr, nullptr, lineData, static_cast<const double*>(data[2]), out);
}

// Derivatives for a rotation and then a shift in the camera frame, matching
// updatePoseCameraCentred in setData(). The gradient by P is chained with K times the change of [R
// | t], column by column.
void jacobian(const double* values, const double*, double* J, double*, void** data) {
  const double* intrinsics = static_cast<const double*>(data[1]);
  const std::array<double, 12> P = pinholeProjection(values, intrinsics);
  const std::array<double, 12> g =
      lineDistanceGradient(P.data(), static_cast<const double*>(data[0]), static_cast<const double*>(data[2]));
  // Camera-frame increments: d[R | t]/dw_j = e_j x [R | t], dt/dv_j = e_j.
  for (int j = 0; j < 3; ++j) {
    double rotation = 0.0;
    for (int c = 0; c < 4; ++c) {
      const std::array<double, 3> y =
          c < 3 ? std::array<double, 3>{values[c], values[3 + c], values[6 + c]}
                : std::array<double, 3>{values[9], values[10], values[11]};
      // The cross product e_j x y written out: for j = 0 it is (0, -y[2], y[1]), and entry j stays
      // 0.
      std::array<double, 3> turned{};
      const int a = (j + 1) % 3, b = (j + 2) % 3;
      turned[std::size_t(a)] = -y[std::size_t(b)];
      turned[std::size_t(b)] = y[std::size_t(a)];
      const std::array<double, 3> k = applyK(intrinsics, turned);
      for (int r = 0; r < 3; ++r) rotation += g[std::size_t(c < 3 ? 3 * r + c : 9 + r)] * k[std::size_t(r)];
    }
    std::array<double, 3> e{};
    e[std::size_t(j)] = 1.0;
    const std::array<double, 3> k = applyK(intrinsics, e);
    J[j] = rotation;
    J[3 + j] = g[9] * k[0] + g[10] * k[1] + g[11] * k[2];
  }
}

void errorAndJacobian(const double* values, const double* values2, double* out, double* J, double* J2,
                      void** data) {
  error(values, values2, out, data);
  jacobian(values, values2, J, J2, data);
}

// Writes the hypothesis closest to the control point projected with the pose in data[3]. Nearness
// is measured to the point, not to the line, with squared distances: for a projection at (100, 50)
// the hypotheses (103, 54) and (98, 50) give 25 and 4, and the second wins. Ties keep the earlier
// one.
bool selectNearestHypothesis(const double* hypotheses, const uint64_t* counts, void** data, double* selected) {
  const double* X = static_cast<const double*>(data[0]);
  const double* intrinsics = static_cast<const double*>(data[1]);
  const double* pose = static_cast<const double*>(data[3]);
  const double z = pose[6] * X[0] + pose[7] * X[1] + pose[8] * X[2] + pose[11];
  const double u = intrinsics[0] * (pose[0] * X[0] + pose[1] * X[1] + pose[2] * X[2] + pose[9]) / z + intrinsics[2];
  const double v = intrinsics[1] * (pose[3] * X[0] + pose[4] * X[1] + pose[5] * X[2] + pose[10]) / z + intrinsics[3];
  // At least one hypothesis is a precondition, since entry 0 is read even when counts[0] is 0;
  // setData() skips points without hypotheses.
  uint64_t best = 0;
  double bestDistance = 0.0;
  for (uint64_t k = 0; k < counts[0]; ++k) {
    const double dx = hypotheses[2 * k] - u, dy = hypotheses[2 * k + 1] - v;
    const double d = dx * dx + dy * dy;
    if (k == 0 || d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  selected[0] = hypotheses[2 * best];
  selected[1] = hypotheses[2 * best + 1];
  return true;
}

namespace Details {

// Uses the first camera's intrinsics and points; the camera transforms are checked for their
// number but not applied. Unlike the projection-matrix modes it registers no intermediates, since
// the residual builds P from the parameter's values.
void setData(const EuclideanInput& input, LMOptimizer2<6, 1>& optimizer, PseudoContiguousMemoryPool& pool) {
  checkCameraCounts(input);
  // Three empty lists satisfy the count check, but front() needs an element.
  if (input.intrinsics.empty()) throw InternalError(kCameraCounts);
  optimizer.clear();
  optimizer.intermediates.clear();
  optimizer.iterationIntermediates.clear();
  std::shared_ptr<OptimizationParameter> parameter = PoseParameters::makeExtrinsicParameter(input.pose, pool, 6);
  parameter->setUpdateFunctions(F::updatePoseCameraCentred, F::poseBlockSquaredSize);
  optimizer.parameter = parameter;
  double* intrinsics = pool.requestMemory(14);
  PoseParameters::writeIntrinsic(input.intrinsics.front(), intrinsics);
  optimizer.measurements.reserve(input.correspondences.front().size());
  // Every measurement's empty second block.
  const std::shared_ptr<OptimizationParameter> placeholder = OptimizationParameter::create();
  for (const LineControlPointCorrespondency* point : input.correspondences.front()) {
    const auto& hypotheses = point->hypotheses();
    if (hypotheses.empty()) continue;
    double* control = pool.requestMemory(6);
    for (int k = 0; k < 3; ++k) {
      control[k] = point->controlPoint()[std::size_t(k)];
      control[3 + k] = point->direction3D()[std::size_t(k)];
    }
    double* positions = pool.requestMemory(2 * hypotheses.size());
    for (std::size_t k = 0; k < hypotheses.size(); ++k) {
      positions[2 * k] = hypotheses[k].x;
      positions[2 * k + 1] = hypotheses[k].y;
    }
    double* observation = pool.requestMemory(1);
    // error() finds the hypothesis through the data and takes no candidate, so the candidate is a
    // fixed zero.
    observation[0] = 0.0;
    double* selected = pool.requestMemory(2);
    // Fills `selected` for the start pose, so that the first residual has a position to read. The
    // pointer order equals that of the data added to the check below, because
    // selectNearestHypothesis() reads its blocks by index. The temporary arrays live until the
    // call returns.
    selectNearestHypothesis(positions, std::vector<uint64_t>{hypotheses.size()}.data(),
                            std::array<void*, 4>{control, intrinsics, selected, parameter->getValues()}.data(),
                            selected);
    // Behind the camera or with an edge of zero image length: no measurement.
    const std::array<double, 12> P = pinholeProjection(parameter->getValues(), intrinsics);
    if (!isMeasurable(P.data(), control)) continue;
    OptimizationMeasurementT<1>& m = optimizer.measurements.emplace_back(parameter, placeholder);
    m.setCandidate(observation, 1.0);
    m.addData(control);
    m.addData(intrinsics);
    MeasurementValidityCheck check(selected, positions, {hypotheses.size()}, selectNearestHypothesis);
    check.addData(control);
    check.addData(intrinsics);
    check.addData(selected);
    check.addData(parameter->getValues());
    m.setValidityCheck(check);
    m.addData(parameter->getValues());
    m.setFunctions(error, jacobian, errorAndJacobian);
  }
}

uint64_t memorySize(const EuclideanInput& input) {
  // 36 for the pose parameter and 14 for the intrinsics. A point adds 2 per hypothesis and 9 more:
  // control block 6, observation 1, selected position 2.
  uint64_t size = 50;
  if (!input.correspondences.empty())
    for (const LineControlPointCorrespondency* point : input.correspondences.front())
      if (!point->hypotheses().empty()) size += 2 * point->hypotheses().size() + 9;
  return size;
}

}  // namespace Details

ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                    bool computeInformationMatrix) {
  return runMode<6>(input, settings, computeInformationMatrix, Details::memorySize(input), Details::setData);
}

}  // namespace Monocular

// ---- mode 5: six parameters over all cameras, image normals fixed at the start ----------

namespace MultiCamera {

namespace {

// K R and K t of the start transform, the same for every point of a camera.
struct StartProjection {
  OXM::Math::MatrixF<double, 3, 3> M;
  OXM::Math::VectorF<double, 3> p;
};

// `start` maps model points into this camera, so the camera transform must already be multiplied
// in, as setData() does.
StartProjection startProjection(const IntrinsicData& intrinsics, const EuclideanTransform& start) {
  const auto K = intrinsics.getK();
  return {K * start.getRotationMatrix(), K * start.getTranslation()};
}

// (dx, dy) is the image direction times w squared; the positive factor vanishes in the division by
// n. A direction of (3, 4) gives the normal (-0.8, 0.6), which matches the sign of
// lineDistanceError(). With n = 0 the result is not a number, so isMeasurable() has to be asked
// first.
std::array<double, 2> edgeNormal(const LineControlPointCorrespondency& point, const StartProjection& start) {
  const auto& M = start.M;
  const auto& p = start.p;
  const auto& X = point.controlPoint();
  const auto& E = point.direction3D();
  const auto row = [&M](int r, const std::array<double, 3>& v) {
    return M(std::size_t(r), 0) * v[0] + M(std::size_t(r), 1) * v[1] + M(std::size_t(r), 2) * v[2];
  };
  const double w = row(2, X) + p[2];
  const double dx = w * row(0, E) - row(2, E) * (row(0, X) + p[0]);
  const double dy = w * row(1, E) - row(2, E) * (row(1, X) + p[1]);
  const double n = std::sqrt(dx * dx + dy * dy);
  return {-dy / n, dx / n};
}

}  // namespace

std::array<double, 2> computeEdgeNormal(const LineControlPointCorrespondency& point, const IntrinsicData& intrinsics,
                                        const EuclideanTransform& start) {
  return edgeNormal(point, startProjection(intrinsics, start));
}

namespace {

// Projected point (x, y), its homogeneous w, and s, the component of (x, y) along the normal.
// `block` holds the model point in 0 to 2 and the normal in 3 and 4.
struct FixedNormalPoint {
  double x, y, w, s;
  const double* block;
};

// Two doubles computed side by side; each lane is rounded exactly as the same
// scalar operation would be, so pairing the x and y or the k and k + 1
// halves of the formulas changes no bit.
using Pair = double __attribute__((vector_size(16)));

// Copies through memcpy because the derivative array is also read from odd positions, where a
// direct Pair access would need 16-byte alignment.
inline Pair load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline FixedNormalPoint projectFixed(void** data) {
  const double* P = static_cast<const double*>(data[0]);
  const double* b = static_cast<const double*>(data[2]);
  const double w = P[6] * b[0] + P[7] * b[1] + P[8] * b[2] + P[11];
  const Pair xy = Pair{P[0] * b[0] + P[1] * b[1] + P[2] * b[2] + P[9], P[3] * b[0] + P[4] * b[1] + P[5] * b[2] + P[10]} /
                  Pair{w, w};
  return {xy[0], xy[1], w, xy[0] * b[3] + xy[1] * b[4], b};
}

// computeError for every candidate, the point projected once.
void computeErrors(const double*, const double*, void** data, const double* const* candidates, std::size_t count,
                   double* out) {
  const FixedNormalPoint q = projectFixed(data);
  for (std::size_t k = 0; k < count; ++k) {
    const double* o = candidates[k];
    out[k] = (q.x - o[0]) * q.block[3] + (q.y - o[1]) * q.block[4];
  }
}

}  // namespace

// The normal is constant, so the signed distance is linear in the projected point, unlike
// lineDistanceError(), whose direction turns with the pose.
void computeError(const double*, const double*, void** data, const double* o, double* out) {
  const FixedNormalPoint q = projectFixed(data);
  out[0] = (q.x - o[0]) * q.block[3] + (q.y - o[1]) * q.block[4];
}

// The candidate enters the residual as a constant and drops out of the derivative, so its
// parameter stays unnamed. The derivative layout is that of CameraCentered: 27 values for M, then
// six per row of p.
void computeJacobian(const double*, const double*, void** data, const double*, double* J, double*) {
  const FixedNormalPoint q = projectFixed(data);
  const double* G = static_cast<const double*>(data[1]);
  const double* X = q.block;
  const Pair normal = Pair{q.block[3], q.block[4]} / Pair{q.w, q.w};
  // Residual by the homogeneous x, y and w. The last one is -s / w and not divided by w twice,
  // because the x and y inside s are already divided by w.
  const double rowFactor[3] = {normal[0], normal[1], -q.s / q.w};
  // For k = 0 .. 2: rotation k sums rowFactor[r] X[c] G[3 (3 r + c) + k] over
  // r and c, each row followed by rowFactor[r] G[27 + 6 r + k], and
  // translation k sums rowFactor[r] G[30 + 6 r + k], both from 0 in that
  // order. k = 0 and 1 side by side, k = 2 alone.
  Pair rotation = {0.0, 0.0}, translation = {0.0, 0.0};
  double rotation2 = 0.0, translation2 = 0.0;
  for (int r = 0; r < 3; ++r) {
    const double f = rowFactor[r];
    const Pair F = {f, f};
    for (int c = 0; c < 3; ++c) {
      const double weighted = f * X[c];
      const double* g = G + 3 * (3 * r + c);
      rotation += Pair{weighted, weighted} * load(g);
      rotation2 += weighted * g[2];
    }
    rotation += F * load(G + 27 + 6 * r);
    rotation2 += f * G[29 + 6 * r];
    translation += F * load(G + 30 + 6 * r);
    translation2 += f * G[32 + 6 * r];
  }
  J[0] = rotation[0];
  J[1] = rotation[1];
  J[2] = rotation2;
  J[3] = translation[0];
  J[4] = translation[1];
  J[5] = translation2;
}

namespace {

// computeJacobian of four points under the same projection and derivatives,
// one point per lane: every lane takes the same operations in the same order
// as computeJacobian does for its point.
[[gnu::target("avx2")]] inline __m256d all(double v) { return _mm256_set1_pd(v); }

// Value i of the four blocks.
[[gnu::target("avx2")]] inline __m256d lane(const double* const* blocks, int i) {
  // _mm256_set_pd takes the highest lane first, so blocks[0] ends up in lane 0.
  return _mm256_set_pd(blocks[3][i], blocks[2][i], blocks[1][i], blocks[0][i]);
}

// P[3 r] X0 + P[3 r + 1] X1 + P[3 r + 2] X2 + offset, summed from the left.
[[gnu::target("avx2")]] inline __m256d projectionRow(const double* P, int r, const __m256d* X, double offset) {
  const __m256d sum = _mm256_add_pd(_mm256_mul_pd(all(P[3 * r]), X[0]), _mm256_mul_pd(all(P[3 * r + 1]), X[1]));
  return _mm256_add_pd(_mm256_add_pd(sum, _mm256_mul_pd(all(P[3 * r + 2]), X[2])), all(offset));
}

// P and G serve four points at once, so the caller must make sure that the points belong to the
// same camera. blocks[j] and J[j] go with lane j.
[[gnu::target("avx2")]] void jacobiansOfFour(const double* P, const double* G, const double* const* blocks,
                                             double* const* J) {
  const __m256d X[3] = {lane(blocks, 0), lane(blocks, 1), lane(blocks, 2)};
  const __m256d n0 = lane(blocks, 3), n1 = lane(blocks, 4);
  const __m256d w = projectionRow(P, 2, X, P[11]);
  const __m256d x = _mm256_div_pd(projectionRow(P, 0, X, P[9]), w);
  const __m256d y = _mm256_div_pd(projectionRow(P, 1, X, P[10]), w);
  const __m256d s = _mm256_add_pd(_mm256_mul_pd(x, n0), _mm256_mul_pd(y, n1));
  // The xor with -0.0 flips the sign bit, exactly as the scalar negation does; 0 - s would give +0
  // instead of -0 for s = 0.
  const __m256d rowFactor[3] = {_mm256_div_pd(n0, w), _mm256_div_pd(n1, w),
                                _mm256_div_pd(_mm256_xor_pd(s, _mm256_set1_pd(-0.0)), w)};
  __m256d rotation[3], translation[3];
  for (int k = 0; k < 3; ++k) rotation[k] = translation[k] = _mm256_setzero_pd();
  for (int r = 0; r < 3; ++r) {
    const __m256d f = rowFactor[r];
    for (int c = 0; c < 3; ++c) {
      const __m256d weighted = _mm256_mul_pd(f, X[c]);
      const double* g = G + 3 * (3 * r + c);
      // Multiplication and addition stay separate: a fused operation rounds once and could give
      // other bits than computeJacobian().
      for (int k = 0; k < 3; ++k) rotation[k] = _mm256_add_pd(rotation[k], _mm256_mul_pd(weighted, all(g[k])));
    }
    for (int k = 0; k < 3; ++k) {
      rotation[k] = _mm256_add_pd(rotation[k], _mm256_mul_pd(f, all(G[27 + 6 * r + k])));
      translation[k] = _mm256_add_pd(translation[k], _mm256_mul_pd(f, all(G[30 + 6 * r + k])));
    }
  }
  // _mm256_store_pd needs 32-byte alignment. The rows are per derivative, so the copy below
  // transposes them to one row per point.
  alignas(32) double values[6][4];
  for (int k = 0; k < 3; ++k) {
    _mm256_store_pd(values[k], rotation[k]);
    _mm256_store_pd(values[3 + k], translation[k]);
  }
  for (int j = 0; j < 4; ++j)
    for (int k = 0; k < 6; ++k) J[j][k] = values[k][j];
}

}  // namespace

// Works four at a time while the points share projection and derivative, and singly for the rest.
// With 10 points of one camera and AVX2, points 0 to 7 take two vector steps and points 8 and 9
// the scalar loop.
void computeJacobians(const double* values1, const double* values2, void** const* data,
                      const double* const* candidates, std::size_t count, double* const* J) {
  std::size_t k = 0;
  // Tested at run time, since jacobiansOfFour() is compiled for AVX2 whatever the rest of the
  // build targets.
  if (cpuHasAVX2()) {
    for (; k + 4 <= count; k += 4) {
      void** const* d = data + k;
      // Equal pointers in slots 0 and 1 mean the same camera. A group that straddles two cameras
      // ends the vector path, and the remaining points go through the scalar loop.
      const bool shared = d[1][0] == d[0][0] && d[2][0] == d[0][0] && d[3][0] == d[0][0] &&
                          d[1][1] == d[0][1] && d[2][1] == d[0][1] && d[3][1] == d[0][1];
      if (!shared) break;
      const double* blocks[4] = {static_cast<const double*>(d[0][2]), static_cast<const double*>(d[1][2]),
                                 static_cast<const double*>(d[2][2]), static_cast<const double*>(d[3][2])};
      jacobiansOfFour(static_cast<const double*>(d[0][0]), static_cast<const double*>(d[0][1]), blocks, J + k);
    }
  }
  for (; k < count; ++k) computeJacobian(values1, values2, data[k], candidates[k], J[k], nullptr);
}

namespace Details {

uint64_t memorySize(const EuclideanInput& input) {
  // 75 per camera is 12 + 45 + 18, counted for invalid cameras too; a point adds 2 per hypothesis
  // and 5 for its model point and normal.
  uint64_t size = 36 + 75 * uint64_t(input.correspondences.size());
  for (const LineControlPointList& list : input.correspondences)
    for (const LineControlPointCorrespondency* point : list)
      if (!point->hypotheses().empty()) size += 2 * point->hypotheses().size() + 5;
  return size;
}

// Differs from setLineModeData() in the point block: a normal computed once from the start pose
// takes the place of the 3D direction, and computeError() with its relatives takes the place of
// lineDistanceError().
void setData(const EuclideanInput& input, LMOptimizer2<6, 1>& optimizer, PseudoContiguousMemoryPool& pool,
             bool inliersOnly) {
  checkCameraCounts(input);
  optimizer.clear();
  optimizer.intermediates.clear();
  optimizer.iterationIntermediates.clear();
  // The residuals read only the pose's projection matrix and the point with
  // its fixed normal.
  optimizer.reuseStatesOnRejection = true;
  std::shared_ptr<OptimizationParameter> parameter = PoseParameters::makeExtrinsicParameter(input.pose, pool, 6);
  parameter->setUpdateFunctions(F::updatePoseCameraCentred, F::poseBlockSquaredSize);
  optimizer.parameter = parameter;
  std::size_t measurementCount = 0;
  for (const LineControlPointList& list : input.correspondences) measurementCount += list.size();
  optimizer.measurements.reserve(measurementCount);
  // Every measurement's empty second block.
  const std::shared_ptr<OptimizationParameter> placeholder = OptimizationParameter::create();
  std::size_t accepted = 0, total = 0;
  for (std::size_t i = 0; i < input.intrinsics.size(); ++i) {
    double* K = PoseParameters::allocateIntrinsicBlock(input.intrinsics[i], pool);
    if (!input.cameraTransforms[i].isValid()) continue;
    double* C = PoseParameters::allocateExtrinsicBlock(input.cameraTransforms[i], pool);
    const double* inputs[3] = {parameter->getValues(), K, C};
    const auto pair = OptimizationIntermediate::createPair(12, F::projectionMatrixValues, 45,
                                                           F::projectionDerivativesCameraCentred, inputs, 3, pool);
    addIntermediates(optimizer, pair);
    pair.first->compute();
    // One K R and K t for the camera at the start pose; the normals taken from it are not updated
    // when the pose moves.
    const StartProjection start = startProjection(input.intrinsics[i], input.cameraTransforms[i] * input.pose);
    double control[6];
    for (const LineControlPointCorrespondency* point : input.correspondences[i]) {
      ++total;
      if ((inliersOnly && !point->isInlier()) || point->hypotheses().empty()) continue;
      for (int k = 0; k < 3; ++k) {
        control[k] = point->controlPoint()[std::size_t(k)];
        control[3 + k] = point->direction3D()[std::size_t(k)];
      }
      // Behind the camera or with an edge of zero image length the normal is
      // not a number, which would stop the whole optimisation.
      if (!isMeasurable(pair.first->getOutput(), control)) continue;
      const std::array<double, 2> normal = edgeNormal(*point, start);
      OptimizationMeasurementT<1>& m = optimizer.measurements.emplace_back(parameter, placeholder);
      m.reserve(point->hypotheses().size(), 3);
      for (const LineControlPointHypothesis& h : point->hypotheses()) {
        double* position = pool.requestMemory(2);
        position[0] = h.x;
        position[1] = h.y;
        m.addCandidate(position, h.weight);
      }
      double* block = pool.requestMemory(5);
      std::copy(control, control + 3, block);
      block[3] = normal[0];
      block[4] = normal[1];
      m.addData(pair.first->getOutput());
      m.addData(pair.second->getOutput());
      m.addData(block);
      m.setRobustFunctions(computeError, computeJacobian);
      // The batch functions must return what the single ones return, so a change in computeError()
      // or computeJacobian() has to be repeated in them.
      m.setRobustErrorsFunction(computeErrors);
      m.setRobustJacobiansFunction(computeJacobians);
      ++accepted;
    }
  }
  if (optimizer.verbose)
    std::cout << "PoseLMOptimizer::EdgeTracking::Monocular::Details::setData,   Fraction of accepted features :"
              << float(accepted) / float(total) << std::endl;
}

}  // namespace Details

ModeResult optimize(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings, bool inliersOnly,
                    bool computeInformationMatrix, bool verbose) {
  return runMode<6>(input, settings, computeInformationMatrix, Details::memorySize(input),
                    [inliersOnly, verbose](const EuclideanInput& in, LMOptimizer2<6, 1>& optimizer,
                                           PseudoContiguousMemoryPool& pool) {
                      optimizer.verbose = verbose;
                      Details::setData(in, optimizer, pool, inliersOnly);
                    });
}

}  // namespace MultiCamera

// ---- dispatcher and entry ----------------------------------------------------------------

EuclideanResult optimizeEuclidean(const EuclideanInput& input, const LMOptimizerSettingsT<1>& settings,
                                  uint32_t mode, bool computeInformationMatrix) {
  const EuclideanInput copy = input;
  ModeResult result;
  // The planar and multi-camera modes run here without the inlier filter and without verbose
  // output. A mode value outside the list throws.
  switch (mode) {
    case NO_CONSTRAINT:
      result = NoCstr::optimize(copy, settings, computeInformationMatrix);
      break;
    case DIRECTION_CONSTRAINT:
      result = DirectionCstr::optimize(copy, settings, computeInformationMatrix);
      break;
    case CAMERA_CENTERED:
      result = CameraCentered::optimize(copy, settings, computeInformationMatrix);
      break;
    case ONE_D_ROTATION_CONSTRAINT:
      result = OneDRotationCstr::optimize(copy, settings, computeInformationMatrix);
      break;
    case PLANAR_CONSTRAINT:
      result = PlanarCstr::optimize(copy, settings, false, computeInformationMatrix, false);
      break;
    case PLANAR_ROTATION_CONSTRAINT:
      result = PlanarRotationCstr::optimize(copy, settings, false, computeInformationMatrix, false);
      break;
    case MONOCULAR:
      result = Monocular::optimize(copy, settings, computeInformationMatrix);
      break;
    case MULTI_CAMERA:
      result = MultiCamera::optimize(copy, settings, false, computeInformationMatrix, false);
      break;
    default:
      throw InternalError("Could not optimize with constraint type " + std::to_string(int32_t(mode)));
  }
  return {result.pose, result.optimizer.informationMatrix};
}

// Two paths by camera setup. With a single camera at the identity transform the scale is set
// aside, the Euclidean part is optimised and the old scale is put back unchanged. Other setups run
// on the rigid part and accept only a scale of 1.
Result optimize(const Input& input, const LMOptimizerSettingsT<1>& settings, uint32_t mode,
                bool computeInformationMatrix) {
  const double s = input.pose.getScale();
  EuclideanInput euclidean{input.intrinsics, input.correspondences, input.cameraTransforms, input.constraint, {}};
  const bool singleIdentityCamera =
      input.cameraTransforms.size() == 1 && input.cameraTransforms.front() == EuclideanTransform::identity();
  if (singleIdentityCamera) {
    euclidean.pose = input.pose.getEuclideanTransform();
    const EuclideanResult r = optimizeEuclidean(euclidean, settings, mode, computeInformationMatrix);
    return {SimilarityTransform(r.pose, s), r.informationMatrix};
  }
  // Negated so that a scale that is not a number is refused too. A scale of 1.0000005 passes,
  // 1.00001 throws.
  if (!(std::fabs(s - 1.0) < double(1e-6f)))
    throw InternalError("Optimization with scaling transforms and multiple cameras is not implemented, yet.");
  euclidean.pose = input.pose.getRigidPart();
  euclidean.pose.setValid(true);
  const EuclideanResult r = optimizeEuclidean(euclidean, settings, mode, computeInformationMatrix);
  // A deviation of the scale within the tolerance is dropped: the result carries exactly 1.
  return {SimilarityTransform(r.pose, 1.0), r.informationMatrix};
}

Result optimize(const Input& input, const LMOptimizerSettings& settings, uint32_t mode,
                bool computeInformationMatrix) {
  return optimize(input, convertLMOptimizerSettings<1>(settings), mode, computeInformationMatrix);
}

}  // namespace KRV::PoseLMOptimizer::EdgeTracking
