#include "TestSupport/KRVTestHandHeldScene.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include <Eigen/Geometry>
#include <opencv2/imgproc.hpp>

#include "TestSupport/KRVTestTexturedBox.h"

namespace KRV::Testing::HandHeld {

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

// Objects are drawn at twice the size and reduced by area averaging, so that
// their outlines are anti-aliased; the table, the wall and the chessboard
// (always behind the boxes) are drawn at the frame's size.
constexpr int kFine = 2;
constexpr double kNear = 0.02;
constexpr double kTableZ = -TexturedBox::kSizeZ / 2;

/// A textured planar quad: texel t (pixel centres at halves) of `texture`
/// lies at origin + axes * t in the model frame.
struct Quad {
  const cv::Mat* texture = nullptr;
  Vector3d origin;
  Eigen::Matrix<double, 3, 2> axes;
  Vector3d normal;  // outwards
  bool cullBack = true;
};

/// A group of quads drawn as one layer, ordered by its centre's distance.
/// The object's layer counts into the object's coverage; the block glued on
/// it has the object's centre, so it is drawn right after the object.
struct Layer {
  std::vector<Quad> quads;
  Vector3d centre = Vector3d::Zero();
  bool object = false;
};

/// The quad of the texture whose corners 0, 1 and 3 sit on the texture's
/// corners (0, 0), (w, 0) and (0, h). A print read from outside has its
/// right (x) and down (y) directions turn clockwise, so the outwards normal
/// is down x right.
Quad quadOf(const cv::Mat& texture, const std::array<Vector3d, 4>& corners) {
  Quad quad;
  quad.texture = &texture;
  quad.origin = corners[0];
  quad.axes.col(0) = (corners[1] - corners[0]) / double(texture.cols);
  quad.axes.col(1) = (corners[3] - corners[0]) / double(texture.rows);
  quad.normal = quad.axes.col(1).cross(quad.axes.col(0)).normalized();
  return quad;
}

/// A box's printed cells: six cells of `cell` pixels in 3 x 2, in the face
/// order of boxFaces.
struct BoxPrint {
  std::array<cv::Mat, 6> faces;
};

/// The six faces of an axis-aligned box (before its pose), outwards normals,
/// corners counter-clockwise seen from outside starting at the print's
/// top-left, the print's up along +z for the side faces.
std::array<std::array<Vector3d, 4>, 6> boxCorners(const Vector3d& low, const Vector3d& high) {
  const Vector3d l = low, h = high;
  return {{// -x, +x, -y, +y: top-left, top-right, bottom-right, bottom-left seen from outside.
           {Vector3d(l.x(), h.y(), h.z()), Vector3d(l.x(), l.y(), h.z()), Vector3d(l.x(), l.y(), l.z()),
            Vector3d(l.x(), h.y(), l.z())},
           {Vector3d(h.x(), l.y(), h.z()), Vector3d(h.x(), h.y(), h.z()), Vector3d(h.x(), h.y(), l.z()),
            Vector3d(h.x(), l.y(), l.z())},
           {Vector3d(l.x(), l.y(), h.z()), Vector3d(h.x(), l.y(), h.z()), Vector3d(h.x(), l.y(), l.z()),
            Vector3d(l.x(), l.y(), l.z())},
           {Vector3d(h.x(), h.y(), h.z()), Vector3d(l.x(), h.y(), h.z()), Vector3d(l.x(), h.y(), l.z()),
            Vector3d(h.x(), h.y(), l.z())},
           // -z seen from below, +z seen from above.
           {Vector3d(l.x(), l.y(), l.z()), Vector3d(h.x(), l.y(), l.z()), Vector3d(h.x(), h.y(), l.z()),
            Vector3d(l.x(), h.y(), l.z())},
           {Vector3d(l.x(), h.y(), h.z()), Vector3d(h.x(), h.y(), h.z()), Vector3d(h.x(), l.y(), h.z()),
            Vector3d(l.x(), l.y(), h.z())}}};
}

/// Corners of the quad above are ordered top-left, top-right, bottom-right,
/// bottom-left of the print, which quadOf reads as (0, 0), (w, 0), -, (0, h).
Layer boxLayer(const BoxPrint& print, const Vector3d& size, const Vector3d& centre, double yaw) {
  Layer layer;
  layer.centre = centre;
  const Matrix3d R = Eigen::AngleAxisd(yaw, Vector3d::UnitZ()).toRotationMatrix();
  const auto corners = boxCorners(-size / 2, size / 2);
  for (size_t f = 0; f < 6; ++f) {
    std::array<Vector3d, 4> placed;
    for (size_t c = 0; c < 4; ++c) placed[c] = centre + R * corners[f][c];
    layer.quads.push_back(quadOf(print.faces[f], placed));
  }
  return layer;
}

// --- the prints ------------------------------------------------------------

cv::Mat valueNoise(cv::Size size, int scale, unsigned seed) {
  cv::RNG rng(seed);
  cv::Mat grid(size.height / scale + 2, size.width / scale + 2, CV_32FC1);
  rng.fill(grid, cv::RNG::UNIFORM, -1.0f, 1.0f);
  cv::Mat result;
  cv::resize(grid, result, cv::Size(grid.cols * scale, grid.rows * scale), 0, 0, cv::INTER_CUBIC);
  return result(cv::Rect(0, 0, size.width, size.height)).clone();
}

/// A base colour with noise at two scales.
cv::Mat noisyPaper(cv::Size size, cv::Scalar colour, double amplitude, unsigned seed) {
  cv::Mat noise = valueNoise(size, 24, seed) * 0.7 + valueNoise(size, 4, seed + 1) * 0.3;
  cv::Mat result(size, CV_8UC3);
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      const double n = amplitude * noise.at<float>(y, x);
      cv::Vec3b& p = result.at<cv::Vec3b>(y, x);
      for (int c = 0; c < 3; ++c) p[c] = cv::saturate_cast<uint8_t>(colour[c] + n);
    }
  return result;
}

