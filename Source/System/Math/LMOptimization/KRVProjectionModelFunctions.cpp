/*
 * Projects 3D points to image coordinates and supplies the derivatives and parameter updates a
 * least-squares solver needs. One group takes a point through a frame pose, a camera pose, the
 * division by depth and a lens distortion; the other takes it through a similarity and a pose into
 * an undistorted pinhole. Rotations are row-major 3x3 blocks updated by a left multiplication, and
 * the rotation columns of the Jacobians are derived for exactly that update, so the two must
 * change together. No state is kept between calls: fixed inputs such as the point arrive through
 * the data array.
 */
#include "LMOptimization/KRVProjectionModelFunctions.h"

#include <cmath>
#include <limits>

#include "Math/KRVRotationFunctions.h"

namespace KRV::ProjectionModel {

namespace {

// poseNormSquared and similarityNormSquared add this constant as the rotation's share instead of
// reading the matrix entries.
constexpr double kRotationNorm = 2.4674012660980225;  // pi^2/4 in single precision

/// R <- Rodrigues(omega) R on a row-major 3x3 block.
void rotateLeft(const double* omega, double* R) {
  OXM::Math::MatrixF<double, 3, 3> dR;
  rotationVectorToRotationMatrix(dR, OXM::Math::VectorF<double, 3>(omega[0], omega[1], omega[2]));
  // Each product entry reads a whole column of R, so the result is built aside; writing into R
  // directly would feed already rotated rows into later ones.
  double out[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i * 3 + j] = dR(i, 0) * R[j] + dR(i, 1) * R[3 + j] + dR(i, 2) * R[6 + j];
  for (int k = 0; k < 9; ++k) R[k] = out[k];
}

inline void mul(const double* R, const double* p, double* out) {
  out[0] = R[0] * p[0] + R[1] * p[1] + R[2] * p[2];
  out[1] = R[3] * p[0] + R[4] * p[1] + R[5] * p[2];
  out[2] = R[6] * p[0] + R[7] * p[1] + R[8] * p[2];
}

/// Derivative rows of (x, y) = (X0/Z, X1/Z) with respect to X.
inline void normalizedByX(const double* X, double* dx, double* dy) {
  // The depth X[2] must be non-zero. For X = (1, 2, 4), iz is 0.25 and iz2 is 0.0625, giving dx =
  // (0.25, 0, -0.0625) and dy = (0, 0.25, -0.125).
  const double iz = 1.0 / X[2], iz2 = iz * iz;
  dx[0] = iz;
  dx[1] = 0;
  dx[2] = -X[0] * iz2;
  dy[0] = 0;
  dy[1] = iz;
  dy[2] = -X[1] * iz2;
}

/// J (2x6) of (x, y) for a left increment dX = omega x a + dt.
void leftPoseJacobian(const double* X, const double* a, double* J) {
  // X is a plus the translation. The rotation turns a alone, so the omega columns need a as well
  // as X; using X for both would be right only for a zero translation.
  const double Z = X[2], Z2 = Z * Z;
  // Columns 0 to 2 belong to omega and 3 to 5 to dt. With X = a = (1, 2, 4) the x row is -0.125,
  // 1.0625, -0.5, 0.25, 0, -0.0625.
  J[0] = -X[0] * a[1] / Z2;
  J[1] = (a[2] * Z + X[0] * a[0]) / Z2;
  J[2] = -a[1] / Z;
  J[3] = 1 / Z;
  J[4] = 0;
  J[5] = -X[0] / Z2;
  J[6] = -(a[2] * Z + X[1] * a[1]) / Z2;
  J[7] = X[1] * a[0] / Z2;
  J[8] = a[0] / Z;
  J[9] = 0;
  J[10] = 1 / Z;
  J[11] = -X[1] / Z2;
}

/// D * J for D 2x2 and J 2x6 into `out` with row stride `stride`.
void chain(const double* D, const double* J, double* out, int stride) {
  // Both rows of J are read for each column, so out must not overlap J. With stride 15, columns 6
  // to 14 of each row stay untouched, which leaves room for the intrinsic columns.
  for (int c = 0; c < 6; ++c) {
    out[c] = D[0] * J[c] + D[1] * J[6 + c];
    out[stride + c] = D[2] * J[c] + D[3] * J[6 + c];
  }
}

// Intermediate results of one distortion, kept so that the derivatives reuse the same r2 and L as
// the projected value. xd and yd are still without the scale fx, fy and the offsets k[2], k[3].
struct Distortion {
  double x, y, r2, L, xd, yd;
};

Distortion distort(const double* xy, const double* k) {
  Distortion d;
  d.x = xy[0];
  d.y = xy[1];
  d.r2 = d.x * d.x + d.y * d.y;
  const double r4 = d.r2 * d.r2, r6 = r4 * d.r2;
  // k3 sits last, after p1 and p2, not next to k2; the intrinsic Jacobian columns follow the same
  // order.
  const double k1 = k[4], k2 = k[5], p1 = k[6], p2 = k[7], k3 = k[8];
  // With x = 0.5, y = 0, k1 = 0.1 and the other coefficients 0, r2 is 0.25, L is 1.025 and xd is
  // 0.5125.
  d.L = 1 + k1 * d.r2 + k2 * r4 + k3 * r6;
  d.xd = d.x * d.L + 2 * p1 * d.x * d.y + p2 * (3 * d.x * d.x + d.y * d.y);
  d.yd = d.y * d.L + p1 * (d.x * d.x + 3 * d.y * d.y) + 2 * p2 * d.x * d.y;
  return d;
}

void distortionD(const Distortion& d, const double* k, double* D) {
  const double fx = k[0], fy = k[1], k1 = k[4], k2 = k[5], p1 = k[6], p2 = k[7], k3 = k[8];
  // M is the derivative of L with respect to r2, so dL/dx = 2xM and dL/dy = 2yM. For x = 0.5, y =
  // 0 and only k1 = 0.1 set, D[0] is fx * (1.025 + 0.05) = 1.075 fx.
  const double M = k1 + 2 * k2 * d.r2 + 3 * k3 * d.r2 * d.r2;
  const double x = d.x, y = d.y;
  D[0] = fx * (d.L + 2 * x * x * M + 2 * p1 * y + 6 * p2 * x);
  D[1] = fx * (2 * x * y * M + 2 * p1 * x + 2 * p2 * y);
  D[2] = fy * (2 * x * y * M + 2 * p1 * x + 2 * p2 * y);
  D[3] = fy * (d.L + 2 * y * y * M + 6 * p1 * y + 2 * p2 * x);
}

/// The nine intrinsic columns into `out` (row stride `stride`).
void intrinsicColumns(const Distortion& d, const double* k, double* out, int stride) {
  const double fx = k[0], fy = k[1], x = d.x, y = d.y, r2 = d.r2, r4 = r2 * r2, r6 = r4 * r2;
  // Column c is the derivative by k[c], because the camera updates add increment entries to the
  // intrinsics in that same order. The result is linear in fx and fy, so their columns are just xd
  // and yd.
  const double row0[9] = {d.xd, 0, 1, 0, fx * x * r2, fx * x * r4, 2 * fx * x * y, fx * (3 * x * x + y * y),
                          fx * x * r6};
  const double row1[9] = {0, d.yd, 0, 1, fy * y * r2, fy * y * r4, fy * (x * x + 3 * y * y), 2 * fy * x * y,
                          fy * y * r6};
  for (int c = 0; c < 9; ++c) {
    out[c] = row0[c];
    out[stride + c] = row1[c];
  }
}

}  // namespace

// The translation is added as it is and not turned by the rotation increment. This matches dX =
// omega x a + dt in leftPoseJacobian; rotating it too would make the rotation columns wrong.
void applyPoseIncrement(const double* increment, double* values, void**) {
  rotateLeft(increment, values);
  values[9] += increment[3];
  values[10] += increment[4];
  values[11] += increment[5];
}

// The block holds 21 doubles: rotation at 0, translation at 9, intrinsics at 12. The increment
// holds 15: six for the pose, then nine for the intrinsics, as in the 2x15 Jacobian.
void applyCameraIncrement(const double* increment, double* values, void** data) {
  applyPoseIncrement(increment, values, data);
  for (int i = 0; i < 9; ++i) values[12 + i] += increment[6 + i];
}

// For a camera whose pose is held: the nine increments start at 0 rather than 6, matching the 2x9
// Jacobian, and values 0 to 11 are not touched.
void applyCameraIntrinsicIncrement(const double* increment, double* values, void**) {
  for (int i = 0; i < 9; ++i) values[12 + i] += increment[i];
}

// Gives a block with a non-zero free dimension a callable update that changes nothing, since
// OptimizationParameter::applyUpdate calls the pointer without a null test.
void applyNoIncrement(const double*, double*, void**) {}

// The result depends on the translation alone: (1, 2, 2) gives 9 + 2.4674 = 11.4674 for any
// rotation.
void poseNormSquared(const double* v, double* out) { *out = v[9] * v[9] + v[10] * v[10] + v[11] * v[11] + kRotationNorm; }

void cameraIntrinsicNormSquared(const double* v, double* out) {
  for (int i = 0; i < 9; ++i) *out += v[i] * v[i];
}

void cameraNormSquared(const double*, double* out) { *out = std::numeric_limits<double>::quiet_NaN(); }

void zeroNorm(const double*, double* out) { *out = 0.0; }

// The frame pose is applied first and the camera pose to its result; the depth Z after both must
// be non-zero.
void projectNormalized(const double* camera, const double* frame, const double* point, double* xy) {
  double Y[3], a[3];
  mul(frame, point, Y);
  for (int i = 0; i < 3; ++i) Y[i] += frame[9 + i];
  mul(camera, Y, a);
  const double X0 = a[0] + camera[9], X1 = a[1] + camera[10], Z = a[2] + camera[11];
  xy[0] = X0 / Z;
  xy[1] = X1 / Z;
}

void projectNormalizedWithJacobians(const double* camera, const double* frame, const double* point, double* xy,
                                    double* cameraPoseJacobian, double* framePoseJacobian) {
  // The rotated but untranslated vectors RfP and a are kept beside Y and X because the rotation
  // derivatives of the frame and the camera turn about them.
  double RfP[3], Y[3], a[3], X[3];
  mul(frame, point, RfP);
  for (int i = 0; i < 3; ++i) Y[i] = RfP[i] + frame[9 + i];
  mul(camera, Y, a);
  for (int i = 0; i < 3; ++i) X[i] = a[i] + camera[9 + i];
  xy[0] = X[0] / X[2];
  xy[1] = X[1] / X[2];
  // Either Jacobian may be null and is then skipped; xy is written in both cases.
  if (cameraPoseJacobian) leftPoseJacobian(X, a, cameraPoseJacobian);
  if (framePoseJacobian) {
    double dx[3], dy[3];
    normalizedByX(X, dx, dy);
    // d(x, y)/dX times R_c, then the rotation part times -[R_f P]x.
    double gx[3], gy[3];
    // A frame increment moves Y, and X follows as R_c dY, so the rows by X are multiplied by the
    // camera rotation to give rows by Y.
    for (int j = 0; j < 3; ++j) {
      gx[j] = dx[0] * camera[j] + dx[1] * camera[3 + j] + dx[2] * camera[6 + j];
      gy[j] = dy[0] * camera[j] + dy[1] * camera[3 + j] + dy[2] * camera[6 + j];
    }
    // g . (omega x p) = omega . (p x g): the rotation columns are p x g.
    const double* p = RfP;
    const auto rotationRow = [p](const double* g, double* out) {
      out[0] = p[1] * g[2] - p[2] * g[1];
      out[1] = p[2] * g[0] - p[0] * g[2];
      out[2] = p[0] * g[1] - p[1] * g[0];
    };
    rotationRow(gx, framePoseJacobian);
    rotationRow(gy, framePoseJacobian + 6);
    // The frame translation adds directly to Y, so its three columns are the rows by Y themselves.
    for (int j = 0; j < 3; ++j) {
      framePoseJacobian[3 + j] = gx[j];
      framePoseJacobian[9 + j] = gy[j];
    }
  }
}

// With k[0] = 1000, k[2] = 640 and xd = 0.5125, uv[0] is 1152.5.
void distortAndProject(const double* xy, const double* k, double* uv) {
  const Distortion d = distort(xy, k);
  uv[0] = k[0] * d.xd + k[2];
  uv[1] = k[1] * d.yd + k[3];
}

// Fills only columns 6 to 14 of the 2x15 Jacobian. The pose columns 0 to 5 stay unset until
// chainCameraJacobian15 is called with the D returned here.
void distortWithCameraJacobian(const double* xy, const double* k, double* uv, double* jacobian15, double* D) {
  const Distortion d = distort(xy, k);
  uv[0] = k[0] * d.xd + k[2];
  uv[1] = k[1] * d.yd + k[3];
  distortionD(d, k, D);
  intrinsicColumns(d, k, jacobian15 + 6, 15);
}

void distortWithIntrinsicJacobian(const double* xy, const double* k, double* uv, double* jacobian9, double* D) {
  const Distortion d = distort(xy, k);
  uv[0] = k[0] * d.xd + k[2];
  uv[1] = k[1] * d.yd + k[3];
  distortionD(d, k, D);
  intrinsicColumns(d, k, jacobian9, 9);
}

// Returns D alone, for callers that hold the intrinsics fixed but still have to carry pose
// derivatives through the distortion.
void distortWithPointJacobian(const double* xy, const double* k, double* uv, double* D) {
  const Distortion d = distort(xy, k);
  uv[0] = k[0] * d.xd + k[2];
  uv[1] = k[1] * d.yd + k[3];
  distortionD(d, k, D);
}

void chainCameraJacobian15(const double* D, const double* J, double* jacobian15) { chain(D, J, jacobian15, 15); }
void chainCameraJacobian6(const double* D, const double* J, double* jacobian6) { chain(D, J, jacobian6, 6); }
void chainJacobian2x6(const double* D, const double* J, double* jacobian6) { chain(D, J, jacobian6, 6); }

// data[0] is the 3D point, and the intrinsics are read from the camera block itself, behind its
// twelve pose values.
void projectCameraError(const double* camera, const double* frame, double* out, void** data) {
  double xy[2];
  projectNormalized(camera, frame, static_cast<const double*>(data[0]), xy);
  distortAndProject(xy, camera + 12, out);
}

// Camera pose and intrinsics are both free. cameraJacobian must not be null, while frameJacobian
// may be, in which case its chaining step is left out.
void projectCameraCombined15(const double* camera, const double* frame, double* out, double* cameraJacobian,
                             double* frameJacobian, void** data) {
  double xy[2], Jc[12], Jf[12], D[4];
  projectNormalizedWithJacobians(camera, frame, static_cast<const double*>(data[0]), xy, Jc, Jf);
  distortWithCameraJacobian(xy, camera + 12, out, cameraJacobian, D);
  chainCameraJacobian15(D, Jc, cameraJacobian);
  if (frameJacobian) chainJacobian2x6(D, Jf, frameJacobian);
}

// Only the camera pose is free, so cameraJacobian is 2x6 and is written by the chaining step
// alone.
void projectCameraCombinedPose(const double* camera, const double* frame, double* out, double* cameraJacobian,
                               double* frameJacobian, void** data) {
  double xy[2], Jc[12], Jf[12], D[4];
  projectNormalizedWithJacobians(camera, frame, static_cast<const double*>(data[0]), xy, Jc, Jf);
  distortWithPointJacobian(xy, camera + 12, out, D);
  chainCameraJacobian6(D, Jc, cameraJacobian);
  if (frameJacobian) chainJacobian2x6(D, Jf, frameJacobian);
}

void projectCameraCombinedIntrinsics(const double* camera, const double* frame, double* out,
                                     double* cameraJacobian, double* frameJacobian, void** data) {
  double xy[2], Jf[12], D[4];
  // The camera pose is held, so its derivative is not requested; cameraJacobian then receives just
  // the nine intrinsic columns, with row stride 9.
  projectNormalizedWithJacobians(camera, frame, static_cast<const double*>(data[0]), xy, nullptr, Jf);
  distortWithIntrinsicJacobian(xy, camera + 12, out, cameraJacobian, D);
  if (frameJacobian) chainJacobian2x6(D, Jf, frameJacobian);
}

// The camera is held entirely: its Jacobian argument is unnamed and never written, so it may be
// null.
void projectCameraCombinedFrameOnly(const double* camera, const double* frame, double* out, double*,
                                    double* frameJacobian, void** data) {
  double xy[2], Jf[12], D[4];
  projectNormalizedWithJacobians(camera, frame, static_cast<const double*>(data[0]), xy, nullptr, Jf);
  distortWithPointJacobian(xy, camera + 12, out, D);
  if (frameJacobian) chainJacobian2x6(D, Jf, frameJacobian);
}

// ---- similarity-model group ----------------------------------------------------------

namespace {

// Both vectors are needed later: X for the division by depth, a for the rotation columns of the
// pose Jacobian.
struct PinholeFrame {
  double a[3];  // R Q
  double X[3];  // R Q + t
};

PinholeFrame throughPose(const double* pose, const double* Q) {
  PinholeFrame f;
  mul(pose, Q, f.a);
  for (int i = 0; i < 3; ++i) f.X[i] = f.a[i] + pose[9 + i];
  return f;
}

void pinholeUV(const PinholeFrame& f, const double* k, double* uv) {
  // Equals k[0] * X0 / Z + k[2]. For X = (1, 2, 4), k[0] = 1000 and k[2] = 640 this is (1000 +
  // 2560) / 4 = 890. The depth must be non-zero.
  uv[0] = (k[0] * f.X[0] + k[2] * f.X[2]) / f.X[2];
  uv[1] = (k[1] * f.X[1] + k[3] * f.X[2]) / f.X[2];
}

/// d(u, v)/dX (2x3) of the pinhole model.
void pinholeByX(const PinholeFrame& f, const double* k, double* G) {
  double dx[3], dy[3];
  normalizedByX(f.X, dx, dy);
  for (int j = 0; j < 3; ++j) {
    G[j] = k[0] * dx[j];
    G[3 + j] = k[1] * dy[j];
  }
}

void pinholePoseJacobian(const PinholeFrame& f, const double* k, double* J) {
  double Jxy[12];
  leftPoseJacobian(f.X, f.a, Jxy);
  // Without distortion the 2x2 chain matrix is diagonal, so chaining shrinks to scaling the first
  // row by k[0] and the second by k[1].
  for (int c = 0; c < 6; ++c) {
    J[c] = k[0] * Jxy[c];
    J[6 + c] = k[1] * Jxy[6 + c];
  }
}

/// Q = s R_s P + t_s, and R_s P.
void similarityPoint(const double* sim, const double* P, double* Q, double* RsP) {
  // A similarity block is the scale at 0, the rotation at 1 to 9 and the translation at 10 to 12.
  // RsP is handed back unscaled because it is also the derivative of Q by the scale.
  mul(sim + 1, P, RsP);
  for (int i = 0; i < 3; ++i) Q[i] = sim[0] * RsP[i] + sim[10 + i];
}

/// The seven similarity columns (ds, omega, dt) of d(u, v), 2x7 row-major.
void similarityColumns(const double* pose, const double* sim, const PinholeFrame& f, const double* k,
                       const double* RsP, double* J7) {
  // The derivatives are carried backwards, from (u, v) by X to (u, v) by Q, and only then split
  // into scale, rotation and translation columns.
  double G[6];
  pinholeByX(f, k, G);
  // H = G R (2x3): derivative of (u, v) with respect to Q.
  double H[6];
  for (int r = 0; r < 2; ++r)
    for (int j = 0; j < 3; ++j) H[r * 3 + j] = G[r * 3] * pose[j] + G[r * 3 + 1] * pose[3 + j] + G[r * 3 + 2] * pose[6 + j];
  const double s = sim[0];
  for (int r = 0; r < 2; ++r) {
    const double* h = H + r * 3;
    double* row = J7 + r * 7;
    row[0] = h[0] * RsP[0] + h[1] * RsP[1] + h[2] * RsP[2];
    // dQ = s (omega x RsP): h . (omega x p) = omega . (p x h).
    row[1] = s * (RsP[1] * h[2] - RsP[2] * h[1]);
    row[2] = s * (RsP[2] * h[0] - RsP[0] * h[2]);
    row[3] = s * (RsP[0] * h[1] - RsP[1] * h[0]);
    row[4] = h[0];
    row[5] = h[1];
    row[6] = h[2];
  }
}

// Columns picks, in order, which of the seven similarity columns the solver sees: 0 is the scale,
// 1 to 3 the rotation, 4 to 6 the translation. The list has to agree with the similarityIncrement
// arguments used for the same block, or increments would land on the wrong values.
template <int... Columns>
void similarityCombined(const double* pose, const double* sim, double* out, double* poseJacobian,
                        double* similarityJacobian, void** data) {
  const double* k = static_cast<const double*>(data[0]);
  const double* P = static_cast<const double*>(data[1]);
  double Q[3], RsP[3];
  similarityPoint(sim, P, Q, RsP);
  const PinholeFrame f = throughPose(pose, Q);
  pinholeUV(f, k, out);
  if (poseJacobian) pinholePoseJacobian(f, k, poseJacobian);
  if (similarityJacobian) {
    double J7[14];
    similarityColumns(pose, sim, f, k, RsP, J7);
    // The chosen columns are packed without gaps. For <0, 3, 4, 5> count is 4, so entry 6 of the
    // output (row 1, c = 2) comes from J7[7 + 4].
    constexpr int columns[] = {Columns...};
    constexpr int count = sizeof...(Columns);
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < count; ++c) similarityJacobian[r * count + c] = J7[r * 7 + columns[c]];
  }
}

/// s += ds, then the rotation (RotationValues 0: none, 1: theta about z,
/// 3: omega) and the listed translation axes, in increment order.
template <int RotationValues, int... TranslationAxes>
void similarityIncrement(const double* increment, double* v) {
  v[0] += increment[0];
  // k is the next unread increment entry: 1 after the scale, 2 after a single angle, 4 after a
  // full rotation.
  int k = 1;
  if constexpr (RotationValues == 3) {
    rotateLeft(increment + 1, v + 1);
    k = 4;
  } else if constexpr (RotationValues == 1) {
    const double omega[3] = {0, 0, increment[1]};
    rotateLeft(omega, v + 1);
    k = 2;
  }
  // The closing -1 ends the loop and keeps the array non-empty when no axis is listed. For <3, 1,
  // 2>, increment[4] goes to v[11] and increment[5] to v[12].
  constexpr int axes[] = {TranslationAxes..., -1};
  for (int i = 0; axes[i] >= 0; ++i) v[10 + axes[i]] += increment[k++];
}

}  // namespace

