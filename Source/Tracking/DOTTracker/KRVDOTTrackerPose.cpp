// The camera pose implied by a template match: starting from the pose the
// template was learned from, the rotation is changed so that the template's
// centre moves onto the matched window (by the selected pose mode), and the
// camera is moved along the line to the object centre so that the object
// appears at the matched size.

#include <cmath>
#include <limits>

#include "Base/KRVException.h"
#include "DOTTracker/KRVDOTTracker.h"
#include "DataBases/KRVDataContainer.h"
#include "Math/KRVHomgPoint.h"
#include "Math/KRVRotationFunctions.h"
#include "Reconstruction/KRVEpipolarGeometryAlgorithmsPlanar.h"

namespace KRV {

namespace {

using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;
using Vector3 = OXM::Math::VectorF<double, 3>;

Matrix3 rowsOf(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
  Matrix3 m;
  m(0, 0) = a, m(0, 1) = b, m(0, 2) = c;
  m(1, 0) = d, m(1, 1) = e, m(1, 2) = f;
  m(2, 0) = g, m(2, 1) = h, m(2, 2) = i;
  return m;
}

// E(u) = R_y(u) · R_x(u), the rotation that takes the optical axis onto the unit vector u.
Matrix3 eulerOf(const Vector3& u) {
  const double k = std::sqrt(std::max(0.0, 1.0 - u[1] * u[1]));
  const Matrix3 rx = rowsOf(1, 0, 0, 0, k, u[1], 0, -u[1], k);
  double sx = 0.0, cz = 1.0;
  if (!(k < std::numeric_limits<double>::epsilon())) {
    sx = u[0] / k;
    cz = u[2] / k;
  }
  const Matrix3 ry = rowsOf(cz, 0, sx, 0, 1, 0, -sx, 0, cz);
  return ry * rx;
}

Vector3 normalised(const Vector3& v) {
  const double n = v.norm();
  return n > 0.0 ? Vector3(v[0] / n, v[1] / n, v[2] / n) : v;
}

Vector3 unprojectRay(const IntrinsicData& intrinsics, double x, double y) {
  return intrinsics.getInverseK() * Vector3(x, y, 1.0);
}

}  // namespace

EuclideanTransform DOTTracker::computePose(const DotCandidate& candidate, const IntrinsicData& intrinsics,
                                           const DOTTrackerParameters& parameters) {
  if (!candidate.templateEntry || !candidate.templateEntry->dotTemplate)
    throw InternalError("DOTTracker::computePose: candidate without template");
  const DOTemplate& dotTemplate = *candidate.templateEntry->dotTemplate;
  const Camera& templateCamera = dotTemplate.getCamera();
  const IntrinsicData& templateIntrinsics = templateCamera.getIntrinsicData();
  EuclideanTransform pose = templateCamera.getExtrinsicData();
  const Matrix3 templateRotation = pose.getRotationMatrix();
  const Vector3 templateTranslation = pose.getTranslation();

  const double s = static_cast<double>(candidate.scale);
  if (s < 0.0) throw InternalError("Cannot scale resolution with negative factor");
  IntrinsicData scaledIntrinsics(intrinsics);
  scaledIntrinsics.setResolution(Resolution(static_cast<uint32_t>(static_cast<double>(intrinsics.getWidth()) * s),
                                            static_cast<uint32_t>(static_cast<double>(intrinsics.getHeight()) * s)));
  const float halfX = static_cast<float>(dotTemplate.getWidthInPixels()) * 0.5f;
  const float halfY = static_cast<float>(dotTemplate.getHeightInPixels()) * 0.5f;
  float bx = 0.0f, by = 0.0f;
  dotTemplate.getBoundingBoxCenter(bx, by);

  Matrix3 rotation = templateRotation;
  Vector3 translation = templateTranslation;
  const int mode = parameters.poseMode.getId();
  if (mode == HOMOGRAPHY) {
    const float ratio =
        static_cast<float>(scaledIntrinsics.getWidth()) / static_cast<float>(templateIntrinsics.getWidth());
    const int ox = static_cast<int>(static_cast<double>(ratio) * bx - halfX);
    const int oy = static_cast<int>(static_cast<double>(ratio) * by - halfY);
    const double w = dotTemplate.getWidthInPixels();
    const double h = dotTemplate.getHeightInPixels();
    DataContainer<HomgPoint2T<double>> templateCorners;
    templateCorners.push_back(HomgPoint2T<double>(ox, oy, 1.0));
    templateCorners.push_back(HomgPoint2T<double>(ox + w, oy, 1.0));
    templateCorners.push_back(HomgPoint2T<double>(ox + w, oy + h, 1.0));
    templateCorners.push_back(HomgPoint2T<double>(ox, oy + h, 1.0));
    DataContainer<HomgPoint2T<double>> imageCorners;
    const double x = candidate.x, y = candidate.y;
    imageCorners.push_back(HomgPoint2T<double>(x, y, 1.0));
    imageCorners.push_back(HomgPoint2T<double>(x + w, y, 1.0));
    imageCorners.push_back(HomgPoint2T<double>(x + w, y + h, 1.0));
    imageCorners.push_back(HomgPoint2T<double>(x, y + h, 1.0));
    const Matrix3 H = EpipolarGeometryAlgorithmsPlanar::HMatrixLinearSolution(templateCorners, imageCorners);
    rotation = H * templateRotation;
  } else if (mode != PROPAGATE) {
    const float px = static_cast<float>(candidate.x) + halfX / candidate.scale;
    const float py = static_cast<float>(candidate.y) + halfY / candidate.scale;
    const Vector3 a = normalised(unprojectRay(templateIntrinsics, bx, by));
    const Vector3 c = normalised(unprojectRay(intrinsics, px, py));
    Matrix3 turn;
    if (mode == ROT_AXISANGLE) {
      rotationVectorToRotationMatrix(turn, Vector3(-(c[1] - a[1]), c[0] - a[0], 0.0));
    } else {
      turn = eulerOf(c) * eulerOf(a).transpose();
    }
    rotation = turn * templateRotation;
    translation = turn * templateTranslation;
  }
  pose.setRotationMatrix(rotation);
  pose.setTranslation(translation);

  const float depth = dotTemplate.getDepth();
  if (depth != 0.0f) {
    // The object's size in pixels is proportional to the focal length in
    // pixels over its distance, so the distance grows with the ratio of the
    // scaled image's pixel focal length to the template's. (A ratio of the
    // fields of view only approximates this for narrow cameras: 5 % off for a
    // 47° camera and a 17° learning camera.)
    const double f = std::min(scaledIntrinsics.getFx() / templateIntrinsics.getFx(),
                              scaledIntrinsics.getFy() / templateIntrinsics.getFy());
    const Vector3 ray = unprojectRay(templateIntrinsics, bx, by);
    const Vector3 atDepth = ray * (static_cast<double>(depth) / ray[2]);
    const EuclideanTransform templatePose = templateCamera.getExtrinsicData();
    const Vector3 centre = templatePose.getRotationMatrix().transpose() * (atDepth - templatePose.getTranslation());
    const Vector3 cameraCentre = templatePose.getInverseTranslation();
    Vector3 moved;
    for (int i = 0; i < 3; ++i) moved[i] = f * (cameraCentre[i] - centre[i]) + centre[i];
    pose.setInverseTranslation(moved);
  }
  pose.setValid(true);
  return pose;
}

}  // namespace KRV