/// Desk clutter: papers with lines of text, sticky notes, pens, coins, a
/// mouse pad; strong edges in every direction. Each random number is drawn
/// into a named value of its own, so that every compiler draws them in the
/// same order.
cv::Mat tableTexture() {
  const cv::Size size(1536, 1536);
  cv::Mat table = noisyPaper(size, {70, 105, 140}, 28, 21);
  // Wood grain: thin darker stripes along x.
  cv::RNG rng(22);
  for (int i = 0; i < 160; ++i) {
    const int y = rng.uniform(0, size.height);
    const int thickness = rng.uniform(1, 3);
    const int rise = rng.uniform(-30, 30);
    cv::line(table, {0, y}, {size.width, y + rise}, cv::Scalar(50, 80, 110), thickness, cv::LINE_AA);
  }
  const char* words[] = {"INVOICE", "Total 42.00", "meeting 10:30", "KRV", "draft", "notes", "page 3"};
  for (int i = 0; i < 14; ++i) {
    const float centreY = float(rng.uniform(0, size.height));
    const cv::Point2f centre(float(rng.uniform(0, size.width)), centreY);
    const float extentY = float(rng.uniform(240, 420));
    const cv::Size2f extent(float(rng.uniform(180, 330)), extentY);
    const float angle = float(rng.uniform(0, 180));
    cv::Point2f corner[4];
    cv::RotatedRect(centre, extent, angle).points(corner);
    std::vector<cv::Point> polygon(corner, corner + 4);
    cv::fillConvexPoly(table, polygon, cv::Scalar(225, 228, 232), cv::LINE_AA);
    for (int l = 0; l < 6; ++l) {
      const double a = angle * std::numbers::pi / 180.0;
      const cv::Point2f at = centre + cv::Point2f(float(std::cos(a)), float(std::sin(a))) * float(l * 28 - 70) -
                             cv::Point2f(float(-std::sin(a)), float(std::cos(a))) * 60.0f;
      cv::putText(table, words[(i + l) % 7], at, cv::FONT_HERSHEY_SIMPLEX, 0.9, cv::Scalar(40, 40, 40), 2,
                  cv::LINE_AA);
    }
  }
  for (int i = 0; i < 10; ++i) {
    const int y = rng.uniform(0, size.height);
    const cv::Point p(rng.uniform(0, size.width), y);
    cv::rectangle(table, p, p + cv::Point(90, 90), cv::Scalar(60, 220, 240), cv::FILLED, cv::LINE_AA);
  }
  for (int i = 0; i < 12; ++i) {
    const int y = rng.uniform(0, size.height);
    const cv::Point p(rng.uniform(0, size.width), y);
    const int dy = rng.uniform(-160, 160);
    const cv::Point d(rng.uniform(-160, 160), dy);
    cv::line(table, p, p + d, cv::Scalar(150, 40, 30), 9, cv::LINE_AA);
  }
  for (int i = 0; i < 10; ++i) {
    const int radius = rng.uniform(14, 30);
    const int x = rng.uniform(0, size.width);
    const int y = rng.uniform(0, size.height);
    cv::circle(table, {x, y}, radius, cv::Scalar(90, 150, 180), cv::FILLED, cv::LINE_AA);
  }
  return table;
}

