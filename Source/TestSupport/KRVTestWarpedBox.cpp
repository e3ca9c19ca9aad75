/*
 * Draws a textured box over a fixed background with OpenCV alone, makes a path of camera poses
 * around it, and stores both as an image sequence with ground truth. For each pose, draw takes the
 * corners into camera coordinates, skips faces turned away, warps the others and blends their sum
 * over the background. orbit supplies poses that keep the corners in front of the camera, as draw
 * demands. writeSequence calls draw once per pose and writes the pose list last.
 */
#include "TestSupport/KRVTestWarpedBox.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/Camera/KRVXMLSerialization.h"
#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV::Testing::WarpedBox {

namespace {

using Vector3 = std::array<double, 3>;

Vector3 transformed(const EuclideanTransform& pose, const std::array<double, 3>& p) {
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  Vector3 result;
  for (size_t r = 0; r < 3; ++r) result[r] = R(r, 0) * p[0] + R(r, 1) * p[1] + R(r, 2) * p[2] + t[r];
  return result;
}

Vector3 cross(const Vector3& a, const Vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Vector3 normalised(const Vector3& a) {
  const double n = std::sqrt(dot(a, a));
  return {a[0] / n, a[1] / n, a[2] / n};
}

// The first Mat only wraps the background's pixels, which relies on PixelRGB being three packed
// bytes; the cast is needed because Mat takes a non-const pointer. cvtColor reads it and fills a
// Mat that owns its memory.
cv::Mat backgroundBGR() {
  const ImageRGB& background = TexturedBox::background();
  cv::Mat rgb(int(background.getHeight()), int(background.getWidth()), CV_8UC3,
              const_cast<PixelRGB*>(background.getPixels()));
  cv::Mat bgr;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  return bgr;
}

}  // namespace

cv::Mat draw(const EuclideanTransform& cameraFromModel, int supersampling, cv::Mat* coverage) {
  if (supersampling < 1 || supersampling > 8) throw std::invalid_argument("supersampling must be 1 to 8");
  const IntrinsicData intrinsics = TexturedBox::intrinsics();
  const double s = supersampling;
  // OpenCV's pixel centres are integers: the drawing's pixel k covers
  // [k / s, (k + 1) / s] of the output, so cx moves by -0.5 after scaling.
  const double fx = intrinsics.getFx() * s, fy = intrinsics.getFy() * s;
  // At supersampling 2, cx becomes 320 * 2 - 0.5 = 639.5, the border between drawing pixels 639
  // and 640, which is x = 320 in the output.
  const double cx = intrinsics.getCx() * s - 0.5, cy = intrinsics.getCy() * s - 0.5;
  const cv::Size size(int(TexturedBox::kWidth) * supersampling, int(TexturedBox::kHeight) * supersampling);

  cv::Mat premultiplied(size, CV_32FC3, cv::Scalar::all(0)), covered(size, CV_32FC1, cv::Scalar(0));
  const cv::Mat& atlas = TexturedBox::textureAtlas();
  for (const TexturedBox::Face& face : TexturedBox::faces()) {
    std::array<Vector3, 4> corners;
    for (size_t c = 0; c < 4; ++c) {
      corners[c] = transformed(cameraFromModel, face.corners[c]);
      // Written as a negated comparison so that a NaN depth is rejected too.
      if (!(corners[c][2] >= 0.01)) throw std::invalid_argument("a corner of the box is not in front of the camera");
    }
    // Corners run counter-clockwise seen from outside, so the cross product
    // points outwards; a face is seen when it points towards the camera.
    const Vector3 e1 = {corners[1][0] - corners[0][0], corners[1][1] - corners[0][1], corners[1][2] - corners[0][2]};
    const Vector3 e2 = {corners[2][0] - corners[0][0], corners[2][1] - corners[0][1], corners[2][2] - corners[0][2]};
    // corners[0] is also the ray from the camera to the face. For the near face seen head-on at
    // 0.475 m the product is 0.008 * -0.475, below zero, so it is drawn. Zero means edge-on, where
    // the homography would be degenerate.
    if (dot(cross(e1, e2), corners[0]) >= 0) continue;

    // The face's cell, so that sampling at its border never reaches the
    // neighbouring cells.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    for (const auto& a : face.atlasCorners)
      minX = std::min(minX, a[0]), minY = std::min(minY, a[1]), maxX = std::max(maxX, a[0]), maxY = std::max(maxY, a[1]);
    const cv::Rect cell(int(minX), int(minY), int(maxX - minX), int(maxY - minY));
    std::array<cv::Point2f, 4> from, to;
    for (size_t c = 0; c < 4; ++c) {
      // Texel centres become integers here, so a 512-pixel cell's corners land at -0.5 and 511.5.
      // These lie outside the outer texel centres, hence the replicated border in the colour warp.
      from[c] = {float(face.atlasCorners[c][0] - cell.x - 0.5), float(face.atlasCorners[c][1] - cell.y - 0.5)};
      to[c] = {float(fx * corners[c][0] / corners[c][2] + cx), float(fy * corners[c][1] / corners[c][2] + cy)};
    }
    const cv::Mat homography = cv::getPerspectiveTransform(from.data(), to.data());
    cv::Mat colour, mask;
    cv::warpPerspective(atlas(cell), colour, homography, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    // The mask falls from 1 to 0 across the cell's border texel, so a pixel
    // on the face's edge is about half covered.
    cv::warpPerspective(cv::Mat(cell.size(), CV_32FC1, cv::Scalar(1.0f)), mask, homography, size, cv::INTER_LINEAR,
                        cv::BORDER_CONSTANT, cv::Scalar(0));
    colour.convertTo(colour, CV_32FC3);
    cv::Mat mask3;
    cv::merge(std::vector<cv::Mat>{mask, mask, mask}, mask3);
    // No depth sorting is needed: the visible faces of a convex box don't overlap, and along a
    // shared edge their partial masks add up to about 1.
    premultiplied += colour.mul(mask3);
    covered += mask;
  }

  const cv::Size outSize{int(TexturedBox::kWidth), int(TexturedBox::kHeight)};
  if (supersampling > 1) {
    // Colour is averaged already weighted by its mask, with the same filter as the mask, so black
    // from outside the faces doesn't darken the edges.
    cv::resize(premultiplied, premultiplied, outSize, 0, 0, cv::INTER_AREA);
    cv::resize(covered, covered, outSize, 0, 0, cv::INTER_AREA);
  }
  // Masks can add up to slightly more than 1 along shared edges, which would give the background a
  // negative weight.
  cv::min(covered, 1.0f, covered);
  static const cv::Mat background = backgroundBGR();
  cv::Mat backgroundF, rest, rest3;
  background.convertTo(backgroundF, CV_32FC3);
  cv::subtract(cv::Scalar(1.0f), covered, rest);
  cv::merge(std::vector<cv::Mat>{rest, rest, rest}, rest3);
  cv::Mat result;
  // At coverage 0.5, a face value of 200 over a background of 100 gives 100 + 50 = 150. The
  // conversion rounds and saturates.
  cv::Mat(premultiplied + backgroundF.mul(rest3)).convertTo(result, CV_8UC3);
  if (coverage) covered.convertTo(*coverage, CV_8UC1, 255.0);
  return result;
}

std::vector<GroundTruthPose> orbit(unsigned frames) {
  if (frames < 2) throw std::invalid_argument("an orbit needs at least 2 frames");
  constexpr double degree = std::numbers::pi / 180.0;
  std::vector<GroundTruthPose> poses;
  for (unsigned i = 0; i < frames; ++i) {
    // Dividing by frames - 1 puts the last pose exactly at pi. Three frames give yaws of -35, 0
    // and 35 degrees, elevations of 20, 35 and 20, and distances of 0.40, 0.45 and 0.50 m.
    const double phase = std::numbers::pi * i / (frames - 1);
    const double yaw = -35.0 * degree * std::cos(phase);
    const double elevation = (27.5 - 7.5 * std::cos(2.0 * phase)) * degree;
    const double distance = 0.450 - 0.050 * std::cos(phase);
    // The camera's centre in model coordinates; it looks at the origin with
    // the model's z axis up in the image.
    const Vector3 centre = {distance * std::cos(elevation) * std::sin(yaw),
                            -distance * std::cos(elevation) * std::cos(yaw), distance * std::sin(elevation)};
    const Vector3 forward = normalised({-centre[0], -centre[1], -centre[2]});
    // Elevation stays at or below 35 degrees, so forward is never parallel to z and this product
    // never vanishes. It still needs normalising, while down is a product of perpendicular unit
    // vectors.
    const Vector3 right = normalised(cross(forward, {0, 0, 1}));
    const Vector3 down = cross(forward, right);
    OXM::Math::MatrixF<double, 3, 3> R;
    // The rows are the camera's axes in model coordinates, so R turns model directions into camera
    // directions.
    for (size_t c = 0; c < 3; ++c) R(0, c) = right[c], R(1, c) = down[c], R(2, c) = forward[c];
    EuclideanTransform pose = EuclideanTransform::identity();
    pose.setRotationMatrix(R);
    // The camera's centre is the translation of the inverse pose; the forward one equals -R *
    // centre.
    pose.setInverseTranslation(OXM::Math::VectorF<double, 3>(centre[0], centre[1], centre[2]));
    poses.push_back({i, pose});
  }
  return poses;
}

// Poses sharing a frame index share a stem, so the later one replaces the earlier one's files.
// After an exception, the files already written remain.
void writeSequence(const std::filesystem::path& folder, const std::vector<GroundTruthPose>& poses) {
  std::filesystem::create_directories(folder);
  const std::string intrinsics =
      XMLSerialization::writeToString(IntrinsicDataPerspective(TexturedBox::intrinsics()));
  for (const GroundTruthPose& pose : poses) {
    const std::filesystem::path base = folder / sequenceFrameStem(pose.frame);
    const std::string image = base.string() + ".png";
    if (!cv::imwrite(image, draw(pose.cameraFromModel))) throw std::runtime_error("cannot write " + image);
    std::ofstream xml(base.string() + "_intrDisp.xml", std::ios::binary);
    xml << intrinsics;
    // Flushing brings buffered write errors to light here, since the stream's destructor would
    // drop them; a failed open is caught as well.
    if (!xml.flush()) throw std::runtime_error("cannot write " + base.string() + "_intrDisp.xml");
  }
  writeGroundTruth(folder / "groundTruth.txt", poses);
}

}  // namespace KRV::Testing::WarpedBox
