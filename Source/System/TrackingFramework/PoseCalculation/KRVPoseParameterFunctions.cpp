/*
 * Implements pose updates and the matching projection derivatives on flat blocks of doubles. Each
 * function loads its blocks into small matrices, computes in closed form and writes a flat result.
 * The update functions apply rotations from the left, and the derivative functions differentiate
 * that same left product at zero increment, so a change to one side must be mirrored in the other.
 * No state is kept between calls; the order of the pointers in the block lists and the output
 * offsets are the contract with the caller.
 */
#include "TrackingFramework/PoseCalculation/KRVPoseParameterFunctions.h"

#include "Math/KRVRotationFunctions.h"
#include "Math/OXMMatrixF.h"
#include "Math/OXMVectorF.h"

namespace KRV::PoseParameterFunctions {

namespace {

using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
using Matrix4 = OXM::Math::MatrixF<double, 4, 4>;
using Vector3 = OXM::Math::VectorF<double, 3>;

// The rotation part of the size: (pi/2)^2 with pi/2 in single precision.
constexpr double kRotationSize = 2.4674012660980225;

Matrix3 rotationOf(const double* block) { return Matrix3::fromRowMajor(block); }
Vector3 translationOf(const double* block) { return Vector3(block[9], block[10], block[11]); }

// Reads the first five values only; the last row is fixed to (0, 0, 1), so the sixth value of the
// block has no effect.
Matrix3 cameraMatrix(const double* k) {
  return Matrix3(k[0], k[1], k[2], 0.0, k[3], k[4], 0.0, 0.0, 1.0);
}

Matrix3 rotationFromVector(double x, double y, double z) {
  Matrix3 r;
  rotationVectorToRotationMatrix(r, Vector3(x, y, z));
  return r;
}

void writeBlock(const Matrix3& r, const Vector3& t, double* block) {
  for (int i = 0; i < 9; ++i) block[i] = r[i];
  for (int i = 0; i < 3; ++i) block[9 + i] = t[i];
}

Matrix4 homogeneous(const double* block) { return makeHomogeneousMatrix(rotationOf(block), translationOf(block)); }

void writeHomogeneous(const Matrix4& m, double* block) {
  Matrix3 r;
  Vector3 t;
  splitHomogeneousMatrix(r, t, m);
  writeBlock(r, t, block);
}

// [v]x A for the columns of A: the cross product of v with each column.
Matrix3 crossTimes(const Vector3& v, const Matrix3& a) {
  Matrix3 out;
  for (int c = 0; c < 3; ++c) {
    const double x = a(0, c), y = a(1, c), z = a(2, c);
    out(0, c) = v[1] * z - v[2] * y;
    out(1, c) = v[2] * x - v[0] * z;
    out(2, c) = v[0] * y - v[1] * x;
  }
  return out;
}

Vector3 crossTimes(const Vector3& v, const Vector3& a) {
  return Vector3(v[1] * a[2] - v[2] * a[1], v[2] * a[0] - v[0] * a[2], v[0] * a[1] - v[1] * a[0]);
}

// The inverse of a rigid transform [R | t]: [R^T | -R^T t].
Matrix4 rigidInverse(const Matrix4& m) {
  // The identity supplies the last row. The transpose inverts only an orthonormal rotation. For a
  // quarter turn about z with t = (1, 0, 0), the inverse translation is (0, 1, 0).
  Matrix4 inv = Matrix4::identity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) inv(r, c) = m(c, r);
    inv(r, 3) = -(m(0, r) * m(0, 3) + m(1, r) * m(1, 3) + m(2, r) * m(2, 3));
  }
  return inv;
}

void writeRows(const Matrix3& m, double* out) {
  for (int i = 0; i < 9; ++i) out[i] = m[i];
}

void writeFirstTwoColumns(const Matrix3& m, double* out) {
  for (int r = 0; r < 3; ++r) {
    out[2 * r] = m(r, 0);
    out[2 * r + 1] = m(r, 1);
  }
}

// dP/dw_j = K M [e_j]x R at 9r + 3c + j.
void writeRotationDerivatives(const Matrix3& km, const Matrix3& r, double* out) {
  // At zero increment the derivative of Rot(w) with respect to w_j is [e_j]x, which stands left of
  // R as in the updates. Row 1, column 2, j = 0 lands at index 9 + 6 + 0 = 15.
  for (int j = 0; j < 3; ++j) {
    Vector3 e(0.0, 0.0, 0.0);
    e[j] = 1.0;
    const Matrix3 d = km * crossTimes(e, r);
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c) out[9 * row + 3 * c + j] = d(row, c);
  }
}

}  // namespace

// The old translation is not turned by the increment, so the projection's fourth column depends on
// the translation increment alone.
void updatePose6Dof(const double* increment, double* block, void**) {
  const Matrix3 rotation = rotationFromVector(increment[0], increment[1], increment[2]) * rotationOf(block);
  Vector3 t = translationOf(block);
  for (int i = 0; i < 3; ++i) t[i] += increment[3 + i];
  writeBlock(rotation, t, block);
}

// Rotation and translation turn together about the origin: a quarter turn about z takes t = (1, 0,
// 0) to (0, 1, 0) before the shift is added. Both products are formed from the old block before it
// is overwritten.
void updatePoseCameraCentred(const double* increment, double* block, void**) {
  const Matrix3 delta = rotationFromVector(increment[0], increment[1], increment[2]);
  Vector3 t = delta * translationOf(block);
  for (int i = 0; i < 3; ++i) t[i] += increment[3 + i];
  writeBlock(delta * rotationOf(block), t, block);
}