/// A wall with posters, a shelf and a window frame.
cv::Mat wallTexture() {
  const cv::Size size(1536, 768);
  cv::Mat wall = noisyPaper(size, {180, 190, 200}, 18, 31);
  cv::RNG rng(32);
  for (int i = 0; i < 9; ++i) {
    const int y = rng.uniform(0, size.height - 260);
    const cv::Point p(rng.uniform(0, size.width - 200), y);
    const int third = rng.uniform(20, 240);
    const int second = rng.uniform(20, 240);
    const cv::Scalar colour(rng.uniform(20, 240), second, third);
    const int height = rng.uniform(160, 260);
    const cv::Point extent(rng.uniform(120, 220), height);
    cv::rectangle(wall, p, p + extent, colour, cv::FILLED);
    cv::putText(wall, "POSTER", p + cv::Point(10, 60), cv::FONT_HERSHEY_DUPLEX, 1.2, cv::Scalar(255, 255, 255) - colour,
                3, cv::LINE_AA);
  }
  cv::rectangle(wall, {0, 520}, {size.width, 545}, cv::Scalar(40, 60, 90), cv::FILLED);
  cv::rectangle(wall, {1000, 80}, {1400, 420}, cv::Scalar(60, 60, 60), 14);
  cv::line(wall, {1200, 80}, {1200, 420}, cv::Scalar(60, 60, 60), 10);
  return wall;
}

/// A chessboard of 9 x 7 squares of 25 mm with a 15 mm white border, 8 px per mm.
cv::Mat chessboardTexture() {
  constexpr int px = 8, square = 25 * px, border = 15 * px;
  cv::Mat board(7 * square + 2 * border, 9 * square + 2 * border, CV_8UC3, cv::Scalar(235, 235, 235));
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 9; ++c)
      if ((r + c) % 2 == 0)
        cv::rectangle(board, {border + c * square, border + r * square},
                      {border + (c + 1) * square - 1, border + (r + 1) * square - 1}, cv::Scalar(20, 20, 20),
                      cv::FILLED);
  return board;
}

/// A cardboard box print: brown with tape and black text.
BoxPrint cardboardPrint() {
  BoxPrint print;
  for (size_t f = 0; f < 6; ++f) {
    cv::Mat cell = noisyPaper({256, 256}, {90, 140, 185}, 14, 40 + unsigned(f));
    cv::rectangle(cell, {110, 0}, {146, 255}, cv::Scalar(150, 190, 215), cv::FILLED);
    cv::putText(cell, f % 2 ? "FRAGILE" : "THIS SIDE", {18, 200}, cv::FONT_HERSHEY_SIMPLEX, 0.9,
                cv::Scalar(20, 20, 20), 2, cv::LINE_AA);
    cv::arrowedLine(cell, {50, 140}, {50, 60}, cv::Scalar(20, 20, 20), 6, cv::LINE_AA, 0, 0.3);
    print.faces[f] = cell;
  }
  return print;
}

/// A white box with a square marker on each face: black frame and cells.
BoxPrint markerPrint() {
  BoxPrint print;
  cv::RNG rng(50);
  for (size_t f = 0; f < 6; ++f) {
    cv::Mat cell(256, 256, CV_8UC3, cv::Scalar(240, 240, 240));
    cv::rectangle(cell, {48, 48}, {207, 207}, cv::Scalar(15, 15, 15), cv::FILLED);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        if (rng.uniform(0, 2))
          cv::rectangle(cell, {80 + 24 * c, 80 + 24 * r}, {103 + 24 * c, 103 + 24 * r}, cv::Scalar(240, 240, 240),
                        cv::FILLED);
    print.faces[f] = cell;
  }
  return print;
}

/// The block glued on the object: grey plastic.
BoxPrint blockPrint() {
  BoxPrint print;
  for (size_t f = 0; f < 6; ++f) print.faces[f] = noisyPaper({128, 128}, {75, 80, 85}, 10, 60 + unsigned(f));
  return print;
}

