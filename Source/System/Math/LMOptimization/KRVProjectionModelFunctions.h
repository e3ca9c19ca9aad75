#pragma once

// Closed-form model functions for the least-squares framework: the camera
// projection model of stereo and multi-camera calibration (pose, pinhole and
// the radial-tangential distortion k1, k2, p1, p2, k3) with its exact
// Jacobians, the rotation-vector pose update and the norms of the blocks, and
// a pinhole model behind a similarity transform.
//
// Blocks: pose 12 doubles (R row-major, t; maps X to R X + t); camera 21
// doubles (pose, fx, fy, cx, cy, k1, k2, p1, p2, k3); similarity 13 doubles
// (s, R_s row-major, t_s; maps P to s R_s P + t_s). Increments: pose (omega,
// dt); camera (pose increment, the nine intrinsics); intrinsics (nine).
// Jacobians have two rows (u, v), row-major, one column per increment value.
// Every function is reentrant, allocates nothing and reports nothing.

namespace KRV::ProjectionModel {

// ---- updates (increment, block values, extra data) -------------------------
/// R <- Rodrigues(omega) R, t <- t + dt.
void applyPoseIncrement(const double* increment, double* values, void** data);
/// The pose increment on the first 12 values, then the nine intrinsics added.
void applyCameraIncrement(const double* increment, double* values, void** data);
/// The nine intrinsic increments added to values 12 to 20.
void applyCameraIntrinsicIncrement(const double* increment, double* values, void** data);
void applyNoIncrement(const double* increment, double* values, void** data);

// ---- norms (block values, out) ----------------------------------------------------
/// |t|^2 + 2.4674012660980225.
void poseNormSquared(const double* values, double* out);
/// Adds the squares of the first nine values to out.
void cameraIntrinsicNormSquared(const double* values, double* out);
/// A quiet NaN: the update-ratio test never stops on it.
void cameraNormSquared(const double* values, double* out);
void zeroNorm(const double* values, double* out);

// ---- camera model: the point is the first extra-data pointer ----------------------
/// (u, v) of the point through the frame pose and the camera block.
void projectCameraError(const double* camera, const double* frame, double* out, void** data);
/// (u, v), the 2x15 camera Jacobian and the 2x6 frame Jacobian.
void projectCameraCombined15(const double* camera, const double* frame, double* out, double* cameraJacobian,
                             double* frameJacobian, void** data);
/// (u, v), the 2x6 Jacobian of the camera's pose and the 2x6 frame Jacobian.
void projectCameraCombinedPose(const double* camera, const double* frame, double* out, double* cameraJacobian,
                               double* frameJacobian, void** data);
/// (u, v), the 2x9 intrinsic Jacobian and the 2x6 frame Jacobian.
void projectCameraCombinedIntrinsics(const double* camera, const double* frame, double* out,
                                     double* cameraJacobian, double* frameJacobian, void** data);
/// (u, v) and the 2x6 frame Jacobian; the camera Jacobian is not written.
void projectCameraCombinedFrameOnly(const double* camera, const double* frame, double* out, double* cameraJacobian,
                                    double* frameJacobian, void** data);

// ---- building blocks ------------------------------------------------------------------
/// Normalised coordinates (x, y) of the point through frame and camera pose.
void projectNormalized(const double* camera, const double* frame, const double* point, double* xy);
/// (x, y) and their 2x6 Jacobians for the camera's and the frame's pose increment.
void projectNormalizedWithJacobians(const double* camera, const double* frame, const double* point, double* xy,
                                    double* cameraPoseJacobian, double* framePoseJacobian);
/// (u, v) from (x, y) and the nine intrinsic values fx, fy, cx, cy, k1, k2, p1, p2, k3.
void distortAndProject(const double* xy, const double* intrinsics, double* uv);
/// (u, v), columns 6 to 14 of the 2x15 camera Jacobian and D = d(u, v)/d(x, y).
void distortWithCameraJacobian(const double* xy, const double* intrinsics, double* uv, double* jacobian15,
                               double* D);
/// (u, v), the 2x9 intrinsic Jacobian and D.
void distortWithIntrinsicJacobian(const double* xy, const double* intrinsics, double* uv, double* jacobian9,
                                  double* D);
/// (u, v) and D.
void distortWithPointJacobian(const double* xy, const double* intrinsics, double* uv, double* D);
/// Columns 0 to 5 of a 2x15 matrix = D * J (J 2x6).
void chainCameraJacobian15(const double* D, const double* J, double* jacobian15);
/// A 2x6 matrix = D * J.
void chainCameraJacobian6(const double* D, const double* J, double* jacobian6);
void chainJacobian2x6(const double* D, const double* J, double* jacobian6);

// ---- pinhole model behind a similarity transform --------------------------------------
// Extra data: data[0] the intrinsics fx, fy, cx, cy; data[1] the point P.
/// u = (fx X0 + cx X2) / X2, v = (fy X1 + cy X2) / X2 with X = R P + t.
void projectPinhole(const double* pose, const double* intrinsics, const double* point, double* uv);
void projectPinholeError(const double* pose, const double* unused, double* out, void** data);
/// (u, v) and the 2x6 pose Jacobian; the second output is not written.
void projectPinholeCombinedPose(const double* pose, const double* unused, double* out, double* poseJacobian,
                                double* unusedJacobian, void** data);
/// The second block is a point block (3 values); data[0] the intrinsics.
/// (u, v), the 2x6 pose Jacobian and the 2x3 point Jacobian.
void projectPinholeCombinedPosePoint(const double* pose, const double* point, double* out, double* poseJacobian,
                                     double* pointJacobian, void** data);
/// The pinhole projection of s R_s P + t_s.
void projectSimilarityError(const double* pose, const double* similarity, double* out, void** data);
/// Only the 2x6 pose Jacobian of the similarity model.
void projectSimilarityPoseJacobian(const double* pose, const double* similarity, double* poseJacobian,
                                   double* unusedJacobian, void** data);
/// (u, v), the 2x6 pose Jacobian and the similarity Jacobian whose columns
/// follow the increment of the update with the same suffix.
#define KRV_SIMILARITY_COMBINED(Suffix)                                                                         \
  void projectSimilarityCombined##Suffix(const double* pose, const double* similarity, double* out,          \
                                         double* poseJacobian, double* similarityJacobian, void** data); \
  void applySimilarityIncrement##Suffix(const double* increment, double* values, void** data);
