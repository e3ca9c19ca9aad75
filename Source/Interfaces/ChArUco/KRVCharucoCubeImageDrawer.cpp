/*
 * Draws a cube as projected 3D line segments: first each board's grid, taken from its corner
 * correspondences, then a box outline derived from the board poses alone. apply checks the inputs,
 * sizes an empty image and calls drawGrid per board; buildBox then either fills eight box corners
 * or reports that the boards describe no box. The corners are numbered by bits, one bit per axis,
 * and apply relies on that numbering to find the edges.
 */
#include "ChArUco/KRVCharucoCubeImageDrawer.h"

#include <array>
#include <cmath>
#include <iostream>
#include <vector>

#include "Attributes/KRVAttributeManager.h"
#include "Base/KRVLog.h"
#include "ChArUco/KRVCharucoCube.h"
#include "DataBases/Camera/KRVCameraPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/KRVImage.h"
#include "ImageProcessing/KRVImageDrawUtils.h"

namespace KRV {

namespace {

constexpr const char* kSource = "Source/Interfaces/ChArUco/KRVCharucoCubeImageDrawer";

using Vector3 = OXM::Math::VectorF<double, 3>;
using Vector3f = std::array<float, 3>;

const ImageDrawUtils::LineColor kDetectedGrid = {255, 0, 0};
const ImageDrawUtils::LineColor kUndetectedGrid = {255, 128, 0};
const ImageDrawUtils::LineColor kOutlineValid = {0, 0, 255};
const ImageDrawUtils::LineColor kOutlineInvalid = {255, 0, 0};

double dot(const Vector3& a, const Vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void drawSegment(Camera& camera, const Vector3& a, const Vector3& b, const ImageDrawUtils::LineColor& colour,
                 int32_t width, ImageRGB& image) {
  const Camera::Vector2 pa = camera.project(a, false);
  const Camera::Vector2 pb = camera.project(b, false);
  ImageDrawUtils::drawLine({pa[0], pa[1]}, {pb[0], pb[1]}, colour, width, image);
}

// Draws one line per row and per column between its two end corners, so 5 by 4 corners give 4 + 5
// = 9 segments. The end corners of a line must differ, because their distance is a divisor.
void drawGrid(CharucoBoard& board, Camera& camera, ImageRGB& image) {
  const float q = static_cast<float>(board.getSquaresSize() * 0.25);
  const int nx = board.getNbCornersX(), ny = board.getNbCornersY();
  const auto point = [&](int x, int y) {
    const HomgPointsCovCorrespondency* c = board.getCorrespondenceAt(x, y);
    const HomgPoint3d& p = c->get3DPoint();
    return Vector3f{float(p.x()), float(p.y()), float(p.z())};
  };
  std::vector<std::pair<Vector3f, Vector3f>> segments;
  for (int r = 0; r < ny; ++r) segments.emplace_back(point(0, r), point(nx - 1, r));
  for (int c = 0; c < nx; ++c) segments.emplace_back(point(c, 0), point(c, ny - 1));
  const ImageDrawUtils::LineColor& colour = board.isDetected() ? kDetectedGrid : kUndetectedGrid;
  for (const auto& [A, B] : segments) {
    const Vector3f d = {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
    const float L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    Vector3 from, to;
    // d points from B to A, so both ends move outwards by a quarter square. With squares of 0.04
    // and corners at x = 0.04 and 0.20, the line runs from 0.03 to 0.21.
    for (std::size_t k = 0; k < 3; ++k) {
      from[k] = double(A[k] + d[k] * q / L);
      to[k] = double(B[k] - d[k] * q / L);
    }
    drawSegment(camera, from, to, colour, 1, image);
  }
}

/// The box the boards describe: three axes, their centre coordinates and
/// the half size; false when the boards give no pair of opposite faces or
/// fewer than three axes.
bool buildBox(const std::vector<CharucoBoard*>& boards, std::array<Vector3, 8>& corners) {
  const std::size_t n = boards.size();
  std::vector<Vector3> normals(n), origins(n);
  for (std::size_t i = 0; i < n; ++i) {
    const SimilarityTransform& s = boards[i]->getSRt().getSimilarityTransform();
    const auto R = s.getRotationMatrix();
    normals[i] = Vector3{R(0, 2), R(1, 2), R(2, 2)};
    origins[i] = s.getTranslation();
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<bool> paired(n, false);
  // Two boards form a pair when their normals are parallel within about 8 degrees (cosine above
  // 0.99). The absolute value lets outward normals of opposite faces, whose product is near -1,
  // count as well.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      if (std::fabs(dot(normals[i], normals[j])) > 0.99) {
        pairs.emplace_back(i, j);
        paired[i] = paired[j] = true;
      }
  // Only a pair yields a distance between faces, and without one there is no box size.
  if (pairs.empty()) return false;

  std::vector<Vector3> axes;
  std::vector<double> centres;
  // Makes `a` orthogonal to the axes found so far and normalises it; false
  // for a direction that vanishes (parallel to an earlier axis).
  const auto orthonormalise = [&axes](Vector3& a) {
    for (const Vector3& e : axes) {
      const double p = dot(a, e);
      for (std::size_t k = 0; k < 3; ++k) a[k] -= p * e[k];
    }
    const double norm = std::sqrt(dot(a, a));
    // Written as a negated comparison so that a NaN length is rejected too.
    if (!(norm > 1e-9)) return false;
    for (std::size_t k = 0; k < 3; ++k) a[k] /= norm;
    return true;
  };
  double halfSum = 0.0;
  Vector3 midSum{0.0, 0.0, 0.0};
  for (const auto& [i, j] : pairs) {
    // Turns the second normal to the side of the first before averaging; (0,0,1) and (0,0,-1)
    // would otherwise cancel to zero.
    const double sign = dot(normals[i], normals[j]) >= 0 ? 1.0 : -1.0;
    Vector3 a;
    for (std::size_t k = 0; k < 3; ++k) a[k] = (normals[i][k] + sign * normals[j][k]) / 2;
    Vector3 difference, sum;
    for (std::size_t k = 0; k < 3; ++k) {
      difference[k] = origins[i][k] - origins[j][k];
      sum[k] = origins[i][k] + origins[j][k];
      midSum[k] += sum[k] / 2;
    }
    // Fails on a fourth pair and on a pair that repeats an earlier direction, as three exactly
    // parallel boards do.
    if (axes.size() == 3 || !orthonormalise(a)) return false;
    // Faces with origins at z = 0.05 and z = -0.05 add a half size of 0.05 and, on the next line,
    // a centre coordinate of 0.
    halfSum += std::fabs(dot(difference, a) / 2);
    centres.push_back(dot(sum, a) / 2);
    axes.push_back(a);
  }
  // One half size serves all three axes, so the outline is a cube: pairs measuring 0.050 and 0.052
  // give 0.051.
  const double h = halfSum / double(pairs.size());
  Vector3 M;
  // M, the mean midpoint of the paired origins, only tells on which side of the cube an unpaired
  // board lies.
  for (std::size_t k = 0; k < 3; ++k) M[k] = midSum[k] / double(pairs.size());
  // Unpaired boards give the remaining axes; boards beyond the third axis
  // are not used.
  for (std::size_t i = 0; i < n && axes.size() < 3; ++i) {
    if (paired[i]) continue;
    Vector3 a = normals[i];
    if (!orthonormalise(a)) return false;
    // The third axis is flipped if needed to make the axes right-handed. This has to come before
    // the centre coordinate is computed, which depends on the axis direction.
    if (axes.size() == 2) {
      const Vector3& e0 = axes[0];
      const Vector3& e1 = axes[1];
      const double det = e0[0] * (e1[1] * a[2] - e1[2] * a[1]) - e0[1] * (e1[0] * a[2] - e1[2] * a[0]) +
                         e0[2] * (e1[0] * a[1] - e1[1] * a[0]);
      if (det < 0)
        for (double& v : a.elements) v = -v;
    }
    Vector3 offset;
    for (std::size_t k = 0; k < 3; ++k) offset[k] = origins[i][k] - M[k];
    const double along = dot(a, origins[i]);
    // Steps from the face back to the centre by h. A face at 0.05 along the axis with h = 0.05
    // gives 0; with the axis reversed, -0.05 + 0.05 gives 0 again.
    centres.push_back(dot(offset, a) < 0 ? along + h : along - h);
    axes.push_back(a);
  }
  if (axes.size() < 3) return false;
  Vector3 C{0.0, 0.0, 0.0};
  // The centre can be summed from its three coordinates because the axes are orthonormal.
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t c = 0; c < 3; ++c) C[c] += centres[k] * axes[k][c];
  for (std::size_t corner = 0; corner < 8; ++corner)
    for (std::size_t c = 0; c < 3; ++c) {
      double v = C[c];
      // Bit k of the corner number picks the side on axis k: corner 5 (binary 101) lies at +h on
      // axes 0 and 2 and at -h on axis 1.
      for (std::size_t k = 0; k < 3; ++k) v += ((corner >> k) & 1 ? h : -h) * axes[k][c];
      corners[corner][c] = double(float(v));
    }
  return true;
}

}  // namespace

CharucoCubeImageDrawer::CharucoCubeImageDrawer() {
  initKey(0, "CharucoCube", "The cube to render.", KeyIn, "");
  initKey(1, "CameraPerspective", "Perspective camera to render the cube.", KeyIn, "");
  initKey(2, "ImageCube", "Rendered image, can already have content.", KeyInOut, "");
  getAttributes().addPointerAttribute<int32_t>("LineWidth", &LineWidth, "Line width to draw (in px).");
}

CharucoCubeImageDrawer::~CharucoCubeImageDrawer() = default;

bool CharucoCubeImageDrawer::init(const ActionScope&) { return true; }

bool CharucoCubeImageDrawer::apply(const ActionScope& scope) {
  DataSet& data = *scope.dataSet;
  // Runs before the input checks, so the image entry exists even when the cube or camera is
  // missing.
  const std::shared_ptr<ImageRGB> image = data.getOrCreate<ImageRGB>(getKey(2));
  const std::shared_ptr<CharucoCube> cube = data.get<CharucoCube>(getKey(0));
  const std::shared_ptr<CameraPerspective> perspective = data.get<CameraPerspective>(getKey(1));
  if (!cube) {
    Log::the().logMessage("Got no cube - can not draw.\n", LOG_ERROR, kSource, __LINE__);
    return true;
  }
  if (!perspective) {
    Log::the().logMessage("Got no cam - can not draw.\n", LOG_ERROR, kSource, __LINE__);
    return true;
  }
  Camera& camera = perspective->getCamera();
  if (image->getWidth() == 0) image->allocate(camera.getIntrinsicData().getResolution());

  const std::vector<CharucoBoard*> boards = getCharucoBoards(*cube);
  for (CharucoBoard* board : boards) drawGrid(*board, camera, *image);

  // Tested after the grids are drawn, so a surplus of boards costs only the outline.
  if (boards.size() > 6) {
    std::cout << "Cube outline drawing skipped because more than 6 boards detected!" << std::endl;
    return true;
  }
  std::array<Vector3, 8> corners;
  // Three axes with at least one pair take no fewer than four boards: two for the pair and one for
  // each other axis.
  if (boards.size() < 4 || !buildBox(boards, corners)) return true;
  const ImageDrawUtils::LineColor& colour = camera.isValid() ? kOutlineValid : kOutlineInvalid;
  for (std::size_t a = 0; a < 8; ++a)
    for (std::size_t k = 0; k < 3; ++k) {
      // Setting bit k leads to the neighbour along axis k. If the bit is already set, b equals a
      // and is skipped, so each of the 12 edges is drawn once: 1 to 3 is drawn, 3 to 1 is not.
      const std::size_t b = a | (std::size_t(1) << k);
      if (b != a) drawSegment(camera, corners[a], corners[b], colour, LineWidth, *image);
    }
  return true;
}

}  // namespace KRV