/// The object's six faces from the textured box's print, `looseFitMm`
/// added beyond the model's +x face.
Layer objectLayer(double looseFitMm) {
  static const std::array<cv::Mat, 6> cells = [] {
    std::array<cv::Mat, 6> result;
    const cv::Mat& atlas = TexturedBox::textureAtlas();
    for (size_t f = 0; f < 6; ++f) {
      const auto& a = TexturedBox::faces()[f].atlasCorners;
      double minX = 1e9, minY = 1e9;
      for (const auto& c : a) minX = std::min(minX, c[0]), minY = std::min(minY, c[1]);
      result[f] = atlas(cv::Rect(int(minX), int(minY), 512, 512)).clone();
    }
    return result;
  }();
  Layer layer;
  layer.object = true;
  for (size_t f = 0; f < 6; ++f) {
    const TexturedBox::Face& face = TexturedBox::faces()[f];
    std::array<Vector3d, 4> corners;
    for (size_t c = 0; c < 4; ++c) {
      corners[c] = Vector3d(face.corners[c][0], face.corners[c][1], face.corners[c][2]);
      if (corners[c].x() > 0) corners[c].x() += looseFitMm / 1000.0;
    }
    // The affine map from the cell's texels to the face through three corners.
    double minX = 1e9, minY = 1e9;
    for (const auto& c : face.atlasCorners) minX = std::min(minX, c[0]), minY = std::min(minY, c[1]);
    Eigen::Matrix2d A;
    A << face.atlasCorners[1][0] - face.atlasCorners[0][0], face.atlasCorners[3][0] - face.atlasCorners[0][0],
        face.atlasCorners[1][1] - face.atlasCorners[0][1], face.atlasCorners[3][1] - face.atlasCorners[0][1];
    Eigen::Matrix<double, 3, 2> P;
    P.col(0) = corners[1] - corners[0];
    P.col(1) = corners[3] - corners[0];
    Quad quad;
    quad.texture = &cells[f];
    quad.axes = P * A.inverse();
    quad.origin = corners[0] - quad.axes * Eigen::Vector2d(face.atlasCorners[0][0] - minX, face.atlasCorners[0][1] - minY);
    quad.normal = P.col(0).cross(P.col(1)).normalized();
    layer.quads.push_back(quad);
  }
  return layer;
}

struct Prints {
  cv::Mat table = tableTexture(), wall = wallTexture(), chessboard = chessboardTexture();
  BoxPrint cardboard = cardboardPrint(), marker = markerPrint(), block = blockPrint();
};

const Prints& prints() {
  static const Prints result;
  return result;
}

/// A flat quad of `width` x `height` metres on a texture, its texel (0, 0)
/// at `corner`, the texture's x along `u` and y along `v` (unit vectors).
Quad planeQuad(const cv::Mat& texture, const Vector3d& corner, const Vector3d& u, const Vector3d& v, double width,
               double height) {
  Quad quad;
  quad.texture = &texture;
  quad.origin = corner;
  quad.axes.col(0) = u * (width / texture.cols);
  quad.axes.col(1) = v * (height / texture.rows);
  quad.normal = v.cross(u).normalized();
  quad.cullBack = false;
  return quad;
}

/// The layers behind every box: wall, table, chessboard.
std::vector<Quad> backgroundQuads(const SceneOptions& scene) {
  const Prints& p = prints();
  std::vector<Quad> quads;
  quads.push_back(planeQuad(p.wall, {-1.5, 0.6, 1.2}, Vector3d::UnitX(), -Vector3d::UnitZ(), 3.0, 1.5));
  quads.push_back(planeQuad(p.table, {-0.7, 0.6, kTableZ}, Vector3d::UnitX(), -Vector3d::UnitY(), 1.4, 1.4));
  if (scene.distractors) {
    const double a = 15.0 * std::numbers::pi / 180.0;
    const Vector3d u(std::cos(a), std::sin(a), 0), v(std::sin(a), -std::cos(a), 0);
    quads.push_back(planeQuad(p.chessboard, Vector3d(0.095, 0.16, kTableZ + 0.0005), u, v, 0.255, 0.205));
  }
  return quads;
}