void projectPinhole(const double* pose, const double* k, const double* point, double* uv) {
  pinholeUV(throughPose(pose, point), k, uv);
}

// In the pinhole and similarity functions data[0] holds the intrinsics and data[1] the point,
// unlike the camera functions, where data[0] is the point.
void projectPinholeError(const double* pose, const double*, double* out, void** data) {
  projectPinhole(pose, static_cast<const double*>(data[0]), static_cast<const double*>(data[1]), out);
}

// Only the pose is free: the second block and its Jacobian are ignored, and poseJacobian must not
// be null.
void projectPinholeCombinedPose(const double* pose, const double*, double* out, double* poseJacobian, double*,
                                void** data) {
  const double* k = static_cast<const double*>(data[0]);
  const PinholeFrame f = throughPose(pose, static_cast<const double*>(data[1]));
  pinholeUV(f, k, out);
  pinholePoseJacobian(f, k, poseJacobian);
}

// Here the point is a parameter block, so it comes as an argument and data supplies only the
// intrinsics. Either Jacobian may be null.
void projectPinholeCombinedPosePoint(const double* pose, const double* point, double* out, double* poseJacobian,
                                     double* pointJacobian, void** data) {
  const double* k = static_cast<const double*>(data[0]);
  const PinholeFrame f = throughPose(pose, point);
  pinholeUV(f, k, out);
  if (poseJacobian) pinholePoseJacobian(f, k, poseJacobian);
  if (pointJacobian) {
    double G[6];
    pinholeByX(f, k, G);
    // X = R P + t, so the derivative by the point is the one by X times the pose rotation.
    for (int r = 0; r < 2; ++r)
      for (int j = 0; j < 3; ++j)
        pointJacobian[r * 3 + j] = G[r * 3] * pose[j] + G[r * 3 + 1] * pose[3 + j] + G[r * 3 + 2] * pose[6 + j];
  }
}