// The direction is not normalised, so the step scales with its length: direction (0, 0, 2) and
// increment 0.5 move z by 1. The rotation stays untouched.
void updateTranslationAlongDirection(const double* increment, double* block, void** others) {
  const double* direction = static_cast<const double*>(others[0]);
  for (int i = 0; i < 3; ++i) block[9 + i] += increment[0] * direction[9 + i];
}

void updateTranslationInPlane(const double* increment, double* block, void** others) {
  const double* frame = static_cast<const double*>(others[0]);
  for (int i = 0; i < 3; ++i) block[9 + i] += increment[0] * frame[3 * i] + increment[1] * frame[3 * i + 1];
}

void updatePoseAboutAxis(const double* increment, double* block, void** others) {
  const double* frame = static_cast<const double*>(others[0]);
  const double theta = increment[0];
  // Entries 2, 5 and 8 form the third column of the row-major rotation. It must have unit length
  // for theta to be the angle in radians.
  const Matrix4 d =
      makeHomogeneousMatrix(rotationFromVector(theta * frame[2], theta * frame[5], theta * frame[8]),
                            Vector3(increment[1], increment[2], increment[3]));
  writeHomogeneous(d * homogeneous(block), block);
}

void updatePosePlanarMotion(const double* increment, double* block, void** others) {
  const Matrix4 f = homogeneous(static_cast<const double*>(others[0]));
  const Matrix4 d =
      makeHomogeneousMatrix(rotationFromVector(0.0, 0.0, increment[0]), Vector3(increment[1], increment[2], 0.0));
  // Read from right to left: go into the frame F, turn and shift within its xy plane, and come
  // back. With d = 0 the origin of F is the fixed point of the motion.
  writeHomogeneous(f * d * rigidInverse(f) * homogeneous(block), block);
}

// The rotation entries are not read; their share is constant, so the size stays positive at zero
// translation. For t = (1, 2, 2) it is about 9 + 2.467 = 11.467.
void poseBlockSquaredSize(const double* block, double* out) {
  *out = block[9] * block[9] + block[10] * block[10] + block[11] * block[11] + kRotationSize;
}

void projectionMatrixValues(const double** blocks, double* out) {
  const double* pose = blocks[0];
  const Matrix3 k = cameraMatrix(blocks[1]);
  const double* frame = blocks[2];
  const Matrix3 m = rotationOf(frame);
  const Matrix3 left = k * (m * rotationOf(pose));
  Vector3 column = m * translationOf(pose);
  // The frame's translation is added before K is applied; a point X is thus mapped to K (M (R X +
  // t) + m).
  for (int i = 0; i < 3; ++i) column[i] += frame[9 + i];
  column = k * column;
  writeRows(left, out);
  for (int i = 0; i < 3; ++i) out[9 + i] = column[i];
}

// Adding a multiple of d to t shifts the fourth column of P by that multiple of K M d. Neither the
// pose nor the frame's translation enters, so the value holds at any pose.
void directionImageValues(const double** blocks, double* out) {
  const Vector3 v = cameraMatrix(blocks[0]) * (rotationOf(blocks[1]) * translationOf(blocks[2]));
  for (int i = 0; i < 3; ++i) out[i] = v[i];
}

void planeTranslationImageValues(const double** blocks, double* out) {
  writeFirstTwoColumns(cameraMatrix(blocks[0]) * (rotationOf(blocks[1]) * rotationOf(blocks[2])), out);
}

void projectionDerivatives6Dof(const double** blocks, double* out) {
  const Matrix3 km = cameraMatrix(blocks[1]) * rotationOf(blocks[2]);
  writeRotationDerivatives(km, rotationOf(blocks[0]), out);
  writeRows(km, out + 27);
}

void projectionDerivativesCameraCentred(const double** blocks, double* out) {
  const Matrix3 km = cameraMatrix(blocks[1]) * rotationOf(blocks[2]);
  writeRotationDerivatives(km, rotationOf(blocks[0]), out);
  const Vector3 t = translationOf(blocks[0]);
  for (int j = 0; j < 3; ++j) {
    Vector3 e(0.0, 0.0, 0.0);
    e[j] = 1.0;
    const Vector3 d = km * crossTimes(e, t);
    // Each row takes six values, rotation first: r = 2, j = 1 goes to 27 + 12 + 1 = 40. A zero
    // translation makes the rotation part vanish.
    for (int r = 0; r < 3; ++r) out[27 + 6 * r + j] = d[r];
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[27 + 6 * r + 3 + c] = km(r, c);
}

void projectionDerivativesAboutAxis(const double** blocks, double* out) {
  const Matrix3 km = cameraMatrix(blocks[1]) * rotationOf(blocks[2]);
  const double* axisFrame = blocks[3];
  const Vector3 axis(axisFrame[2], axisFrame[5], axisFrame[8]);
  writeRows(km * crossTimes(axis, rotationOf(blocks[0])), out);
  writeRows(km, out + 9);
}

void projectionDerivativesPlanarMotion(const double** blocks, double* out) {
  const Matrix3 km = cameraMatrix(blocks[1]) * rotationOf(blocks[2]);
  const Matrix3 f = rotationOf(blocks[3]);
  // For a right-handed rotation this cross product equals the third column of F, the axis about
  // which the planar update turns.
  const Vector3 normal = crossTimes(Vector3(f(0, 0), f(1, 0), f(2, 0)), Vector3(f(0, 1), f(1, 1), f(2, 1)));
  writeRows(km * crossTimes(normal, rotationOf(blocks[0])), out);
  // The shifts d0 and d1 run along the first two axes of F, hence K M F without its third column.
  writeFirstTwoColumns(km * f, out + 9);
}

}  // namespace KRV::PoseParameterFunctions