std::vector<Layer> boxLayers(const SceneOptions& scene) {
  const Prints& p = prints();
  std::vector<Layer> layers;
  layers.push_back(objectLayer(scene.looseFitMm));
  if (scene.partialModel) {
    Layer block = boxLayer(p.block, {0.050, 0.040, 0.015}, {-0.018, 0.012, TexturedBox::kSizeZ / 2 + 0.0075}, 0.0);
    block.centre = Vector3d::Zero();
    layers.push_back(block);
  }
  if (scene.distractors) {
    layers.push_back(boxLayer(p.cardboard, {0.090, 0.090, 0.060}, {-0.175, 0.07, kTableZ + 0.030}, 0.35));
    layers.push_back(boxLayer(p.marker, {0.110, 0.070, 0.045}, {0.03, 0.25, kTableZ + 0.0225}, -0.2));
  }
  return layers;
}

// --- drawing ---------------------------------------------------------------

struct View {
  Matrix3d R;
  Vector3d t;
  double f, cx, cy;  // SDK convention, at the canvas' scale
  cv::Size size;
  Vector3d toCamera(const Vector3d& p) const { return R * p + t; }
};

/// The quad's corners in camera coordinates clipped to z >= kNear.
std::vector<Vector3d> clippedCorners(const Quad& quad, const View& view) {
  const double w = quad.texture->cols, h = quad.texture->rows;
  std::vector<Vector3d> in;
  for (const Eigen::Vector2d& t : {Eigen::Vector2d(0, 0), Eigen::Vector2d(w, 0), Eigen::Vector2d(w, h),
                                   Eigen::Vector2d(0, h)})
    in.push_back(view.toCamera(quad.origin + quad.axes * t));
  std::vector<Vector3d> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const Vector3d& a = in[i];
    const Vector3d& b = in[(i + 1) % in.size()];
    if (a.z() >= kNear) out.push_back(a);
    if ((a.z() >= kNear) != (b.z() >= kNear)) out.push_back(a + (b - a) * ((kNear - a.z()) / (b.z() - a.z())));
  }
  return out;
}

