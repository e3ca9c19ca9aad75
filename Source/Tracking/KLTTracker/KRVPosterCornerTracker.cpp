/*
 * Estimates the camera pose from a poster in two stages. estimatePose first puts the four picture
 * corners at the predicted or last known positions and refines the valid ones by patch tracking,
 * which yields a rough quadrilateral. That quadrilateral sets the pyramid level and the starting
 * homography for aligning the whole picture, and the aligned corners give the 2D-3D pairs for the
 * pose. Frames are linked through the corners and the failure count: a good alignment recuts the
 * corners and clears the count, a failed one raises it.
 */
#include "KLTTracker/KRVPosterCornerTracker.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ImageProcessing/KRVImagePyramid.h"
#include "KLTTracker/KRVKLTPosterModel.h"
#include "KLTTracker/KRVLKOpticalFlow.h"
#include "KLTTracker/KRVLKOpticalFlowProjective.h"
#include "Math/KRVCollineation.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"
#include "TrackingFramework/PoseCalculation/KRVPoseFromCorrespondencies.h"

namespace KRV {

namespace {

// The size class tells the caller why there is no pose: Workable together with an invalid pose
// means that the alignment failed, not that the size was unsuitable.
PosterPoseResult invalidPose(uint32_t sizeClass) {
  PosterPoseResult result;
  result.pose = EuclideanTransform();
  result.pose.setValid(false);
  result.sizeClass = sizeClass;
  return result;
}

HomgPoint2T<double> dehomogenised(const HomgPoint2T<double>& p) {
  const double w = p.w();
  // A point with w practically zero is returned undivided, which avoids a division that would blow
  // up.
  if (w != 1.0 && std::abs(w) > static_cast<double>(1.0e-15f)) return {p.x() / w, p.y() / w, 1.0};
  return p;
}

}  // namespace

PosterCorner::PosterCorner(double x, double y, const ImagePyramid& images) : position{x, y}, valid(true) {
  patches.setFromImagePyramid(images, static_cast<float>(x), static_cast<float>(y));
}

int32_t PosterCornerTracker::countFailure() {
  const int32_t before = failureCount++;
  // The count before the increment is tested, so failures one to ten leave the corners alone and
  // the eleventh since the last reset invalidates them. From then on estimatePose skips the patch
  // tracking and works from the bare positions until an alignment succeeds.
  if (before >= 10)
    for (PosterCorner& corner : corners) corner.valid = false;
  return before;
}

void PosterCornerTracker::resetCorners(const std::array<HomgPoint2T<double>, 4>& points, const ImagePyramid& images) {
  for (std::size_t k = 0; k < corners.size(); ++k) {
    double x = points[k].x(), y = points[k].y();
    if (points[k].w() != 1.0) {
      x /= points[k].w();
      y /= points[k].w();
    }
    // Building a fresh corner samples its patches around the new point, so the next frame is
    // compared with the poster's latest appearance.
    const PosterCorner fresh(x, y, images);
    corners[k].patches = fresh.patches;
    corners[k].position = {x, y};
    corners[k].valid = true;
  }
  failureCount = 0;
}

int PosterCornerTracker::chooseLevel(int width, int height, int levels, double meanSide) {
  // Rounding after adding 0.5 takes the next level above the exact logarithm, so the picture there
  // is smaller than meanSide but at least half of it, unless a limit below applies. For 640 x 480
  // and a mean side of 100: log2(560 / 100) = 2.49, plus 0.5 is 2.99, giving level 3, where the
  // picture measures 80 x 60.
  const double value = std::round(std::log2((static_cast<double>(width) + height) * 0.5 / meanSide) + 0.5);
  // Clamped before the conversion, which is undefined for values beyond int.
  int level = static_cast<int>(std::clamp(value, -1.0, static_cast<double>(levels)));
  if (level >= levels) level = levels - 1;
  if (level < 1) level = 0;
  return level;
}

// The integer division rounds down so that the template stays inside the level. A width of 640 at
// level 3 is 80 pixels, half size 39, and 2 * 39 + 1 = 79 of them are covered.
std::array<int, 2> PosterCornerTracker::pictureHalfSizes(int width, int height, int level) {
  const int s = 1 << level;
  return {std::max((width / s - 1) / 2, 0), std::max((height / s - 1) / 2, 0)};
}

KLTPatchPyramid& PosterCornerTracker::PictureTemplates::get(const ImagePyramid& picture, int level,
                                                            const std::array<int, 2>& halfSizes) {
  const int levels = picture.getNumberOfLevels();
  if (entries.size() != static_cast<std::size_t>(levels)) {
    entries.clear();
    entries.resize(static_cast<std::size_t>(levels));
  }
  std::unique_ptr<Entry>& entry = entries[static_cast<std::size_t>(level)];
  bool current = entry != nullptr;
  // Compares image pointers, not pixels, across all levels. The half sizes are not compared, so
  // they must follow from the picture size and level alone, as those of pictureHalfSizes do.
  for (int i = 0; current && i < levels; ++i) current = entry->source[static_cast<std::size_t>(i)] == picture.getLevel(i);
  if (!current) {
    entry = std::make_unique<Entry>();
    for (int i = 0; i < levels; ++i) entry->source.push_back(picture.getLevel(i));
    const auto level0 = picture.getLevel(0);
    const int Wp = static_cast<int>(level0->getWidth()), Hp = static_cast<int>(level0->getHeight());
    // The centre uses integer division in level-0 pixels; estimatePose repeats the same expression
    // for its corner offsets, and the two must stay equal or the pose shifts.
    entry->patches.setFromImagePyramid(picture, static_cast<uint32_t>(halfSizes[0]),
                                       static_cast<uint32_t>(halfSizes[1]), 0, static_cast<float>((Wp - 1) / 2),
                                       static_cast<float>((Hp - 1) / 2));
  }
  return entry->patches;
}

PosterPoseResult PosterCornerTracker::estimatePose(const ImagePyramid& images, const Camera& camera,
                                                   const KLTPosterModel& model) {
  const ImageGREY& grey = *model.getGreyImage();
  const double W = grey.getWidth(), H = grey.getHeight();
  // This order is shared by modelPoints, corners, q and cornerOffsets, which are all paired by
  // index.
  const double pixels[4][2] = {{0.0, 0.0}, {W - 1.0, 0.0}, {W - 1.0, H - 1.0}, {0.0, H - 1.0}};
  std::array<std::array<double, 3>, 4> modelPoints;
  for (int k = 0; k < 4; ++k) modelPoints[k] = model.getModelPoint(pixels[k][0], pixels[k][1]);

  // Corners: start at the prediction, then follow the valid ones.
  LKOpticalFlow cornerTracker;
  Camera projector = camera;
  const bool predicted = camera.isValid();
  // Without any level both sizes stay 0, and the bounds test below (0 <= x <= -1) then rejects
  // every tracked position.
  double w0 = 0.0, h0 = 0.0;
  if (images.getNumberOfLevels() > 0) {
    const auto level0 = images.getLevel(0);
    w0 = level0->getWidth();
    h0 = level0->getHeight();
  }
  std::array<std::array<double, 2>, 4> q;
  for (int k = 0; k < 4; ++k) {
    PosterCorner& corner = corners[k];
    if (predicted) {
      const HomgPoint2T<double> p = dehomogenised(projector.project(
          HomgPoint3T<double>(modelPoints[k][0], modelPoints[k][1], modelPoints[k][2], 1.0), false));
      // A valid prediction replaces the stored position even for an invalid corner; without one,
      // the position from the last frame remains the start.
      corner.position = {p.x(), p.y()};
    }
    if (corner.valid) {
      std::vector<double> params{corner.position[0], corner.position[1]};
      // A result that did not converge or left the image is dropped. The corner then keeps its
      // starting position and still contributes to the quadrilateral.
      if (cornerTracker.track(corner.patches, images, params) == LK_CONVERGED && params[0] >= 0.0 &&
          params[0] <= w0 - 1.0 && params[1] >= 0.0 && params[1] <= h0 - 1.0)
        corner.position = {params[0], params[1]};
    }
    q[k] = corner.position;
  }

  double d = 0.0;
  for (int k = 0; k < 4; ++k) d += std::hypot(q[(k + 1) % 4][0] - q[k][0], q[(k + 1) % 4][1] - q[k][1]);
  d /= 4.0;
  // Both size exits come before any failure is counted, though the corner positions have already
  // been moved.
  if (d > kMaxMeanSide) return invalidPose(PosterPoseResult::TooLarge);
  // A not-a-number side (no usable prediction) is out of range as well.
  if (!(d >= kMinMeanSide)) return invalidPose(PosterPoseResult::TooSmall);

  // The whole picture as one template whose level L covers it.
  const ImagePyramid& posterPyramid = *model.getPyramid();
  const auto posterLevel0 = posterPyramid.getLevel(0);
  const int Wp = static_cast<int>(posterLevel0->getWidth()), Hp = static_cast<int>(posterLevel0->getHeight());
  const int L = chooseLevel(Wp, Hp, posterPyramid.getNumberOfLevels(), d);
  const auto [hx, hy] = pictureHalfSizes(Wp, Hp, L);
  const int s = 1 << L;
  KLTPatchPyramid& picture = pictureTemplates.get(posterPyramid, L, {hx, hy});

  // The picture's corner pixels in the template's frame at level L: level-L
  // position x / 2^L less the template centre. (The template's own corners
  // lie up to 2^L pixels inside the picture; taking them for the picture's
  // corners would shrink the quadrilateral and bias the pose.)
  const double centreX = static_cast<double>((Wp - 1) / 2) / s, centreY = static_cast<double>((Hp - 1) / 2) / s;
  // The two sides differ because the centre was rounded down: for Wp = 640 and L = 3 the centre is
  // 319 / 8 = 39.875, so the offsets run from -39.875 to 639 / 8 - 39.875 = 40.
  const double right = (Wp - 1.0) / s - centreX, bottom = (Hp - 1.0) / s - centreY;
  const double cornerOffsets[4][2] = {{-centreX, -centreY}, {right, -centreY}, {right, bottom}, {-centreX, bottom}};
  LKOpticalFlowProjective::Homography homography;
  try {
    std::vector<HomgPoint2T<double>> from, to;
    for (int k = 0; k < 4; ++k) {
      from.emplace_back(cornerOffsets[k][0], cornerOffsets[k][1], 1.0);
      to.emplace_back(q[k][0], q[k][1], 1.0);
    }
    const Collineation initial = Collineation::solve(from, to, false);
    // A homography is defined only up to scale; dividing by the last element fixes that scale at
    // 1.
    for (int i = 0; i < 9; ++i) homography.data()[i] = initial.data()[i] / initial.data()[8];
  } catch (const std::exception&) {
    // Degenerate corner positions: no alignment can start.
    countFailure();
    return invalidPose(PosterPoseResult::Workable);
  }

  LKOpticalFlowProjective aligner;
  aligner.maxLevels = 1;
  aligner.maxIterations = 10;
  double gain = 1.0, bias = 0.0;
  const int status = aligner.trackNormalized(picture, images, homography, gain, bias, L);
  // A run stopped by a growing residual still counts if the residual is low enough. The negated
  // comparison also turns away a not-a-number residual.
  if ((status != LK_CONVERGED && status != LK_RESIDUAL_GREW) || !(aligner.residual < kMaxResidual)) {
    countFailure();
    return invalidPose(PosterPoseResult::Workable);
  }

  std::array<HomgPoint2T<double>, 4> aligned;
  const double* h = homography.data();
  for (int k = 0; k < 4; ++k) {
    const double u = cornerOffsets[k][0], v = cornerOffsets[k][1];
    aligned[k] = dehomogenised(HomgPoint2T<double>(h[0] * u + h[1] * v + h[2], h[3] * u + h[4] * v + h[5],
                                                   h[6] * u + h[7] * v + h[8]));
  }
  // Happens before the pose is computed, so the corners are renewed and the count cleared whatever
  // the pose calculation returns.
  resetCorners(aligned, images);

  std::vector<HomgPointsCovCorrespondency> pairs;
  pairs.reserve(4);
  for (int k = 0; k < 4; ++k)
    pairs.emplace_back(aligned[k], HomgPoint3T<double>(modelPoints[k][0], modelPoints[k][1], modelPoints[k][2], 1.0));
  std::vector<const HomgPointsCorrespondency*> pointers;
  // The addresses are taken only once all pairs are stored, since a growing vector would move
  // them.
  for (const HomgPointsCovCorrespondency& pair : pairs) pointers.push_back(&pair);
  PosterPoseResult result;
  result.pose = computePoseFromCorrespondencies(pointers, camera.getIntrinsicData(), false, 1000.0).first;
  result.sizeClass = PosterPoseResult::Workable;
  return result;
}

}  // namespace KRV