void projectSimilarityError(const double* pose, const double* sim, double* out, void** data) {
  double Q[3], RsP[3];
  similarityPoint(sim, static_cast<const double*>(data[1]), Q, RsP);
  pinholeUV(throughPose(pose, Q), static_cast<const double*>(data[0]), out);
}

// Gives the pose derivative without the projected value; the similarity's Jacobian argument is not
// used.
void projectSimilarityPoseJacobian(const double* pose, const double* sim, double* poseJacobian, double*,
                                   void** data) {
  double Q[3], RsP[3];
  similarityPoint(sim, static_cast<const double*>(data[1]), Q, RsP);
  pinholePoseJacobian(throughPose(pose, Q), static_cast<const double*>(data[0]), poseJacobian);
}

// All seven similarity values are free, so similarityJacobian is 2x7.
void projectSimilarityCombinedFull(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 1, 2, 3, 4, 5, 6>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
void applySimilarityIncrementFull(const double* increment, double* values, void**) {
  similarityIncrement<3, 0, 1, 2>(increment, values);
}

void projectSimilarityCombinedRotZ(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  // Scale and column 3, the z component of omega, make a 2x2 Jacobian; the matching update reads
  // its angle from increment[1].
  similarityCombined<0, 3>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
void applySimilarityIncrementRotZ(const double* increment, double* values, void**) {
  similarityIncrement<1>(increment, values);
}

void projectSimilarityCombinedRotZTxy(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 3, 4, 5>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
// Four increments: scale, angle about z, then x and y translation, which go to v[10] and v[11].
void applySimilarityIncrementRotZTxy(const double* increment, double* values, void**) {
  similarityIncrement<1, 0, 1>(increment, values);
}

void projectSimilarityCombinedTx(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 4>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
// No rotation is read, so the x translation follows the scale directly at increment[1].
void applySimilarityIncrementTx(const double* increment, double* values, void**) {
  similarityIncrement<0, 0>(increment, values);
}

void projectSimilarityCombinedRot(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 1, 2, 3>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
// No axis is listed, so the translation at v[10] to v[12] stays as it was.
void applySimilarityIncrementRot(const double* increment, double* values, void**) {
  similarityIncrement<3>(increment, values);
}

void projectSimilarityCombinedRotTz(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 1, 2, 3, 6>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
// Axis 2 is the sole translation listed, so increment[4] goes to v[12], paired with column 6 of
// the Jacobian.
void applySimilarityIncrementRotTz(const double* increment, double* values, void**) {
  similarityIncrement<3, 2>(increment, values);
}

void projectSimilarityCombinedRotTy(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 1, 2, 3, 5>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
void applySimilarityIncrementRotTy(const double* increment, double* values, void**) {
  similarityIncrement<3, 1>(increment, values);
}

void projectSimilarityCombinedRotTx(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 1, 2, 3, 4>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
void applySimilarityIncrementRotTx(const double* increment, double* values, void**) {
  similarityIncrement<3, 0>(increment, values);
}

void projectSimilarityCombinedRotTyTz(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 1, 2, 3, 5, 6>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
void applySimilarityIncrementRotTyTz(const double* increment, double* values, void**) {
  similarityIncrement<3, 1, 2>(increment, values);
}

void projectSimilarityCombinedRotTxTz(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 1, 2, 3, 4, 6>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
// The y translation is skipped without leaving a hole: increment[4] goes to v[10] and increment[5]
// to v[12].
void applySimilarityIncrementRotTxTz(const double* increment, double* values, void**) {
  similarityIncrement<3, 0, 2>(increment, values);
}

void projectSimilarityCombinedRotTxTy(const double* pose, const double* sim, double* out, double* poseJacobian,
                                double* similarityJacobian, void** data) {
  similarityCombined<0, 1, 2, 3, 4, 5>(pose, sim, out, poseJacobian, similarityJacobian, data);
}
void applySimilarityIncrementRotTxTy(const double* increment, double* values, void**) {
  similarityIncrement<3, 0, 1>(increment, values);
}

void applyPointIncrement(const double* increment, double* values, void**) {
  for (int i = 0; i < 3; ++i) values[i] += increment[i];
}

void applyNineIncrement(const double* increment, double* values, void**) {
  for (int i = 0; i < 9; ++i) values[i] += increment[i];
}

void pointNormSquared(const double* v, double* out) { *out = v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

// The scale enters with its full square, not its distance from 1: scale 2 with zero translation
// gives 4 + 2.4674 = 6.4674.
void similarityNormSquared(const double* v, double* out) {
  *out = v[0] * v[0] + kRotationNorm + v[10] * v[10] + v[11] * v[11] + v[12] * v[12];
}

}  // namespace KRV::ProjectionModel
