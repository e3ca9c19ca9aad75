#pragma once

// Rendered test scenes of a calibration cube of ChArUco boards: every board
// that faces the camera is drawn from its definition (OpenCV's board image
// with its markers, the checker squares of its border and the outmost
// fields) and warped by its plane's homography onto a cluttered background,
// supersampled and area-reduced, then blurred and noised. Poses are camera
// from cube; pixel centres at integers. Also the camera poses of an orbit
// about the cube's centre.
//
// Header only, on OpenCV and the ChArUco layer's board and cube.

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "ChArUco/KRVCharucoBoard.h"
#include "ChArUco/KRVCharucoCube.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVEuclideanTransform.h"
#include "TestSupport/KRVTestGreyImage.h"

namespace KRV::Testing {

/// A board's plane in cube coordinates: cube point = origin + x ex + y ey
/// for the board point (x, y) in metres.
struct BoardPlane {
  cv::Vec3d origin, ex, ey;
};

/// The plane, from the board's own corner samples and their cube points.
inline BoardPlane boardPlane(CharucoBoard& board) {
  board.updateCorrespondencies();
  const auto& samples = board.getSamples();
  const auto& points = *board.getCorrespondences();
  const std::size_t across = std::size_t(board.getNbCornersX());
  auto cubePoint = [&](std::size_t k) {
    const auto& p = points[k].get3DPoint();
    return cv::Vec3d(p.x() / p.w(), p.y() / p.w(), p.z() / p.w());
  };
  auto boardX = [&](std::size_t k) { return samples[k].x() / samples[k].w(); };
  auto boardY = [&](std::size_t k) { return samples[k].y() / samples[k].w(); };
  const cv::Vec3d p0 = cubePoint(0), px = cubePoint(1), py = cubePoint(across);
  BoardPlane plane;
  plane.ex = (px - p0) / (boardX(1) - boardX(0));
  plane.ey = (py - p0) / (boardY(across) - boardY(0));
  plane.origin = p0 - boardX(0) * plane.ex - boardY(0) * plane.ey;
  return plane;
}

/// The board's printed texture: white paper, the checker squares of the
/// border rings (the outermost ring `outmost ratio` squares wide) and OpenCV's
/// drawing of the inner board. `bounds` receives the metres the texture
/// covers: (xmin, ymin, xmax, ymax).
inline cv::Mat boardTexture(const CharucoBoard& board, int pixelsPerSquare, std::array<double, 4>& bounds) {
  const double s = board.getSquaresSize();
  const int b = board.getCheckerBoardBorderSize(), nx = board.getNbSquaresX(), ny = board.getNbSquaresY();
  const double outmost = b > 0 ? s * board.getCheckerBoardOutmostRatio() : 0.0;
  const double margin = b > 0 ? (b - 1) * s + outmost : 0.0;
  bounds = {-margin, -margin, nx * s + margin, ny * s + margin};
  const double ppm = pixelsPerSquare / s;
  const int width = int(std::lround((bounds[2] - bounds[0]) * ppm)), height = int(std::lround((bounds[3] - bounds[1]) * ppm));
  cv::Mat texture(height, width, CV_8UC1, cv::Scalar(255));
  auto toPixel = [&](double x, double y) { return cv::Point(int(std::lround((x - bounds[0]) * ppm)), int(std::lround((y - bounds[1]) * ppm))); };
  // Square (i, j) spans [i s, (i + 1) s]; the outermost ring is narrower.
  auto low = [&](int i) { return i == -b ? -margin : i * s; };
  auto high = [&](int i, int n) { return i == n + b - 1 ? n * s + margin : (i + 1) * s; };
  for (int j = -b; j < ny + b; ++j) {
    for (int i = -b; i < nx + b; ++i) {
      const bool inner = i >= 0 && i < nx && j >= 0 && j < ny;
      if (inner || (i + j) % 2 != 0) continue;
      const double x0 = low(i), x1 = high(i, nx), y0 = low(j), y1 = high(j, ny);
      cv::rectangle(texture, toPixel(x0, y0), toPixel(x1, y1) - cv::Point(1, 1), cv::Scalar(0), cv::FILLED);
    }
  }
  cv::Mat inner;
  board.getCVCharucoBoard()->draw(cv::Size(nx * pixelsPerSquare, ny * pixelsPerSquare), inner, 0, 1);
  inner.copyTo(texture(cv::Rect(toPixel(0.0, 0.0), inner.size())));
  return texture;
}

/// Turns a cube description whose boards face out of the cube into a closed
/// cube in this SDK's board frame (origin at the first border corner, x
/// right, y down, z into the board, away from its viewer). The poses of the
/// built-in "0001_00_09" put each board's first grid corner at its pose
/// origin with its z axis pointing out of the cube: five boards on the faces
/// of a 0.3 m box open on one side, so that read literally a camera outside
/// sees every board from behind and one looking in through the open side
/// sees the side boards from inside. Each board keeps its rotation turned half
/// a turn about its x axis, its centre goes to the pose origin, and the faces
/// move out from the cube's middle until the boards' outer edges (border
/// rings included) meet, so that no board covers another's corners. The
/// result keeps the boards' orientations, not the description's positions.
inline void closeCubeFaces(CharucoCube& cube) {
  const std::vector<CharucoBoard*> boards = getCharucoBoards(cube);
  auto column = [](const auto& R, int c) { return cv::Vec3d(R(0, c), R(1, c), R(2, c)); };
  cv::Vec3d middle(0, 0, 0);
  std::vector<cv::Vec3d> centres;
  for (CharucoBoard* board : boards) {
    auto R = board->getSRt().getRotationMatrix();
    for (int r = 0; r < 3; ++r) {
      R(r, 1) = -R(r, 1);
      R(r, 2) = -R(r, 2);
    }
    board->getSRt().setRotationMatrix(R);
    const auto& t = board->getSRt().getT();
    const double half = 0.5 * board->getNbSquaresX() * board->getSquaresSize();
    centres.emplace_back(t[0], t[1], t[2]);
    middle += centres.back() + half * column(R, 2);  // the face's centre lies half a side out of the middle
  }
  middle /= double(std::max<std::size_t>(boards.size(), 1));
  for (std::size_t k = 0; k < boards.size(); ++k) {
    CharucoBoard& board = *boards[k];
    const double s = board.getSquaresSize(), half = 0.5 * board.getNbSquaresX() * s;
    const int border = board.getCheckerBoardBorderSize();
    const double margin = border > 0 ? (border - 1) * s + s * board.getCheckerBoardOutmostRatio() : 0.0;
    const auto R = board.getSRt().getRotationMatrix();
    const cv::Vec3d centre = middle + (centres[k] - middle) * ((half + margin) / half);
    const cv::Vec3d origin =
        centre - 0.5 * s * (board.getNbSquaresX() * column(R, 0) + board.getNbSquaresY() * column(R, 1));
    board.getSRt().setT(OXM::Math::VectorF<double, 3>(origin[0], origin[1], origin[2]));
    board.updateCorrespondencies();
  }
}

/// A grey background of text and shapes.
inline cv::Mat clutteredBackground(cv::Size size, unsigned seed) {
  cv::Mat image(size, CV_8UC1, cv::Scalar(128));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> x(0, size.width), y(0, size.height), grey(40, 220), r(5, size.height / 6);
  for (int k = 0; k < 60; ++k) {
    const int kind = k % 3;
    if (kind == 0) cv::circle(image, {x(rng), y(rng)}, r(rng), cv::Scalar(grey(rng)), cv::FILLED);
    if (kind == 1) cv::rectangle(image, {x(rng), y(rng)}, {x(rng), y(rng)}, cv::Scalar(grey(rng)), cv::FILLED);
    if (kind == 2)
      cv::putText(image, "kw-" + std::to_string(k), {x(rng), y(rng)}, cv::FONT_HERSHEY_SIMPLEX, 1.5,
                  cv::Scalar(grey(rng)), 3);
  }
  return image;
}

/// The centre of the cube's board corners.
inline cv::Vec3d cubeCentre(CharucoCube& cube) {
  cv::Vec3d sum(0, 0, 0);
  int n = 0;
  for (CharucoBoard* board : getCharucoBoards(cube)) {
    board->updateCorrespondencies();
    for (const auto& c : *board->getCorrespondences()) {
      const auto& p = c.get3DPoint();
      sum += cv::Vec3d(p.x() / p.w(), p.y() / p.w(), p.z() / p.w());
      ++n;
    }
  }
  return sum / std::max(n, 1);
}

/// Camera from cube for a camera at `distance` from the centre in direction
/// (azimuth, elevation), looking at the centre.
inline EuclideanTransform orbitPose(const cv::Vec3d& centre, double azimuth, double elevation, double distance) {
  const cv::Vec3d direction(std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                            std::sin(elevation));
  const cv::Vec3d position = centre + distance * direction;
  const cv::Vec3d z = cv::normalize(centre - position);
  cv::Vec3d x = cv::normalize(z.cross(cv::Vec3d(0, 0, 1)));
  const cv::Vec3d y = z.cross(x);
  OXM::Math::MatrixF<double, 3, 3> R;
  for (int c = 0; c < 3; ++c) {
    R(0, c) = x[c];
    R(1, c) = y[c];
    R(2, c) = z[c];
  }
  const cv::Vec3d t = -cv::Vec3d(x.dot(position), y.dot(position), z.dot(position));
  EuclideanTransform pose;
  pose.setRotationMatrix(R);
  pose.setTranslation(OXM::Math::VectorF<double, 3>(t[0], t[1], t[2]));
  pose.setValid(true);
  return pose;
}

struct CubeFrame {
  cv::Mat image;
  /// Boards facing the camera with all four outer corners in the image
  /// and no more than 1 % of their print hidden by nearer boards (the
  /// seams where faces meet).
  int boardsInView = 0;
};

/// The cube at `pose`, `supersampling` x rendered and area-reduced, blurred
/// by `blur` and noised by `noise` grey levels.
inline CubeFrame renderCube(CharucoCube& cube, const EuclideanTransform& pose, const IntrinsicData& intrinsics,
                            int supersampling, double blur, double noise, unsigned seed) {
  const cv::Size size(int(intrinsics.getResolution().getWidth()), int(intrinsics.getResolution().getHeight()));
  const int f = supersampling;
  cv::Mat big;
  cv::resize(clutteredBackground(size, seed), big, size * f, 0, 0, cv::INTER_NEAREST);
  const auto& K = intrinsics.getK();
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  auto toCamera = [&](const cv::Vec3d& p) {
    return cv::Vec3d(R(0, 0) * p[0] + R(0, 1) * p[1] + R(0, 2) * p[2] + t[0],
                     R(1, 0) * p[0] + R(1, 1) * p[1] + R(1, 2) * p[2] + t[1],
                     R(2, 0) * p[0] + R(2, 1) * p[1] + R(2, 2) * p[2] + t[2]);
  };
  auto rotate = [&](const cv::Vec3d& v) {
    return cv::Vec3d(R(0, 0) * v[0] + R(0, 1) * v[1] + R(0, 2) * v[2], R(1, 0) * v[0] + R(1, 1) * v[1] + R(1, 2) * v[2],
                     R(2, 0) * v[0] + R(2, 1) * v[1] + R(2, 2) * v[2]);
  };
  // Pixel centres at integers: big pixel (X, Y) covers image (X + 0.5) / f - 0.5.
  const cv::Matx33d bigFromImage(f, 0, 0.5 * (f - 1), 0, f, 0.5 * (f - 1), 0, 0, 1);
  const cv::Matx33d Km(K[0], K[1], K[2], K[3], K[4], K[5], K[6], K[7], K[8]);
  CubeFrame frame;
  // Far boards first, so that nearer ones cover them.
  std::vector<std::pair<double, CharucoBoard*>> order;
  for (CharucoBoard* board : getCharucoBoards(cube)) {
    const BoardPlane plane = boardPlane(*board);
    const double s = board->getSquaresSize();
    const cv::Vec3d middle = plane.origin + 0.5 * s * (board->getNbSquaresX() * plane.ex + board->getNbSquaresY() * plane.ey);
    order.emplace_back(-toCamera(middle)[2], board);
  }
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Which drawn board each big pixel shows (0: the background), and each
  // drawn board's area and whether its corners lie in the image.
  cv::Mat owner(big.size(), CV_8UC1, cv::Scalar(0));
  std::vector<std::pair<int, bool>> drawn;
  for (const auto& [depth, board] : order) {
    const BoardPlane plane = boardPlane(*board);
    // The board's z axis (ex x ey, x right and y down on the print) points
    // into the cube: a board faces the camera when it points away from it.
    const cv::Vec3d normal = rotate(plane.ex.cross(plane.ey));
    const cv::Vec3d centre = toCamera(plane.origin);
    if (normal.dot(centre) <= 0.0) continue;  // seen from behind
    std::array<double, 4> bounds;
    const int pps = 40 * f;
    const cv::Mat texture = boardTexture(*board, pps, bounds);
    const double ppm = pps / board->getSquaresSize();
    const cv::Vec3d ex = rotate(plane.ex), ey = rotate(plane.ey);
    const cv::Matx33d cameraFromBoard(ex[0], ey[0], centre[0], ex[1], ey[1], centre[1], ex[2], ey[2], centre[2]);
    // Texture pixel (u, v) centre is board point bounds + (u + 0.5) / ppm.
    const cv::Matx33d boardFromTexture(1.0 / ppm, 0, bounds[0] + 0.5 / ppm, 0, 1.0 / ppm, bounds[1] + 0.5 / ppm, 0,
                                       0, 1);
    const cv::Matx33d H = bigFromImage * Km * cameraFromBoard * boardFromTexture;
    cv::Mat warped, mask;
    cv::warpPerspective(texture, warped, H, big.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
    cv::warpPerspective(cv::Mat(texture.size(), CV_8UC1, cv::Scalar(255)), mask, H, big.size(), cv::INTER_NEAREST,
                        cv::BORDER_CONSTANT, 0);
    warped.copyTo(big, mask);
    owner.setTo(cv::Scalar(double(drawn.size() + 1)), mask);
    bool inside = true;
    for (const auto& corner : {cv::Vec2d(bounds[0], bounds[1]), cv::Vec2d(bounds[2], bounds[1]),
                               cv::Vec2d(bounds[2], bounds[3]), cv::Vec2d(bounds[0], bounds[3])}) {
      const cv::Vec3d p = Km * cameraFromBoard * cv::Vec3d(corner[0], corner[1], 1.0);
      const double u = p[0] / p[2], v = p[1] / p[2];
      inside = inside && u >= 0 && v >= 0 && u < size.width && v < size.height;
    }
    drawn.emplace_back(cv::countNonZero(mask), inside);
  }
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    const int shown = cv::countNonZero(owner == double(k + 1));
    frame.boardsInView += drawn[k].second && shown >= 0.99 * drawn[k].first;
  }
  cv::resize(big, frame.image, size, 0, 0, cv::INTER_AREA);
  if (blur > 0) cv::GaussianBlur(frame.image, frame.image, cv::Size(0, 0), blur);
  if (noise > 0) {
    cv::Mat n(size, CV_32F), g;
    cv::RNG rng(seed);
    rng.fill(n, cv::RNG::NORMAL, 0.0, noise);
    frame.image.convertTo(g, CV_32F);
    g += n;
    g.convertTo(frame.image, CV_8UC1);
  }
  return frame;
}

/* The rigid transform x -> R x + t, marked valid. */
inline EuclideanTransform rigidTransform(const cv::Matx33d& R, const cv::Vec3d& t) {
  OXM::Math::MatrixF<double, 3, 3> M;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M(i, j) = R(i, j);
  EuclideanTransform pose;
  pose.setRotationMatrix(M);
  pose.setTranslation(OXM::Math::VectorF<double, 3>(t[0], t[1], t[2]));
  pose.setValid(true);
  return pose;
}

/* Camera from scene for a camera at `position` looking at `target`, image y
   down (the scene's y axis points down in the picture). */
inline EuclideanTransform cameraLookingAt(const cv::Vec3d& position, const cv::Vec3d& target) {
  const cv::Vec3d z = cv::normalize(target - position);
  const cv::Vec3d x = cv::normalize(cv::Vec3d(0, 1, 0).cross(z));
  const cv::Vec3d y = z.cross(x);
  const cv::Matx33d R(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
  return rigidTransform(R, -(R * position));
}

/* The three-camera rig of the rig scenes (camera from rig): camera 0 at the
   rig's origin, cameras 1 and 2 0.25 m to its sides, converging on a point
   0.8 m ahead of it. */
inline std::vector<EuclideanTransform> convergingRig() {
  const cv::Vec3d target(0, 0, 0.8);
  return {EuclideanTransform::identity(), cameraLookingAt(cv::Vec3d(-0.25, 0.0, 0.0), target),
          cameraLookingAt(cv::Vec3d(0.25, 0.02, 0.0), target)};
}

/* Rig from cube at position i of `positions` on the rig scenes' orbit: the
   cube turned about its reference board's normal, its centre moving about
   the rig's target, then shifted by three draws of `rng`. */
inline EuclideanTransform rigFromCubeOnOrbit(CharucoCube& cube, int i, int positions, std::mt19937& rng) {
  const cv::Vec3d centre = cubeCentre(cube);
  const auto B = getCharucoBoards(cube).front()->getSRt().getRotationMatrix();
  const cv::Vec3d outwards(-B(0, 2), -B(1, 2), -B(2, 2));
  const cv::Vec3d u = cv::normalize(outwards.cross(std::fabs(outwards[0]) < 0.9 ? cv::Vec3d(1, 0, 0) : cv::Vec3d(0, 1, 0)));
  const cv::Vec3d v = outwards.cross(u);
  const double around = 2.0 * CV_PI * i / positions, tilt = 0.8 + 0.3 * std::sin(3.0 * around);
  const cv::Vec3d direction =
      cv::normalize(std::cos(tilt) * outwards + std::sin(tilt) * (std::cos(around) * u + std::sin(around) * v));
  // A virtual camera at the rig's target direction sees the cube from `direction`.
  const cv::Vec3d eye = centre + 0.8 * direction;
  const cv::Vec3d z = cv::normalize(centre - eye);
  const cv::Vec3d x = cv::normalize((std::fabs(z[2]) > 0.9 ? cv::Vec3d(0, 1, 0) : cv::Vec3d(0, 0, 1)).cross(z));
  const cv::Vec3d y = z.cross(x);
  const cv::Matx33d R(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1], z[2]);
  // One draw at a time, last axis first: the order of draws in one argument
  // list is up to the compiler, and the scene must not depend on it.
  std::uniform_real_distribution<double> jitter(-1.0, 1.0);
  const double shiftZ = 0.08 * jitter(rng);
  const double shiftY = 0.04 * jitter(rng);
  const double shiftX = 0.06 * jitter(rng);
  return rigidTransform(R, -(R * eye) + cv::Vec3d(shiftX, shiftY, shiftZ));
}

}  // namespace KRV::Testing