/// Composites the quad into the canvas (float BGR) and updates the object
/// coverage (float, 1 where the object shows).
void drawQuad(const Quad& quad, const View& view, double shade, bool object, cv::Mat& canvas, cv::Mat& coverage) {
  const Vector3d centreCam = view.toCamera(quad.origin + quad.axes * Eigen::Vector2d(quad.texture->cols / 2.0,
                                                                                     quad.texture->rows / 2.0));
  if (quad.cullBack && (view.R * quad.normal).dot(centreCam) >= 0) return;
  const std::vector<Vector3d> corners = clippedCorners(quad, view);
  if (corners.size() < 3) return;
  std::vector<cv::Point2f> projected;
  for (const Vector3d& c : corners)
    projected.emplace_back(float(view.f * c.x() / c.z() + view.cx - 0.5), float(view.f * c.y() / c.z() + view.cy - 0.5));
  cv::Rect box = cv::boundingRect(projected);
  box.x -= 2, box.y -= 2, box.width += 4, box.height += 4;
  box &= cv::Rect(0, 0, view.size.width, view.size.height);
  if (box.empty()) return;

  // Texel t (centre at t + 0.5 in its own convention, t in OpenCV's) to the
  // canvas' OpenCV pixel inside the box.
  Matrix3d K;
  K << view.f, 0, view.cx - 0.5 - box.x, 0, view.f, view.cy - 0.5 - box.y, 0, 0, 1;
  Matrix3d plane;
  plane.col(0) = view.R * quad.axes.col(0);
  plane.col(1) = view.R * quad.axes.col(1);
  plane.col(2) = view.toCamera(quad.origin + quad.axes * Eigen::Vector2d(0.5, 0.5));
  const Matrix3d H = K * plane;
  cv::Mat homography(3, 3, CV_64FC1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) homography.at<double>(r, c) = H(r, c);

  cv::Mat colour, mask;
  cv::warpPerspective(*quad.texture, colour, homography, box.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  cv::warpPerspective(cv::Mat(quad.texture->size(), CV_32FC1, cv::Scalar(1.0f)), mask, homography, box.size(),
                      cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
  if (corners.size() != 4 || [&] {
        for (const Vector3d& c : corners)
          if (c.z() < kNear * 1.0001) return true;
        return false;
      }()) {
    // Clipped at the near plane: points behind the camera map onto the
    // plane as well, so the visible part is cut out by its polygon.
    cv::Mat clip(box.size(), CV_8UC1, cv::Scalar(0));
    std::vector<cv::Point> polygon;
    for (const cv::Point2f& p : projected)
      polygon.emplace_back(int(std::lround((p.x - box.x) * 16)), int(std::lround((p.y - box.y) * 16)));
    cv::fillConvexPoly(clip, polygon, cv::Scalar(255), cv::LINE_AA, 4);
    cv::Mat clipF;
    clip.convertTo(clipF, CV_32FC1, 1.0 / 255.0);
    mask = mask.mul(clipF);
  }
  cv::Mat colourF;
  colour.convertTo(colourF, CV_32FC3, shade);
  cv::Mat region = canvas(box), covered = coverage(box);
  for (int y = 0; y < box.height; ++y) {
    const float* m = mask.ptr<float>(y);
    const cv::Vec3f* c = colourF.ptr<cv::Vec3f>(y);
    cv::Vec3f* out = region.ptr<cv::Vec3f>(y);
    float* cov = covered.ptr<float>(y);
    for (int x = 0; x < box.width; ++x) {
      const float a = std::min(m[x], 1.0f);
      if (a <= 0.0f) continue;
      out[x] = out[x] * (1.0f - a) + c[x] * a;
      cov[x] = cov[x] * (1.0f - a) + (object ? a : 0.0f);
    }
  }
}

/// The hand: a palm and five fingers in skin colour, with a soft shading.
void drawHand(const Hand& hand, cv::Mat& canvas, cv::Mat& coverage) {
  const cv::Size size = canvas.size();
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  const double s = hand.size * size.height;
  const cv::Point2d centre(hand.x * size.width, hand.y * size.height);
  const cv::Point2d up(std::sin(hand.angle), -std::cos(hand.angle)), side(std::cos(hand.angle), std::sin(hand.angle));
  const auto at = [&](double a, double b) { return centre + up * (a * s) + side * (b * s); };
  constexpr int shift = 3;
  const auto fixed = [&](cv::Point2d p) { return cv::Point(int(p.x * (1 << shift)), int(p.y * (1 << shift))); };
  cv::ellipse(mask, fixed(centre), cv::Size(int(0.32 * s * (1 << shift)), int(0.38 * s * (1 << shift))),
              hand.angle * 180.0 / std::numbers::pi, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA, shift);
  const double fingers[4][3] = {{-0.2, 0.75, 0.09}, {-0.07, 0.85, 0.095}, {0.07, 0.82, 0.09}, {0.2, 0.68, 0.08}};
  for (const auto& finger : fingers)
    cv::line(mask, fixed(at(0.2, finger[0])), fixed(at(finger[1], finger[0] * 1.2)), cv::Scalar(255),
             std::max(1, int(2 * finger[2] * s)), cv::LINE_AA, shift);
  cv::line(mask, fixed(at(-0.05, -0.28)), fixed(at(0.3, -0.55)), cv::Scalar(255), std::max(1, int(0.2 * s)),
           cv::LINE_AA, shift);
  // The arm leaves the image downwards from the palm.
  cv::line(mask, fixed(at(-0.2, 0.0)), fixed(at(-3.0, 0.0)), cv::Scalar(255), std::max(1, int(0.5 * s)), cv::LINE_AA,
           shift);
  const cv::Rect box = cv::boundingRect(mask);
  if (box.empty()) return;
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uint8_t* m = mask.ptr<uint8_t>(y);
    cv::Vec3f* out = canvas.ptr<cv::Vec3f>(y);
    float* cov = coverage.ptr<float>(y);
    for (int x = box.x; x < box.x + box.width; ++x) {
      if (!m[x]) continue;
      const float a = m[x] / 255.0f;
      const cv::Point2d d = cv::Point2d(x, y) - centre;
      const float light = float(0.85 + 0.15 * std::clamp((d.x * 0.7 - d.y * 0.7) / s, -1.0, 1.0));
      const cv::Vec3f skin(120.0f * light, 150.0f * light, 205.0f * light);
      out[x] = out[x] * (1.0f - a) + skin * a;
      cov[x] *= 1.0f - a;
    }
  }
}

View viewOf(const EuclideanTransform& pose, const Camera& camera, int scale) {
  View view;
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) view.R(r, c) = R(size_t(r), size_t(c));
    view.t[r] = t[size_t(r)];
  }
  view.f = camera.focalLength() * scale;
  view.cx = camera.width * 0.5 * scale, view.cy = camera.height * 0.5 * scale;
  view.size = cv::Size(int(camera.width) * scale, int(camera.height) * scale);
  return view;
}

double shadeOf(const Vector3d& normal, const Vector3d& light) {
  return 0.55 + 0.5 * std::max(0.0, normal.dot(light));
}

