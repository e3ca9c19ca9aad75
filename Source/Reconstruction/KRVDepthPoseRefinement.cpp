/*
 * Refines a camera pose so that oriented model points, carried by the pose and then by
 * depthFromCamera into the depth camera's frame, come to lie on the surface stored in an image of
 * 3D points. Each model point becomes one scalar measurement of a six-parameter
 * Levenberg-Marquardt problem. Its validity check projects the point and writes the interpolated
 * surface point into a small array q, and the error and Jacobian functions read that same q. Poses
 * travel as 12 doubles, a row-major rotation followed by the translation. All the functions share
 * data through untyped pointer lists, so the order in which entries are added must match the
 * indices they read.
 */
#include "Reconstruction/KRVDepthPoseRefinement.h"

#include <cmath>

#include "DataBases/KRVImage.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "LMOptimization/KRVProjectionModelFunctions.h"
#include "LMOptimization/KRVPseudoContiguousMemoryPool.h"
#include "Math/KRVRotationFunctions.h"

namespace KRV {

namespace {

// R is row-major. The output must not overlap the input, because p is still read after out[0] has
// been written.
inline void mul3(const double* R, const double* p, double* out) {
  for (int r = 0; r < 3; ++r) out[r] = R[3 * r] * p[0] + R[3 * r + 1] * p[1] + R[3 * r + 2] * p[2];
}
// Multiplies by the transpose, which for a rotation is the inverse; the Jacobian uses it to bring
// vectors back from the depth camera's frame.
inline void mulT3(const double* R, const double* p, double* out) {
  for (int c = 0; c < 3; ++c) out[c] = R[c] * p[0] + R[3 + c] * p[1] + R[6 + c] * p[2];
}
inline void cross3(const double* a, const double* b, double* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

/// Writes R then t of a transform into 12 values.
void writePose(const EuclideanTransform& pose, double* values) {
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  for (int i = 0; i < 9; ++i) values[i] = R[std::size_t(i)];
  for (int i = 0; i < 3; ++i) values[9 + i] = t[std::size_t(i)];
}

}  // namespace

// Cells come in the order top-left, top-right, bottom-left, bottom-right, and fu, fv are the
// fractions toward the right and lower cells, so the weights sum to 1.
bool interpolatePointImage(const double* const* cells, double* out, double fu, double fv) {
  const double weights[4] = {(1 - fu) * (1 - fv), fu * (1 - fv), (1 - fu) * fv, fu * fv};
  // x and y are averaged over the same cells as z: a hole (stored as 0, 0, 0)
  // next to a valid lookup would otherwise pull the point toward the camera.
  double x = 0, y = 0, z = 0, weightSum = 0, allX = 0, allY = 0;
  for (int k = 0; k < 4; ++k) {
    allX += weights[k] * cells[k][0];
    allY += weights[k] * cells[k][1];
    if (cells[k][2] > 0) {
      x += weights[k] * cells[k][0];
      y += weights[k] * cells[k][1];
      z += weights[k] * cells[k][2];
      weightSum += weights[k];
    }
  }
  // At least half of the weight must come from cells with positive depth. With fu = 0.25 and fv =
  // 0.5 the weights are 0.375, 0.125, 0.375, 0.125: losing the first cell leaves 0.625 and a valid
  // point, losing both left cells leaves 0.25 and an invalid one. Dividing by weightSum makes the
  // remaining weights sum to 1 again.
  if (weightSum >= 0.5) {
    out[0] = x / weightSum;
    out[1] = y / weightSum;
    out[2] = z / weightSum;
    return true;
  }
  // An invalid lookup keeps the sums over all four cells.
  out[0] = allX;
  out[1] = allY;
  out[2] = 0.0;
  return false;
}

// The data entries are the model point, the extrinsic, K and the current pose; counts holds width,
// then height. The early returns leave out untouched, whereas a lookup that fails on holes still
// overwrites it.
bool depthPointLookup(const double* pixels, const uint64_t* counts, void** data, double* out) {
  const double* p = static_cast<const double*>(data[0]);
  const double* extrinsic = static_cast<const double*>(data[1]);
  const double* K = static_cast<const double*>(data[2]);
  const double* pose = static_cast<const double*>(data[3]);
  const uint64_t width = counts[0], height = counts[1];
  double X[3], Y[3], Z[3];
  mul3(pose, p, X);
  for (int i = 0; i < 3; ++i) X[i] += pose[9 + i];
  mul3(extrinsic, X, Y);
  for (int i = 0; i < 3; ++i) Y[i] += extrinsic[9 + i];
  mul3(K, Y, Z);
  // A point behind the depth camera would project to a mirrored pixel.
  if (!(Z[2] > 0)) return false;
  const double u = Z[0] / Z[2], v = Z[1] / Z[2];
  if (!std::isfinite(u) || !std::isfinite(v)) return false;
  const double u0 = std::floor(u), v0 = std::floor(v);
  // All four neighbours must exist, and the coordinates must be non-negative before the unsigned
  // conversion. For a width of 640, u = 638.9 passes, while u = 639.0 is rejected because column
  // 640 would be read.
  if (u0 < 0 || v0 < 0 || !(u0 + 1 < double(width)) || !(v0 + 1 < double(height))) return false;
  const uint64_t x0 = uint64_t(u0), y0 = uint64_t(v0);
  // Three doubles per pixel, row by row: at width 640, x0 = 10 and y0 = 2 start at double 3 * 1290
  // = 3870.
  const double* cells[4] = {pixels + 3 * (y0 * width + x0), pixels + 3 * (y0 * width + x0 + 1),
                            pixels + 3 * ((y0 + 1) * width + x0), pixels + 3 * ((y0 + 1) * width + x0 + 1)};
  return interpolatePointImage(cells, out, u - u0, v - v0);
}

// Signed offset from the looked-up point q along the model normal, both in the depth camera's
// frame. The normal at record + 3 is only rotated, never translated. With a normal of (0, 0, 1), a
// point at z = 1.02 and q at z = 1.00 the error is 0.02, and sideways differences do not count.
void pointToPlaneError(const double* pose, const double*, double* error, void** data) {
  const double* record = static_cast<const double*>(data[0]);
  const double* extrinsic = static_cast<const double*>(data[1]);
  const double* q = static_cast<const double*>(data[3]);
  double X[3], pp[3], Rn[3], nn[3];
  mul3(pose, record, X);
  for (int i = 0; i < 3; ++i) X[i] += pose[9 + i];
  mul3(extrinsic, X, pp);
  for (int i = 0; i < 3; ++i) pp[i] += extrinsic[9 + i];
  mul3(pose, record + 3, Rn);
  mul3(extrinsic, Rn, nn);
  error[0] = nn[0] * (pp[0] - q[0]) + nn[1] * (pp[1] - q[1]) + nn[2] * (pp[2] - q[2]);
}

// Derivatives with q held fixed, rotation in entries 0 to 2 and translation in 3 to 5. The
// rotation increment is taken as multiplying R from the left without turning t, hence Rp and not X
// in the cross product. This convention and order must agree with
// ProjectionModel::applyPoseIncrement.
void pointToPlaneJacobian(const double* pose, const double*, double* jacobian, double*, void** data) {
  const double* record = static_cast<const double*>(data[0]);
  const double* extrinsic = static_cast<const double*>(data[1]);
  const double* q = static_cast<const double*>(data[3]);
  double Rp[3], X[3], pp[3], Rn[3], nn[3], d[3], back[3], backN[3], c1[3], c2[3];
  mul3(pose, record, Rp);
  for (int i = 0; i < 3; ++i) X[i] = Rp[i] + pose[9 + i];
  mul3(extrinsic, X, pp);
  for (int i = 0; i < 3; ++i) pp[i] += extrinsic[9 + i];
  mul3(pose, record + 3, Rn);
  mul3(extrinsic, Rn, nn);
  for (int i = 0; i < 3; ++i) d[i] = pp[i] - q[i];
  mulT3(extrinsic, d, back);
  mulT3(extrinsic, nn, backN);
  // The rotation turns the normal as well as the point: c1 is the normal's share, c2 the point's.
  // Dropping c1 would be exact only where the point coincides with q or their difference is
  // parallel to the normal.
  cross3(Rn, back, c1);
  cross3(Rp, backN, c2);
  for (int i = 0; i < 3; ++i) {
    jacobian[i] = c1[i] + c2[i];
    jacobian[3 + i] = backN[i];
  }
}

void zeroErrorAndJacobian(const double*, const double*, double* error, double* jacobian) {
  error[0] = 0.0;
  for (int i = 0; i < 6; ++i) jacobian[i] = 0.0;
}

// The values are copied out whatever the stop code, but only codes 1 to 3 mark the pose valid, so
// callers have to check validity before using it.
EuclideanTransform makeRefinedPose(const LMOptimizer2<6, 1>& optimizer, int32_t stopCode) {
  const double* v = optimizer.parameter->getValuesConst();
  EuclideanTransform pose;
  pose.setRotationMatrix(OXM::Math::MatrixF<double, 3, 3>::fromRowMajor(v));
  pose.setTranslation(OXM::Math::VectorF<double, 3>(v[9], v[10], v[11]));
  pose.setValid(stopCode >= 1 && stopCode <= 3);
  return pose;
}

DepthRefinementResult runDepthPoseRefinement(const EuclideanTransform& pose,
                                             const std::vector<OrientedPoint3D>& modelPoints,
                                             const DepthPointImageView& depthImage,
                                             const IntrinsicData& depthIntrinsics,
                                             const EuclideanTransform& depthFromCamera,
                                             const LMOptimizerSettingsT<1>& settings, LMOptimizer2<6, 1>& optimizer,
                                             bool verbose) {
  optimizer.verbose = verbose;
  PseudoContiguousMemoryPool pool;
  // The pool must be sized before the first request. The requests below add up to 57 doubles for
  // the poses and K plus 4 per model point, for example 4057 for 1000 points; a new array here
  // needs a matching change in depthPoolSize.
  pool.reset(depthPoolSize(modelPoints.size()));
  optimizer.clear();
  double* values = pool.requestMemory(12);
  double* backup = pool.requestMemory(12);
  double* secondary = pool.requestMemory(12);
  writePose(pose, values);
  // Twelve stored values but six degrees of freedom: the update function maps a six-value step
  // onto the rotation and translation.
  auto parameter = std::make_shared<OptimizationParameter>(0, 12, 6, values, backup, secondary);
  parameter->setUpdateFunctions(ProjectionModel::applyPoseIncrement, ProjectionModel::poseNormSquared);
  optimizer.parameter = parameter;
  auto empty = OptimizationParameter::create();
  double* extrinsic = pool.requestMemory(12);
  writePose(depthFromCamera, extrinsic);
  double* K = pool.requestMemory(9);
  const auto& k = depthIntrinsics.getK();
  for (int i = 0; i < 9; ++i) K[i] = k[std::size_t(i)];

  // The measurements hold raw pointers into this vector, so it must not grow or be destroyed
  // before the optimisation ends.
  std::vector<OrientedPoint3D> records = modelPoints;  // six contiguous doubles each
  const std::vector<uint64_t> counts = {depthImage.width, depthImage.height};
  for (OrientedPoint3D& point : records) {
    double* candidate = pool.requestMemory(1);
    candidate[0] = 0.0;
    double* q = pool.requestMemory(3);
    q[0] = q[1] = q[2] = 0.0;  // defined before the first lookup
    void* record = point.point().data();
    OptimizationMeasurementT<1> m(parameter);
    m.setParameter2(empty);
    m.setCandidate(candidate, 1.0);
    m.addData(record);
    m.addData(extrinsic);
    m.addData(K);
    m.addData(q);
    MeasurementValidityCheck check(q, depthImage.pixels, counts, depthPointLookup);
    check.addData(record);
    check.addData(extrinsic);
    check.addData(K);
    // Unlike the measurement's list, the check's fourth entry is the parameter's own value array,
    // so the lookup projects with the pose held there and not with a copy of the starting pose.
    check.addData(values);
    // The check's output q is already the fourth data entry; setValidityCheck
    // would append it once more, which the functions do not read.
    m.setValidityCheck(check);
    m.setFunctions(pointToPlaneError, pointToPlaneJacobian, nullptr);
    optimizer.measurements.push_back(m);
  }
  const LMOptimizerResult r = optimizer.LMOptimize(settings);
  DepthRefinementResult result;
  result.stopCode = r.stopCode;
  result.error = r.error;
  result.informationMatrix = r.informationMatrix;
  // Has to run before the parameter is released below, since it reads the pose from it.
  result.refinedPose = makeRefinedPose(optimizer, r.stopCode);
  // Every array of the problem, the pose values included, lives in this
  // call's pool: the caller's optimiser keeps no reference into it.
  optimizer.clear();
  optimizer.parameter.reset();
  return result;
}

DepthRefinementResult refinePoseWithDepth(const EuclideanTransform& pose,
                                          const std::vector<OrientedPoint3D>& modelPoints,
                                          const DepthPointImageView& depthImage,
                                          const IntrinsicData& depthIntrinsics,
                                          const EuclideanTransform& depthFromCamera,
                                          const LMOptimizerSettingsT<1>& settings, bool verbose) {
  LMOptimizer2<6, 1> optimizer;
  return runDepthPoseRefinement(pose, modelPoints, depthImage, depthIntrinsics, depthFromCamera, settings, optimizer,
                                verbose);
}

DepthRefinementResult refinePoseWithDepth(const EuclideanTransform& pose,
                                          const std::vector<OrientedPoint3D>& modelPoints,
                                          const ImageT<Pixel3Dd>& depthImage, const IntrinsicData& depthIntrinsics,
                                          const EuclideanTransform& depthFromCamera,
                                          const LMOptimizerSettingsT<1>& settings, bool verbose) {
  static_assert(sizeof(Pixel3Dd) == 3 * sizeof(double), "a point pixel is three contiguous doubles");
  // The view only borrows the pixels, so the image must stay alive and unchanged until the
  // refinement returns.
  const DepthPointImageView view{reinterpret_cast<const double*>(depthImage.getPixels()), depthImage.getWidth(),
                                 depthImage.getHeight()};
  return refinePoseWithDepth(pose, modelPoints, view, depthIntrinsics, depthFromCamera, settings, verbose);
}

}  // namespace KRV
