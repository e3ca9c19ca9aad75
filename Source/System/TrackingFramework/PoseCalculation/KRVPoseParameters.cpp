/*
 * Converts poses and intrinsics to and from the flat blocks used in optimisation, and takes the
 * memory for those blocks from a pool. A pose fills 12 values and the full intrinsics 14; a camera
 * block is the pose followed by the intrinsics. The allocate functions return a bare block, while
 * the make functions add two backup runs and wrap all three in a parameter object. Writers and
 * readers must agree on every index, as the blocks carry no description of their layout.
 */
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"

#include <Eigen/Dense>
#include <cmath>

#include "Base/KRVException.h"
#include "Math/KRVRotationFunctions.h"

namespace KRV::PoseParameters {

namespace {

constexpr const char* kEmptyResolution =
    "IntrinsicData with empty resolution is not allowed. Height and width must not be zero.";
constexpr const char* kZeroFocalLength = "IntrinsicData with focal lenght zero is not allowed.";

std::shared_ptr<OptimizationParameter> makeParameter(PseudoContiguousMemoryPool& pool, uint64_t count,
                                                     uint64_t freeDimension, double*& values) {
  // One run holds the live values and two more serve as backups. The caller writes the start
  // values through the returned pointer after the parameter has been built; nothing here frees the
  // memory.
  values = pool.requestMemory(count);
  double* backup = pool.requestMemory(count);
  double* secondBackup = pool.requestMemory(count);
  return std::make_shared<OptimizationParameter>(0u, count, freeDimension, values, backup, secondBackup);
}

// A resolution side from a double: truncated toward zero; 0 for anything
// that does not truncate to a positive 32-bit count.
uint64_t truncatedSide(double value) {
  // The negated comparisons also catch NaN. So 640.9 gives 640, while 0.5, NaN and 4294967296 give
  // 0.
  if (!(value >= 1.0) || !(value < 4294967296.0)) return 0;
  return static_cast<uint64_t>(value);
}

}  // namespace

void writeRotationTranslation(const Matrix3& rotation, const Vector3& translation, double* destination) {
  for (int i = 0; i < 9; ++i) destination[i] = rotation[i];
  for (int i = 0; i < 3; ++i) destination[9 + i] = translation[i];
}

void writeExtrinsic(const EuclideanTransform& pose, double* destination) {
  writeRotationTranslation(quaternionToRotationMatrix(pose.getRotation()), pose.getTranslation(), destination);
}

std::pair<Vector3, Matrix3> readRotationTranslation(const double* block) {
  return {Vector3(block[9], block[10], block[11]), Matrix3::fromRowMajor(block)};
}

std::vector<double> toVector(const EuclideanTransform& pose) {
  std::vector<double> block(12);
  writeExtrinsic(pose, block.data());
  return block;
}

EuclideanTransform toExtrinsic(const double* block) {
  EuclideanTransform pose;
  pose.setRotation(rotationMatrixToQuaternion(Matrix3::fromRowMajor(block)));
  pose.setTranslation(Vector3(block[9], block[10], block[11]));
  // The block has no place for a validity flag, so a pose that was invalid when written comes back
  // as valid.
  pose.setValid(true);
  return pose;
}

double* allocateExtrinsicBlock(const EuclideanTransform& pose, PseudoContiguousMemoryPool& pool) {
  double* block = pool.requestMemory(12);
  writeExtrinsic(pose, block);
  return block;
}

std::shared_ptr<OptimizationParameter> makeExtrinsicParameter(const EuclideanTransform& pose,
                                                              PseudoContiguousMemoryPool& pool,
                                                              uint64_t freeDimension) {
  double* values = nullptr;
  std::shared_ptr<OptimizationParameter> parameter = makeParameter(pool, 12, freeDimension, values);
  writeExtrinsic(pose, values);
  return parameter;
}

// This six-value layout holds the upper rows of the camera matrix and a closing 1. It is not
// interchangeable with the 14 values of writeIntrinsic, which order the entries differently and
// leave out the skew.
double* allocateIntrinsicBlock(const IntrinsicData& intrinsics, PseudoContiguousMemoryPool& pool) {
  double* block = pool.requestMemory(6);
  block[0] = intrinsics.getFx();
  block[1] = intrinsics.getSkew();
  block[2] = intrinsics.getCx();
  block[3] = intrinsics.getFy();
  block[4] = intrinsics.getCy();
  block[5] = 1.0;
  return block;
}

void writeIntrinsic(const IntrinsicData& intrinsics, double* destination) {
  destination[0] = intrinsics.getFx();
  destination[1] = intrinsics.getFy();
  destination[2] = intrinsics.getCx();
  destination[3] = intrinsics.getCy();
  const LensDistortionPerspective& d = intrinsics.getDistortionParameters();
  // The distortion values are written by index but read back by name in toIntrinsic, as K1, K2,
  // P1, P2 and K3 to K6; the index order of get must match that sequence.
  for (int i = 0; i < 8; ++i) destination[4 + i] = d.get(i);
  destination[12] = static_cast<double>(intrinsics.getResolution().getWidth());
  destination[13] = static_cast<double>(intrinsics.getResolution().getHeight());
}

void toIntrinsic(const double* block, IntrinsicData& intrinsics) {
  const double width = block[12];
  const double height = block[13];
  // Pixel values become fractions of the image side: fx = 800 at width 640 gives 1.25. A zero side
  // gives infinity or NaN here, which passes the focal length test and is stopped by the
  // resolution test.
  const double fxNorm = block[0] / width;
  const double fyNorm = block[1] / height;
  if (fxNorm == 0.0 || fyNorm == 0.0) throw InternalError(kZeroFocalLength);
  const Resolution resolution(truncatedSide(width), truncatedSide(height));
  // Both checks come before the first setter, so an exception leaves the caller's intrinsics
  // unchanged.
  if (resolution.isEmpty()) throw RuntimeException(kEmptyResolution);

  intrinsics.setFxNorm(fxNorm);
  intrinsics.setFyNorm(fyNorm);
  intrinsics.setCxNorm(block[2] / width);
  intrinsics.setCyNorm(block[3] / height);
  // Working on a copy of the current distortion means that only the eight coefficients named here
  // are replaced. The skew of the target is not touched either.
  LensDistortionPerspective distortion = intrinsics.getDistortionParameters();
  distortion.setK1(block[4]);
  distortion.setK2(block[5]);
  distortion.setP1(block[6]);
  distortion.setP2(block[7]);
  distortion.setK3(block[8]);
  distortion.setK4(block[9]);
  distortion.setK5(block[10]);
  distortion.setK6(block[11]);
  intrinsics.setDistortionParameters(distortion);
  intrinsics.setResolution(resolution);
}

double* allocateCameraBlock(const EuclideanTransform& pose, const IntrinsicData& intrinsics,
                            PseudoContiguousMemoryPool& pool) {
  // 12 pose values plus 14 intrinsic values make 26, with the intrinsics starting at offset 12.
  double* block = pool.requestMemory(26);
  writeExtrinsic(pose, block);
  writeIntrinsic(intrinsics, block + 12);
  return block;
}

// Same 26-value layout as allocateCameraBlock, but with backups. The free dimension is passed on
// unchecked and is separate from the count of stored values.
std::shared_ptr<OptimizationParameter> makeCameraParameter(const EuclideanTransform& pose,
                                                           const IntrinsicData& intrinsics,
                                                           PseudoContiguousMemoryPool& pool,
                                                           uint64_t freeDimension) {
  double* values = nullptr;
  std::shared_ptr<OptimizationParameter> parameter = makeParameter(pool, 26, freeDimension, values);
  writeExtrinsic(pose, values);
  writeIntrinsic(intrinsics, values + 12);
  return parameter;
}

void readCameraParameter(const OptimizationParameter& parameter, EuclideanTransform& pose, IntrinsicData& intrinsics) {
  const double* values = parameter.getValuesConst();
  const EuclideanTransform read = toExtrinsic(values);
  pose.setTranslation(read.getTranslation());
  pose.setRotation(read.getRotation());
  pose.setValid(read.isValid());
  // The pose has already been written at this point, so if toIntrinsic throws, the caller holds
  // the new pose with the old intrinsics.
  toIntrinsic(values + 12, intrinsics);
}

std::array<double, 36> invertSwappedHalves(const double* matrix) {
  Eigen::Matrix<double, 6, 6, Eigen::RowMajor> swapped;
  // Entry (0, 4) moves to (3, 1): the first and last three rows and columns change places. The
  // inverse stays in the swapped order, so diag(1, 2, 3, 4, 5, 6) gives diag(1/4, 1/5, 1/6, 1,
  // 1/2, 1/3).
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) swapped((r + 3) % 6, (c + 3) % 6) = matrix[r * 6 + c];
  // The matrix must be invertible; LU with partial pivoting does not report a singular one.
  const Eigen::Matrix<double, 6, 6, Eigen::RowMajor> inverse = swapped.partialPivLu().inverse();
  std::array<double, 36> result;
  for (int i = 0; i < 36; ++i) result[i] = inverse.data()[i];
  return result;
}

}  // namespace KRV::PoseParameters