KRV_SIMILARITY_COMBINED(Full)         // ds, omega (3), dt (3): 7 columns
KRV_SIMILARITY_COMBINED(RotZ)         // ds, theta
KRV_SIMILARITY_COMBINED(RotZTxy)      // ds, theta, dtx, dty
KRV_SIMILARITY_COMBINED(Tx)           // ds, dtx
KRV_SIMILARITY_COMBINED(Rot)          // ds, omega (3)
KRV_SIMILARITY_COMBINED(RotTz)        // ds, omega (3), dtz
KRV_SIMILARITY_COMBINED(RotTy)        // ds, omega (3), dty
KRV_SIMILARITY_COMBINED(RotTx)        // ds, omega (3), dtx
KRV_SIMILARITY_COMBINED(RotTyTz)      // ds, omega (3), dty, dtz
KRV_SIMILARITY_COMBINED(RotTxTz)      // ds, omega (3), dtx, dtz
KRV_SIMILARITY_COMBINED(RotTxTy)      // ds, omega (3), dtx, dty
#undef KRV_SIMILARITY_COMBINED
/// Adds three values (a point block).
void applyPointIncrement(const double* increment, double* values, void** data);
/// Adds nine values.
void applyNineIncrement(const double* increment, double* values, void** data);
/// |P|^2 of a point block.
void pointNormSquared(const double* values, double* out);
/// s^2 + 2.4674012660980225 + |t_s|^2 of a similarity block.
void similarityNormSquared(const double* values, double* out);

}  // namespace KRV::ProjectionModel