/// One instant of the exposure: the scene at `pose` with the hand at `hand`.
void drawInstant(const Camera& camera, const SceneOptions& scene, const EuclideanTransform& pose,
                 const std::optional<Hand>& hand, const Vector3d& light, cv::Mat& canvas, cv::Mat& coverage) {
  const View coarse = viewOf(pose, camera, 1);
  cv::Mat back(coarse.size, CV_32FC3, cv::Scalar::all(0)), ignored(coarse.size, CV_32FC1, cv::Scalar(0));
  for (const Quad& quad : backgroundQuads(scene)) drawQuad(quad, coarse, shadeOf(quad.normal, light), false, back, ignored);
  const View fine = viewOf(pose, camera, kFine);
  cv::resize(back, canvas, fine.size, 0, 0, cv::INTER_LINEAR);
  coverage = cv::Mat(fine.size, CV_32FC1, cv::Scalar(0));

  std::vector<Layer> layers = boxLayers(scene);
  // Farthest first; the block on the object (same centre) after the object.
  std::stable_sort(layers.begin(), layers.end(), [&](const Layer& a, const Layer& b) {
    return fine.toCamera(a.centre).norm() > fine.toCamera(b.centre).norm();
  });
  for (const Layer& layer : layers)
    for (const Quad& quad : layer.quads) drawQuad(quad, fine, shadeOf(quad.normal, light), layer.object, canvas, coverage);
  if (hand) drawHand(*hand, canvas, coverage);
}

Hand between(const Hand& a, const Hand& b, double w) {
  return {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.size + (b.size - a.size) * w,
          a.angle + (b.angle - a.angle) * w};
}

EuclideanTransform between(const EuclideanTransform& a, const EuclideanTransform& b, double w) {
  const auto matrix = [](const EuclideanTransform& pose) {
    const auto R = pose.getRotationMatrix();
    Matrix3d m;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m(r, c) = R(size_t(r), size_t(c));
    return m;
  };
  const Eigen::Quaterniond q = Eigen::Quaterniond(matrix(a)).slerp(w, Eigen::Quaterniond(matrix(b)));
  const auto ta = a.getTranslation(), tb = b.getTranslation();
  return EuclideanTransform(OXM::Math::VectorF<double, 3>(ta[0] + (tb[0] - ta[0]) * w, ta[1] + (tb[1] - ta[1]) * w,
                                                          ta[2] + (tb[2] - ta[2]) * w),
                            OXM::Math::QuaternionT<double>(q.w(), q.x(), q.y(), q.z()), true);
}

/// The model's outline in the image (at scale 1), unbounded by the image:
/// the convex hull of the projected corners of the object's box (without
/// the block the model lacks).
std::vector<cv::Point2f> objectOutline(const Camera& camera, const SceneOptions& scene, const EuclideanTransform& pose) {
  const View view = viewOf(pose, camera, 1);
  std::vector<cv::Point2f> points;
  for (const Layer& layer : boxLayers(scene)) {
    if (!layer.object) continue;
    for (const Quad& quad : layer.quads)
      for (const Vector3d& c : clippedCorners(quad, view))
        points.emplace_back(float(view.f * c.x() / c.z() + view.cx), float(view.f * c.y() / c.z() + view.cy));
  }
  std::vector<cv::Point2f> hull;
  if (points.size() >= 3) cv::convexHull(points, hull);
  return hull;
}

}  // namespace

IntrinsicData Camera::intrinsics() const {
  return IntrinsicData(Resolution(width, height), focalLength() / width, focalLength() / height, 0.5, 0.5, 0.0);
}

cv::Mat draw(const Camera& camera, const SceneOptions& scene, const Exposure& exposure, FrameFacts* facts,
             cv::Mat* coverage) {
  if (camera.width < 32 || camera.height < 24 || camera.width > 4096 || camera.height > 3072)
    throw std::invalid_argument("the camera must be 32 x 24 to 4096 x 3072 pixels");
  if (!(exposure.gain > 0.0)) throw std::invalid_argument("the gain must be positive");
  if (!(exposure.noise >= 0.0)) throw std::invalid_argument("the noise must not be negative");
  Vector3d light(exposure.light[0], exposure.light[1], exposure.light[2]);
  if (!(light.norm() > 0.0)) throw std::invalid_argument("the light direction must not be zero");
  light.normalize();

  // The exposure is sampled finely enough that the object's image moves by
  // at most about one pixel between samples.
  int samples = 1;
  if (exposure.startPose) {
    const std::vector<cv::Point2f> a = objectOutline(camera, scene, *exposure.startPose),
                                   b = objectOutline(camera, scene, exposure.cameraFromModel);
    double moved = 0;
    if (!a.empty() && !b.empty()) {
      const cv::Moments ma = cv::moments(a), mb = cv::moments(b);
      if (ma.m00 > 0 && mb.m00 > 0)
        moved = std::hypot(ma.m10 / ma.m00 - mb.m10 / mb.m00, ma.m01 / ma.m00 - mb.m01 / mb.m00) +
                std::abs(std::sqrt(ma.m00) - std::sqrt(mb.m00));
    }
    // The background far off the object moves with the rotation as well.
    const double angle = [&] {
      const auto Ra = exposure.startPose->getRotationMatrix(), Rb = exposure.cameraFromModel.getRotationMatrix();
      double trace = 0;
      for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < 3; ++c) trace += Ra(r, c) * Rb(r, c);
      return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0));
    }();
    moved = std::max(moved, angle * camera.focalLength());
    samples = std::clamp(int(std::ceil(moved)), 1, 16);
  }
  const cv::Size fineSize(int(camera.width) * kFine, int(camera.height) * kFine);
  cv::Mat sum(fineSize, CV_32FC3, cv::Scalar::all(0)), coverageSum(fineSize, CV_32FC1, cv::Scalar(0));
  cv::Mat canvas, instantCoverage;
  for (int i = 0; i < samples; ++i) {
    const double w = samples == 1 ? 1.0 : double(i) / double(samples - 1);
    const EuclideanTransform pose =
        exposure.startPose ? between(*exposure.startPose, exposure.cameraFromModel, w) : exposure.cameraFromModel;
    std::optional<Hand> hand = exposure.hand;
    if (exposure.hand && exposure.handStart) hand = between(*exposure.handStart, *exposure.hand, w);
    drawInstant(camera, scene, pose, hand, light, canvas, instantCoverage);
    sum += canvas;
    coverageSum += instantCoverage;
  }
  sum /= double(samples);
  coverageSum /= double(samples);

  const cv::Size outSize(int(camera.width), int(camera.height));
  cv::Mat image, objectCoverage;
  cv::resize(sum, image, outSize, 0, 0, cv::INTER_AREA);
  cv::resize(coverageSum, objectCoverage, outSize, 0, 0, cv::INTER_AREA);

  // Gain, then noise that grows with the square root of the signal.
  image *= exposure.gain;
  if (exposure.noise > 0) {
    cv::Mat noise(outSize, CV_32FC3);
    cv::RNG rng(exposure.noiseSeed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
    for (int y = 0; y < outSize.height; ++y) {
      cv::Vec3f* p = image.ptr<cv::Vec3f>(y);
      const cv::Vec3f* n = noise.ptr<cv::Vec3f>(y);
      for (int x = 0; x < outSize.width; ++x)
        for (int c = 0; c < 3; ++c)
          p[x][c] += float(exposure.noise * std::sqrt(std::max(p[x][c], 1.0f) / 128.0f)) * n[x][c];
    }
  }
  cv::Mat result;
  image.convertTo(result, CV_8UC3);
  if (coverage) objectCoverage.convertTo(*coverage, CV_8UC1, 255.0);

  if (facts) {
    *facts = {};
    const std::vector<cv::Point2f> outline = objectOutline(camera, scene, exposure.cameraFromModel);
    if (!outline.empty()) {
      const double area = cv::contourArea(outline);
      std::vector<cv::Point2f> inside;
      const std::vector<cv::Point2f> frame = {{0, 0}, {float(camera.width), 0},
                                              {float(camera.width), float(camera.height)}, {0, float(camera.height)}};
      const double insideArea = area > 0 ? cv::intersectConvexConvex(outline, frame, inside, true) : 0.0;
      facts->inView = area > 0 ? std::clamp(insideArea / area, 0.0, 1.0) : 0.0;
      // Without blur, the drawn coverage is the unoccluded area but for the
      // hand and nearer boxes; with blur it is the mean over the exposure.
      if (insideArea > 1.0) facts->occluded = std::clamp(1.0 - cv::sum(objectCoverage)[0] / insideArea, 0.0, 1.0);
    }
  }
  return result;
}

}  // namespace KRV::Testing::HandHeld
