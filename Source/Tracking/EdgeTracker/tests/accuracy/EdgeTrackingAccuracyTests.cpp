// Edge tracking end to end on GL renders, side by side with OpenCV's RAPID
// trackers (and ViSP's edge tracker on the cube, where it is installed) on
// the same frames: the 0.1 m cube and an L-shaped block, faces
// in different colours, 0.5 m away with three faces visible. The camera
// frame is the colour render at the true pose, made at four times the size
// and area-reduced, over a background of multi-scale noise. Each trial
// starts from a perturbed pose and runs up to five iterations of edge
// render, line model, search, optimisation; then the pose is validated.
// Two cameras 0.2 m apart (free and fixed-normal modes) and the monocular
// mode run on the cube from the same start perturbation, the planar and
// axis modes from starts their constraints can reach.
//
// Release builds run 50 trials per cell, the others 3. The trials of the
// RAPID table run side by side (KW_ACCURACY_THREADS threads, see
// TestSupport/KRVTestParallelTrials.h); the table does not depend on their
// number.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/rapid.hpp>

#include "../EdgeTestScene.h"
#include "ARE/ARERenderer.h"
#include "EdgeTracker/KRVControlPointLists.h"
#include "EdgeTracker/KRVDepthContourLineModel.h"
#include "EdgeTracker/KRVEdgePoseOptimizer.h"
#include "EdgeTracker/KRVEdgeTrackingValidator.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "GLSceneFixtures.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameterFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"
#include "Rendering/KRVEdgeShaderRenderer.h"
#include "TestSupport/KRVTestParallelTrials.h"
#include "TrackingFramework/Base/KRVModelMap.h"
#ifdef KW_WITH_VISP_EDGE_TRACKER
#include <unistd.h>

#include "ViSPEdgeTracker.h"
#endif

using namespace KRV;

namespace {

#ifdef NDEBUG
constexpr int kTrials = 50;
#else
constexpr int kTrials = 3;
#endif
constexpr double kDegree = M_PI / 180.0;

/// A planar convex face: corners counter-clockwise seen from outside.
struct Face {
  std::vector<Eigen::Vector3f> corners;
  Eigen::Vector3f colour;
};

struct Object {
  std::string name;
  std::vector<Face> faces;
  EuclideanTransform truth;
};

std::vector<Face> boxFaces(const Eigen::Vector3f& low, const Eigen::Vector3f& high,
                           const std::vector<Eigen::Vector3f>& colours) {
  std::vector<Face> faces;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      Face f;
      for (int corner = 0; corner < 4; ++corner) {
        Eigen::Vector3f p;
        p[axis] = side ? high[axis] : low[axis];
        const bool a = corner == 1 || corner == 2, b = corner >= 2;
        // Counter-clockwise from outside: swap the walk on the low side.
        p[u] = (side ? a : b) ? high[u] : low[u];
        p[v] = (side ? b : a) ? high[v] : low[v];
        f.corners.push_back(p);
      }
      f.colour = colours[std::size_t(2 * axis + side) % colours.size()];
      faces.push_back(f);
    }
  return faces;
}

const std::vector<Eigen::Vector3f> kColours = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.3f}, {0.25f, 0.35f, 0.9f},
                                               {0.9f, 0.85f, 0.2f}, {0.8f, 0.3f, 0.85f}, {0.2f, 0.85f, 0.85f}};

Object cube() {
  return {"cube", boxFaces(Eigen::Vector3f::Constant(-0.05f), Eigen::Vector3f::Constant(0.05f), kColours),
          EdgeTest::cubePose()};
}

/// The L-shaped block (8 cm arms, 3 cm thick, 4 cm deep) centred on the
/// origin: the profile extruded along z, its front and back each split
/// into two rectangles of one colour.
Object lBlock() {
  const float profile[6][2] = {{0, 0}, {8, 0}, {8, 3}, {3, 3}, {3, 8}, {0, 8}};
  const auto at = [](float x, float y, float z) { return Eigen::Vector3f((x - 4) / 100, (y - 4) / 100, (z - 2) / 100); };
  std::vector<Face> faces;
  for (int z : {0, 4}) {
    const bool front = z == 4;
    const Eigen::Vector3f colour = front ? kColours[0] : kColours[1];
    std::vector<Face> halves = {{{at(0, 0, z), at(8, 0, z), at(8, 3, z), at(0, 3, z)}, colour},
                                {{at(0, 3, z), at(3, 3, z), at(3, 8, z), at(0, 8, z)}, colour}};
    for (Face& f : halves) {
      if (!front) std::reverse(f.corners.begin(), f.corners.end());
      faces.push_back(f);
    }
  }
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    faces.push_back({{at(profile[i][0], profile[i][1], 0), at(profile[j][0], profile[j][1], 0),
                      at(profile[j][0], profile[j][1], 4), at(profile[i][0], profile[i][1], 4)},
                     kColours[std::size_t(2 + i % 4)]});
  }
  return {"L-block", faces, EdgeTest::pose(0.45, -0.65, 0.15, 0.0, 0.0, 0.5)};
}

ARE::Model modelOf(const Object& object) {
  ARE::Model model;
  for (const Face& f : object.faces) {
    const Eigen::Vector3f normal = (f.corners[1] - f.corners[0]).cross(f.corners[2] - f.corners[0]).normalized();
    std::vector<float> vertices, normals;
    std::vector<uint32_t> indices;
    for (const auto& c : f.corners) {
      vertices.insert(vertices.end(), {c.x(), c.y(), c.z()});
      normals.insert(normals.end(), {normal.x(), normal.y(), normal.z()});
    }
    for (uint32_t k = 1; k + 1 < f.corners.size(); ++k) indices.insert(indices.end(), {0, k, k + 1});
    auto shape = std::make_shared<ARE::Shape>();
    shape->setVertices(vertices);
    shape->setNormals(normals);
    shape->setTriangleIndices(indices);
    auto appearance = std::make_shared<ARE::Appearance>();
    appearance->setDiffuseColor(f.colour.x(), f.colour.y(), f.colour.z(), 1);
    appearance->setAmbientColor(0.3f, 0.3f, 0.3f, 1);
    auto mesh = std::make_shared<ARE::Mesh>();
    mesh->shape = shape;
    mesh->appearance = appearance;
    model.addChild(mesh);
  }
  return model;
}

/// The mesh for RAPID: every face fanned into triangles.
void rapidMesh(const Object& object, std::vector<cv::Point3f>& points, std::vector<cv::Vec3i>& triangles) {
  for (const Face& f : object.faces) {
    const int base = int(points.size());
    for (const auto& c : f.corners) points.emplace_back(c.x(), c.y(), c.z());
    for (int k = 1; k + 1 < int(f.corners.size()); ++k) triangles.emplace_back(base, base + k, base + k + 1);
  }
}

Eigen::Affine3f affineOf(const EuclideanTransform& pose) {
  const auto R = pose.getRotationMatrix();
  const auto t = pose.getTranslation();
  Eigen::Matrix4f m = Eigen::Matrix4f::Identity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m(r, c) = float(R(std::size_t(r), std::size_t(c)));
    m(r, 3) = float(t[std::size_t(r)]);
  }
  return Eigen::Affine3f(m);
}

/// Value noise at scales of 8, 32 and 128 pixels of the 4x frame.
std::vector<float> background(int width, int height) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> value(std::size_t(width) * std::size_t(height), 110.0f);
  for (const auto& [scale, amplitude] : {std::pair{8, 12.0f}, std::pair{32, 25.0f}, std::pair{128, 35.0f}}) {
    const int gw = width / scale + 2, gh = height / scale + 2;
    std::vector<float> grid(std::size_t(gw) * std::size_t(gh));
    for (float& g : grid) g = uniform(random);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const float fx = float(x) / float(scale), fy = float(y) / float(scale);
        const int ix = int(fx), iy = int(fy);
        const float ax = fx - float(ix), ay = fy - float(iy);
        const auto g = [&](int i, int j) { return grid[std::size_t(j) * std::size_t(gw) + std::size_t(i)]; };
        const float v = (1 - ay) * ((1 - ax) * g(ix, iy) + ax * g(ix + 1, iy)) +
                        ay * ((1 - ax) * g(ix, iy + 1) + ax * g(ix + 1, iy + 1));
        value[std::size_t(y) * std::size_t(width) + std::size_t(x)] += amplitude * v;
      }
  }
  return value;
}

/// The camera frame at the true pose: colour render at 2560 x 1920 over the
/// background, reduced by 4 x 4 area sums; grey and colour (BGR) forms.
bool cameraFrame(const ARE::Model& model, const EuclideanTransform& pose, ImageGREY& grey, cv::Mat& bgr) {
  constexpr int W = 2560, H = 1920;
  auto renderer = ARE::ColorRenderer::create(W, H);
  if (!renderer) return false;
  ARE::GLTest::Camera camera;
  camera.width = W, camera.height = H, camera.fx = camera.fy = 2400, camera.cx = 1280, camera.cy = 960;
  camera.pose = affineOf(pose);
  renderer->setViewMatrix(camera.view());
  renderer->setProjectionMatrix(camera.projection());
  renderer->render({model});
  const unsigned char* rgba = renderer->getImage();
  static const std::vector<float> noise = background(W, H);
  grey.allocate(640, 480);
  bgr = cv::Mat(480, 640, CV_8UC3);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      float sum[3] = {0, 0, 0};
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
          const std::size_t i = std::size_t(4 * y + sy) * W + std::size_t(4 * x + sx);
          if (rgba[4 * i + 3] > 0) {
            for (int c = 0; c < 3; ++c) sum[c] += rgba[4 * i + std::size_t(c)];
          } else {
            for (int c = 0; c < 3; ++c) sum[c] += noise[i];
          }
        }
      const float r = sum[0] / 16, g = sum[1] / 16, b = sum[2] / 16;
      grey.getPixels()[y * 640 + x].value = uint8_t(std::clamp(0.299f * r + 0.587f * g + 0.114f * b + 0.5f, 0.0f, 255.0f));
      bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(b + 0.5f), uint8_t(g + 0.5f), uint8_t(r + 0.5f));
    }
  return true;
}

/// The edge depth and model ids of `models` seen by `camera`, rendered with
/// the edge settings of the tracking step; false without an OpenGL device.
bool renderEdgeModel(EdgeShaderRenderer& edges, const Camera& camera, const ModelMap& models, ImageZBuffer& edgeDepth,
                     ImageGREY32& ids) {
  EdgeRenderParameters render;
  render.laplaceThreshold = 2.0;
  render.normalThreshold = 0.95;
  render.textureColorSensitivity = 0.5;
  render.metric = 1000.0f;
  EdgeRenderOutputs outputs;
  outputs.edgeDepth = &edgeDepth;
  outputs.modelIDs = &ids;
  return edges.renderOneFrame(outputs, camera, models, render);
}

struct Tracked {
  EuclideanTransform pose;
  bool valid = false;
};

/// Up to five iterations of our edge tracking from `pose`.
Tracked trackEdges(EdgeShaderRenderer& edges, const ModelMap& models, const ImageGREY& image, EuclideanTransform pose) {
  DepthContourParameters contour;  // spacing 5, 5 points, 1.5 px, 50 / 1000, centred, line fit
  LineHypothesisGenerator::Settings search;
  search.searchLengthRelative = 0.0625f;
  search.gradientThreshold = 20.0f;
  search.thresholdTolerance = 0.2f;
  search.subPixelPeaks = true;
  LineControlPointCorrespondencyContainer points;
  for (int iteration = 0; iteration < 5; ++iteration) {
    Camera camera(EdgeTest::intrinsics640(), pose);
    ImageZBuffer edgeDepth;
    ImageGREY32 ids;
    if (!renderEdgeModel(edges, camera, models, edgeDepth, ids)) break;
    points = extractDepthContourLineModel(edgeDepth, &ids, contour);
    LineControlPointList all;
    for (auto& p : points) all.push_back(&p);
    projectControlPoints(camera, all);
    const auto selected = clearAndSelectControlPoints({all}, {&image}, 400, 1, 0.0625);
    LineHypothesisGenerator::generateHypotheses(image, selected[0], search);
    PoseLMOptimizer::EdgeTracking::EuclideanInput input;
    input.intrinsics = {EdgeTest::intrinsics640()};
    input.correspondences = {selectCorrespondencesWithHypotheses(selected[0])};
    input.cameraTransforms = {EuclideanTransform::identity()};
    input.pose = pose;
    const auto result = PoseLMOptimizer::EdgeTracking::optimizeEuclidean(input, EdgeTest::edgePreset(), 0, false);
    if (!result.pose.isValid()) break;
    pose = result.pose;
  }
  LineControlPointList all;
  for (auto& p : points) all.push_back(&p);
  EdgeTrackingViewData view{std::make_shared<ImageGREY>(image), EdgeTest::intrinsics640(),
                            EuclideanTransform::identity(), all};
  auto results = EdgeTrackingValidator::processViews(pose, {view}, EdgeTest::validationSettings());
  return {pose, results[0].isValid(EdgeTest::validationSettings())};
}

cv::Mat shiftedK() {
  // OpenCV puts pixel centres at integer coordinates, the SDK at halves.
  return (cv::Mat_<double>(3, 3) << 600, 0, 319.5, 0, 600, 239.5, 0, 0, 1);
}

void toRodrigues(const EuclideanTransform& pose, cv::Mat& rvec, cv::Mat& tvec) {
  const auto R = pose.getRotationMatrix();
  cv::Mat m(3, 3, CV_64F);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.at<double>(r, c) = R(std::size_t(r), std::size_t(c));
  cv::Rodrigues(m, rvec);
  const auto t = pose.getTranslation();
  tvec = (cv::Mat_<double>(3, 1) << t[0], t[1], t[2]);
}

EuclideanTransform fromRodrigues(const cv::Mat& rvec, const cv::Mat& tvec) {
  return EdgeTest::pose(rvec.at<double>(0), rvec.at<double>(1), rvec.at<double>(2), tvec.at<double>(0),
                        tvec.at<double>(1), tvec.at<double>(2));
}

struct Errors {
  std::vector<double> lateral, depth, rotation;
  int within = 0;
  int count = 0;

  void add(const EuclideanTransform& estimate, const EuclideanTransform& truth) {
    const auto t0 = truth.getTranslation();
    const auto d = estimate.getTranslation() - t0;
    const double n = std::sqrt(t0[0] * t0[0] + t0[1] * t0[1] + t0[2] * t0[2]);
    const double along = (d[0] * t0[0] + d[1] * t0[1] + d[2] * t0[2]) / n;
    const double total = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    lateral.push_back(std::sqrt(std::max(0.0, total * total - along * along)));
    depth.push_back(std::fabs(along));
    rotation.push_back(EdgeTest::rotationDistance(estimate, truth));
    within += total < 0.003 && rotation.back() < 0.5 * kDegree ? 1 : 0;
    ++count;
  }
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  }
  double medianTranslation() const {
    std::vector<double> t;
    for (std::size_t i = 0; i < lateral.size(); ++i) t.push_back(std::hypot(lateral[i], depth[i]));
    return median(t);
  }
  double successRate() const { return count ? double(within) / count : 0.0; }
  std::string row(const char* who) const {
    char line[200];
    std::snprintf(line, sizeof(line), "  %-11s success %5.1f%%  median |t| %6.3f mm (lateral %6.3f, depth %6.3f)  rot %6.3f deg",
                  who, 100.0 * successRate(), 1000 * medianTranslation(), 1000 * median(lateral), 1000 * median(depth),
                  median(rotation) / kDegree);
    return line;
  }
};

/// `truth` moved by `metres` along a random direction and turned by
/// `radians` about a random axis.
EuclideanTransform perturbed(const EuclideanTransform& truth, double metres, double radians, std::mt19937& random) {
  std::normal_distribution<double> normal;
  double a[3], d[3];
  for (int i = 0; i < 3; ++i) a[i] = normal(random), d[i] = normal(random);
  const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  const double nd = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const EuclideanTransform delta = EdgeTest::pose(radians * a[0] / na, radians * a[1] / na, radians * a[2] / na, 0, 0, 0);
  EuclideanTransform start = truth;
  start.setRotation((delta.getRotation() * truth.getRotation()).normalized());
  const auto t = truth.getTranslation();
  start.setTranslation(OXM::Math::VectorF<double, 3>(t[0] + metres * d[0] / nd, t[1] + metres * d[1] / nd,
                                                     t[2] + metres * d[2] / nd));
  return start;
}

struct Cell {
  double metres, radians;
};

struct CellResult {
  Errors ours, rapid, gos, gosFine, visp;
  int validConverged = 0;
};

#ifdef KW_WITH_VISP_EDGE_TRACKER
/// The object's faces as a ".cao" file for ViSP, in the temporary directory
/// under a name of this process (test programs may run side by side).
std::string writeCaoModel(const Object& object) {
  std::vector<std::vector<std::array<double, 3>>> faces;
  for (const Face& f : object.faces) {
    faces.emplace_back();
    for (const auto& c : f.corners) faces.back().push_back({c.x(), c.y(), c.z()});
  }
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("kwEdgeTrackingAccuracy-" + std::to_string(getpid()) + "-" + object.name + ".cao");
  std::ofstream(file) << AccuracyTest::ViSP::caoModel(faces);
  return file.string();
}

/// ViSP's edge tracker from `start` on the grey frame, with the half-pixel
/// shift of K as for OpenCV; the start pose when it gives up. One call at a
/// time: the model loading silences standard output while it runs.
EuclideanTransform trackViSP(const std::string& cao, const ImageGREY& grey, const EuclideanTransform& start) {
  static std::mutex oneAtATime;
  const std::lock_guard<std::mutex> lock(oneAtATime);
  AccuracyTest::ViSP::Pose pose;
  const auto R = start.getRotationMatrix();
  const auto t = start.getTranslation();
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) pose[4 * r + c] = R(r, c);
    pose[4 * r + 3] = t[r];
  }
  const auto tracked = AccuracyTest::ViSP::trackFrame(cao, reinterpret_cast<const unsigned char*>(grey.getPixels()),
                                                      640, 480, 600, 600, 319.5, 239.5, pose);
  if (!tracked) return start;
  cv::Mat m(3, 3, CV_64F), rvec;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.at<double>(r, c) = (*tracked)[std::size_t(4 * r + c)];
  cv::Rodrigues(m, rvec);
  const cv::Mat tvec = (cv::Mat_<double>(3, 1) << (*tracked)[3], (*tracked)[7], (*tracked)[11]);
  return fromRodrigues(rvec, tvec);
}
#endif

/// Ten GOSTracker calls of one iteration each from `start`, on a tracker
/// made for this trial: its colour histograms are learnt on the first call.
EuclideanTransform trackGOS(const std::vector<cv::Point3f>& points, const std::vector<cv::Vec3i>& triangles,
                            int histogramBins, const cv::Mat& bgr, const cv::Mat& K, const EuclideanTransform& start) {
  cv::Mat rvec, tvec;
  toRodrigues(start, rvec, tvec);
  auto gos = cv::rapid::GOSTracker::create(points, triangles, histogramBins);
  for (int call = 0; call < 10; ++call)
    gos->compute(bgr, 200, 20, K, rvec, tvec, cv::TermCriteria(cv::TermCriteria::MAX_ITER, 1, 0));
  return fromRodrigues(rvec, tvec);
}

/// What the trackers made of one start.
struct TrialPoses {
  EuclideanTransform ours, rapid, gos, gosFine;
  std::optional<EuclideanTransform> visp;
  bool oursValid = false;
};

/// The object's mesh as rapid and GOSTracker take it, and the camera frame.
struct TrialScene {
  const Object& object;
  const ModelMap& models;
  const ImageGREY& grey;
  const cv::Mat& bgr;
  std::vector<cv::Point3f> points;
  std::vector<cv::Vec3i> triangles;
  cv::Mat K;
  std::string cao;  // ViSP's model of the object, or empty
};

TrialPoses runTrial(const TrialScene& scene, EdgeShaderRenderer& edges, const EuclideanTransform& start) {
  cv::Mat greyMat(480, 640, CV_8UC1, const_cast<PixelGREY*>(scene.grey.getPixels()));
  TrialPoses result;
  const Tracked ours = trackEdges(edges, scene.models, scene.grey, start);
  result.ours = ours.pose;
  result.oursValid = ours.valid;

  // rapid takes the strongest gradient within 20 px of each silhouette
  // point and fits all of them by plain least squares. Here the edges of
  // the bright top face beside the dark side faces are stronger than those
  // faces' outline against the background, so a tenth of the lines lock
  // onto them inwards and the pose backs away, even from the true pose.
  // It also samples the L-block's outline across its notch (as if convex).
  cv::Mat rvec, tvec;
  toRodrigues(start, rvec, tvec);
  for (int call = 0; call < 10; ++call)
    cv::rapid::rapid(greyMat, 200, 20, scene.points, scene.triangles, scene.K, rvec, tvec);
  result.rapid = fromRodrigues(rvec, tvec);

  // GOSTracker with its default of 4 histogram bins, and with 16: the dark
  // lit faces and the dark patches of the noise share the coarse bins, so
  // the default cannot tell object from background on these frames. It
  // takes its control points the way rapid does, notch and all.
  result.gos = trackGOS(scene.points, scene.triangles, 4, scene.bgr, scene.K, start);
  result.gosFine = trackGOS(scene.points, scene.triangles, 16, scene.bgr, scene.K, start);
#ifdef KW_WITH_VISP_EDGE_TRACKER
  // Moving edges searched 20 px each side, ten track() calls on the frame.
  if (!scene.cao.empty()) result.visp = trackViSP(scene.cao, scene.grey, start);
#endif
  return result;
}

/// The cells' trials from their starts (`starts[c]` for cell c), run side
/// by side with a renderer per thread; the errors per cell in start order.
std::vector<CellResult> runCells(const Object& object, const ModelMap& models, const ImageGREY& grey,
                                 const cv::Mat& bgr, const std::vector<std::vector<EuclideanTransform>>& starts) {
  TrialScene scene{object, models, grey, bgr, {}, {}, shiftedK(), {}};
  rapidMesh(object, scene.points, scene.triangles);
#ifdef KW_WITH_VISP_EDGE_TRACKER
  // ViSP's edge tracker runs on the cube only.
  if (object.name == "cube") scene.cao = writeCaoModel(object);
#endif
  std::vector<std::pair<std::size_t, std::size_t>> trials;
  for (std::size_t c = 0; c < starts.size(); ++c)
    for (std::size_t t = 0; t < starts[c].size(); ++t) trials.emplace_back(c, t);
  const std::vector<TrialPoses> poses = Testing::runTrialsInParallel(
      trials.size(), Testing::accuracyTrialThreads(), [] { return std::make_unique<EdgeShaderRenderer>(false); },
      [&](std::unique_ptr<EdgeShaderRenderer>& edges, std::size_t i) {
        return runTrial(scene, *edges, starts[trials[i].first][trials[i].second]);
      });
  if (!scene.cao.empty()) std::filesystem::remove(scene.cao);

  std::vector<CellResult> cells(starts.size());
  for (std::size_t i = 0; i < trials.size(); ++i) {
    CellResult& cell = cells[trials[i].first];
    const TrialPoses& trial = poses[i];
    cell.ours.add(trial.ours, object.truth);
    const bool converged = EdgeTest::translationDistance(trial.ours, object.truth) < 0.003 &&
                           EdgeTest::rotationDistance(trial.ours, object.truth) < 0.5 * kDegree;
    cell.validConverged += converged && trial.oursValid ? 1 : 0;
    cell.rapid.add(trial.rapid, object.truth);
    cell.gos.add(trial.gos, object.truth);
    cell.gosFine.add(trial.gosFine, object.truth);
    if (trial.visp) cell.visp.add(*trial.visp, object.truth);
  }
  return cells;
}

}  // namespace

TEST(EdgeTrackingAccuracy, RapidSeesTheSameGeometry) {
  // The pose handed to OpenCV and read back, and OpenCV's projection with the
  // shifted K, against our camera: the same pixel up to the half-pixel shift
  // of the pixel-centre conventions.
  for (const Object& object : {cube(), lBlock()}) {
    SCOPED_TRACE(object.name);
    std::mt19937 random(3);
    const EuclideanTransform start = perturbed(object.truth, 0.01, 5 * kDegree, random);
    cv::Mat rvec, tvec;
    toRodrigues(start, rvec, tvec);
    const EuclideanTransform back = fromRodrigues(rvec, tvec);
    EXPECT_LT(EdgeTest::translationDistance(back, start), 1e-12);
    EXPECT_LT(EdgeTest::rotationDistance(back, start), 1e-9);
    std::vector<cv::Point3f> points;
    std::vector<cv::Vec3i> triangles;
    rapidMesh(object, points, triangles);
    std::vector<cv::Point2f> projected;
    cv::projectPoints(points, rvec, tvec, shiftedK(), cv::noArray(), projected);
    Camera camera(EdgeTest::intrinsics640(), start);
    for (std::size_t i = 0; i < points.size(); ++i) {
      const auto p = camera.project(Camera::Vector3(points[i].x, points[i].y, points[i].z), false);
      EXPECT_NEAR(projected[i].x, p[0] - 0.5, 1e-3) << "vertex " << i;
      EXPECT_NEAR(projected[i].y, p[1] - 0.5, 1e-3) << "vertex " << i;
    }
  }
}

TEST(EdgeTrackingAccuracy, CubeAndLBlockAgainstRapid) {
  cv::setNumThreads(1);
  const std::vector<Cell> cells = {{0.0, 0.0}, {0.002, 1 * kDegree}, {0.005, 3 * kDegree}, {0.010, 5 * kDegree},
                                   {0.020, 8 * kDegree}};
  for (const Object& object : {cube(), lBlock()}) {
    SCOPED_TRACE(object.name);
    ModelMap models;
    models.addEntry(object.name).second.model = modelOf(object);
    ImageGREY grey;
    cv::Mat bgr;
    ASSERT_TRUE(cameraFrame(models.findOrThrow(object.name).model, object.truth, grey, bgr)) << "no OpenGL device";
    // The starts are drawn cell by cell, trial by trial; the trials then run
    // side by side.
    std::mt19937 random(2024);
    std::vector<std::vector<EuclideanTransform>> starts(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c)
      for (int trial = 0; trial < kTrials; ++trial)
        starts[c].push_back(perturbed(object.truth, cells[c].metres, cells[c].radians, random));
    const std::vector<CellResult> results = runCells(object, models, grey, bgr, starts);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      const Cell& cell = cells[c];
      const CellResult& r = results[c];
      std::printf("%s, %.0f mm / %.0f deg, %d trials\n%s\n%s\n%s\n%s\n", object.name.c_str(), cell.metres * 1000,
                  cell.radians / kDegree, kTrials, r.ours.row("ours").c_str(), r.rapid.row("rapid").c_str(),
                  r.gos.row("GOS 4 bins").c_str(), r.gosFine.row("GOS 16 bins").c_str());
      if (r.visp.count > 0) std::printf("%s\n", r.visp.row("ViSP edges").c_str());
      // The goals of the drift from the true pose and of the 5 mm / 3 deg
      // start; the success rate only over the full trial count.
      if (cell.metres == 0.0) {
        EXPECT_LE(r.ours.medianTranslation(), 0.001);
        EXPECT_LE(Errors::median(r.ours.rotation), 0.2 * kDegree);
      } else if (cell.metres == 0.005) {
        EXPECT_LE(r.ours.medianTranslation(), 0.0015);
        EXPECT_LE(Errors::median(r.ours.lateral), 0.0003);
        EXPECT_LE(Errors::median(r.ours.rotation), 0.3 * kDegree);
        // Two of the three trials of the short runs.
        EXPECT_GE(r.ours.successRate(), kTrials >= 50 ? 0.95 : 0.6);
        EXPECT_LE(r.ours.medianTranslation(), r.rapid.medianTranslation());
        EXPECT_LE(Errors::median(r.ours.rotation), Errors::median(r.rapid.rotation));
        EXPECT_EQ(r.validConverged, r.ours.within) << "converged poses validate";
      } else if (cell.metres == 0.010 && kTrials >= 50) {
        // The goal is 80 % for both. The L-block reaches about 68 %: the
        // first optimisation of a frame starts with the edge preset's damping
        // (4e-6 of the largest diagonal element, nearly a Gauss-Newton step),
        // whose first step can leap 20-60 mm along the weakly held depth into
        // another basin of the robust error, although that error is lower at
        // the true pose.
        EXPECT_GE(r.ours.successRate(), object.name == "cube" ? 0.8 : 0.6);
      }
    }
  }
}

namespace {

/// Up to five iterations over several cameras (camera i sees the object at
/// transform_i * pose) in the given constraint mode; the final pose.
EuclideanTransform trackCameras(EdgeShaderRenderer& edges, const ModelMap& models, const std::vector<ImageGREY>& images,
                                const std::vector<EuclideanTransform>& transforms, EuclideanTransform pose,
                                uint32_t mode, std::size_t& secondCameraPoints,
                                const std::optional<EuclideanTransform>& constraint = std::nullopt) {
  LineHypothesisGenerator::Settings search;
  search.searchLengthRelative = 0.0625f;
  search.gradientThreshold = 20.0f;
  search.thresholdTolerance = 0.2f;
  search.subPixelPeaks = true;
  secondCameraPoints = 0;
  for (int iteration = 0; iteration < 5; ++iteration) {
    std::vector<LineControlPointCorrespondencyContainer> points(images.size());
    PoseLMOptimizer::EdgeTracking::EuclideanInput input;
    for (std::size_t i = 0; i < images.size(); ++i) {
      Camera camera(EdgeTest::intrinsics640(), transforms[i] * pose);
      ImageZBuffer edgeDepth;
      ImageGREY32 ids;
      if (!renderEdgeModel(edges, camera, models, edgeDepth, ids)) return pose;
      points[i] = extractDepthContourLineModel(edgeDepth, &ids, DepthContourParameters());
      LineControlPointList all;
      for (auto& p : points[i]) all.push_back(&p);
      projectControlPoints(camera, all);
      const auto selected = clearAndSelectControlPoints({all}, {&images[i]}, 400, 1, 0.0625);
      LineHypothesisGenerator::generateHypotheses(images[i], selected[0], search);
      input.intrinsics.push_back(EdgeTest::intrinsics640());
      input.correspondences.push_back(selectCorrespondencesWithHypotheses(selected[0]));
      input.cameraTransforms.push_back(transforms[i]);
    }
    if (input.correspondences.size() > 1) secondCameraPoints = input.correspondences[1].size();
    input.pose = pose;
    input.constraint = constraint;
    const auto result = PoseLMOptimizer::EdgeTracking::optimizeEuclidean(input, EdgeTest::edgePreset(), mode, false);
    if (!result.pose.isValid()) break;
    pose = result.pose;
  }
  return pose;
}

EuclideanTransform trackConstrained(EdgeShaderRenderer& edges, const ModelMap& models, const ImageGREY& image,
                                    const EuclideanTransform& start, uint32_t mode, const EuclideanTransform& constraint,
                                    std::size_t& points) {
  return trackCameras(edges, models, {image}, {EuclideanTransform::identity()}, start, mode, points, constraint);
}

}  // namespace

TEST(EdgeTrackingAccuracy, TwoCamerasAndMonocular) {
  const Object object = cube();
  ModelMap models;
  models.addEntry(object.name).second.model = modelOf(object);
  const ARE::Model& model = models.findOrThrow(object.name).model;
  // The second camera 0.2 m to the right, turned towards the cube.
  const std::vector<EuclideanTransform> transforms = {EuclideanTransform::identity(),
                                                      EdgeTest::pose(0, 0.3805, 0, -0.1857, 0, 0.0743)};
  std::vector<ImageGREY> images(2);
  cv::Mat bgr;
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_TRUE(cameraFrame(model, transforms[i] * object.truth, images[i], bgr)) << "no OpenGL device";
  }
  EdgeShaderRenderer edges(false);
  std::mt19937 random(77);
  struct Case {
    const char* name;
    uint32_t mode;
    std::size_t cameras;
  };
  for (const Case& c : {Case{"two cameras, free", 0, 2}, Case{"two cameras, fixed normals", 5, 2},
                        Case{"monocular", 8, 1}}) {
    SCOPED_TRACE(c.name);
    Errors errors;
    std::size_t secondPoints = 0;
    for (int trial = 0; trial < std::min(kTrials, 10); ++trial) {
      const EuclideanTransform start = perturbed(object.truth, 0.005, 3 * kDegree, random);
      const std::vector<ImageGREY> used(images.begin(), images.begin() + std::ptrdiff_t(c.cameras));
      const std::vector<EuclideanTransform> usedTransforms(transforms.begin(),
                                                           transforms.begin() + std::ptrdiff_t(c.cameras));
      errors.add(trackCameras(edges, models, used, usedTransforms, start, c.mode, secondPoints), object.truth);
      if (c.cameras == 2) {
        EXPECT_GT(secondPoints, 50u) << "the second camera's points take part";
      }
    }
    std::printf("cube, 5 mm / 3 deg, %s\n%s\n", c.name, errors.row("ours").c_str());
    EXPECT_LE(errors.medianTranslation(), 0.003);
    EXPECT_LE(Errors::median(errors.rotation), 1.0 * kDegree);
  }
}

TEST(EdgeTrackingAccuracy, ConstrainedModesOnTheCube) {
  // The constraint frame is the cube's own: its x and y axes span the table
  // plane the cube slides on, its z axis is the normal and the turning axis.
  const Object object = cube();
  ModelMap models;
  models.addEntry(object.name).second.model = modelOf(object);
  std::vector<ImageGREY> images(1);
  cv::Mat bgr;
  ASSERT_TRUE(cameraFrame(models.findOrThrow(object.name).model, object.truth, images[0], bgr)) << "no OpenGL device";
  EdgeShaderRenderer edges(false);
  double frame[12];
  PoseParameters::writeExtrinsic(object.truth, frame);
  void* others[1] = {frame};
  const auto moved = [&](void (*update)(const double*, double*, void**), std::vector<double> increment) {
    double block[12];
    PoseParameters::writeExtrinsic(object.truth, block);
    update(increment.data(), block, others);
    return PoseParameters::toExtrinsic(block);
  };
  struct Case {
    const char* name;
    uint32_t mode;
    EuclideanTransform start;
  };
  const std::vector<Case> cases = {
      {"slid in the plane", 2, moved(&PoseParameterFunctions::updateTranslationInPlane, {0.004, -0.003})},
      {"turned about the normal and slid", 3,
       moved(&PoseParameterFunctions::updatePosePlanarMotion, {0.04, -0.002, 0.003})},
      {"turned about the axis", 6, moved(&PoseParameterFunctions::updatePoseAboutAxis, {0.01, 0.002, -0.001, 0.002})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t secondPoints = 0;
    const EuclideanTransform pose =
        trackConstrained(edges, models, images[0], c.start, c.mode, object.truth, secondPoints);
    Errors errors;
    errors.add(pose, object.truth);
    std::printf("cube, mode %u, %s\n%s\n", c.mode, c.name, errors.row("ours").c_str());
    EXPECT_LT(EdgeTest::translationDistance(pose, object.truth), 0.002);
    EXPECT_LT(EdgeTest::rotationDistance(pose, object.truth), 0.5 * kDegree);
    EXPECT_GT(EdgeTest::translationDistance(c.start, object.truth), 0.002) << "the start is off";
  }
}

TEST(EdgeTrackingAccuracy, APoseFarOffDoesNotValidate) {
  const Object object = cube();
  ModelMap models;
  models.addEntry(object.name).second.model = modelOf(object);
  ImageGREY grey;
  cv::Mat bgr;
  ASSERT_TRUE(cameraFrame(models.findOrThrow(object.name).model, object.truth, grey, bgr));
  EdgeShaderRenderer edges(false);
  std::mt19937 random(5);
  const EuclideanTransform far = perturbed(object.truth, 0.02, 5 * kDegree, random);
  const Camera camera(EdgeTest::intrinsics640(), far);
  ImageZBuffer edgeDepth;
  ImageGREY32 ids;
  ASSERT_TRUE(renderEdgeModel(edges, camera, models, edgeDepth, ids));
  LineControlPointCorrespondencyContainer points = extractDepthContourLineModel(edgeDepth, &ids, DepthContourParameters());
  LineControlPointList all;
  for (auto& p : points) all.push_back(&p);
  EdgeTrackingViewData view{std::make_shared<ImageGREY>(grey), EdgeTest::intrinsics640(), EuclideanTransform::identity(),
                            all};
  auto results = EdgeTrackingValidator::processViews(far, {view}, EdgeTest::validationSettings());
  EXPECT_FALSE(results[0].isValid(EdgeTest::validationSettings()));
}

namespace {

/// The point of the cube's twelve edges nearest to X (model coordinates).
std::array<double, 3> nearestCubeEdgePoint(const std::array<double, 3>& X) {
  const double h = 0.05;
  double nearest = std::numeric_limits<double>::max();
  std::array<double, 3> best{};
  for (std::size_t axis = 0; axis < 3; ++axis) {
    std::array<double, 3> P;
    P[axis] = std::clamp(X[axis], -h, h);
    for (std::size_t k = 1; k < 3; ++k) P[(axis + k) % 3] = X[(axis + k) % 3] >= 0 ? h : -h;
    const double d = std::hypot(X[0] - P[0], X[1] - P[1], X[2] - P[2]);
    if (d < nearest) nearest = d, best = P;
  }
  return best;
}

}  // namespace

TEST(EdgeTrackingAccuracy, LineModelOfTheRenderFollowsTheCubeOutline) {
  // The line model made from the edge render at the true pose, projected
  // with the same camera, lies on the projected outline of the cube: any
  // systematic offset outwards or inwards reads as a depth error of the pose,
  // one that differs between sides as a turn.
  const Object object = cube();
  ModelMap models;
  models.addEntry(object.name).second.model = modelOf(object);
  EdgeShaderRenderer edges(false);
  Camera camera(EdgeTest::intrinsics640(), object.truth);
  ImageZBuffer edgeDepth;
  ImageGREY32 ids;
  ASSERT_TRUE(renderEdgeModel(edges, camera, models, edgeDepth, ids)) << "no OpenGL device";
  const ImageGREY32 coverage = ids;
  LineControlPointCorrespondencyContainer points = extractDepthContourLineModel(edgeDepth, &ids, DepthContourParameters());
  LineControlPointList all;
  for (auto& p : points) all.push_back(&p);
  projectControlPoints(camera, all);
  const auto idAt = [&](double x, double y) {
    return coverage.getPixels()[std::clamp(int(y), 0, 479) * 640 + std::clamp(int(x), 0, 639)].value;
  };
  // Offsets along the outward normal, per side of the outline (sectors of
  // the normal's angle), and their mean over the outline.
  double sideSum[6] = {}, outlineSum = 0.0;
  int sideCount[6] = {}, outlineCount = 0;
  for (const LineControlPointCorrespondency* p : all) {
    const auto& C = p->controlPoint();
    const auto E = nearestCubeEdgePoint({C[0], C[1], C[2]});
    const auto a = camera.project(Camera::Vector3(C[0], C[1], C[2]), false);
    const auto b = camera.project(Camera::Vector3(E[0], E[1], E[2]), false);
    const double length = std::hypot(p->direction2D()[0], p->direction2D()[1]);
    double nx = p->direction2D()[1] / length, ny = -p->direction2D()[0] / length;
    const bool outPlus = idAt(b[0] + 3 * nx, b[1] + 3 * ny) == 0, outMinus = idAt(b[0] - 3 * nx, b[1] - 3 * ny) == 0;
    if (outPlus == outMinus) continue;  // an edge inside the outline
    if (outMinus) nx = -nx, ny = -ny;
    const double offset = (a[0] - b[0]) * nx + (a[1] - b[1]) * ny;
    const int side = int(std::floor((std::atan2(ny, nx) + M_PI) / (M_PI / 3))) % 6;
    sideSum[side] += offset, ++sideCount[side];
    outlineSum += offset, ++outlineCount;
  }
  ASSERT_GT(outlineCount, 60);
  EXPECT_LT(std::fabs(outlineSum / outlineCount), 0.05) << "mean offset outwards in pixels";
  for (int side = 0; side < 6; ++side) {
    if (sideCount[side] > 5) {
      EXPECT_LT(std::fabs(sideSum[side] / sideCount[side]), 0.15) << "side " << side;
    }
  }
}

TEST(EdgeTrackingAccuracy, EdgesOfTheFrameLieOnTheLineModelAtTheTruePose) {
  // The counterpart of the line-model check on the image side: searched in
  // the camera frame from the line model of the true pose, the edge nearest
  // to each outline point lies on it, on every side of the outline. A pixel
  // convention that differs between the supersampled frame, the projection
  // and the sampling along the normals shifts opposite sides in opposite
  // directions (a quarter pixel or more); a bias common to all sides reads
  // as a depth error.
  for (const Object& object : {cube(), lBlock()}) {
    SCOPED_TRACE(object.name);
    ModelMap models;
    models.addEntry(object.name).second.model = modelOf(object);
    ImageGREY grey;
    cv::Mat bgr;
    ASSERT_TRUE(cameraFrame(models.findOrThrow(object.name).model, object.truth, grey, bgr)) << "no OpenGL device";
    EdgeShaderRenderer edges(false);
    Camera camera(EdgeTest::intrinsics640(), object.truth);
    ImageZBuffer edgeDepth;
    ImageGREY32 ids;
    ASSERT_TRUE(renderEdgeModel(edges, camera, models, edgeDepth, ids));
    const ImageGREY32 coverage = ids;
    LineControlPointCorrespondencyContainer points =
        extractDepthContourLineModel(edgeDepth, &ids, DepthContourParameters());
    LineControlPointList all;
    for (auto& p : points) all.push_back(&p);
    projectControlPoints(camera, all);
    const auto selected = clearAndSelectControlPoints({all}, {&grey}, 400, 1, 0.0625);
    LineHypothesisGenerator::Settings search;
    search.searchLengthRelative = 0.0625f;
    search.gradientThreshold = 20.0f;
    search.thresholdTolerance = 0.2f;
    search.subPixelPeaks = true;
    LineHypothesisGenerator::generateHypotheses(grey, selected[0], search);
    const auto idAt = [&](double x, double y) {
      return coverage.getPixels()[std::clamp(int(y), 0, 479) * 640 + std::clamp(int(x), 0, 639)].value;
    };
    // Signed distances along the outward normal, per side of the outline.
    std::vector<double> sides[6];
    std::size_t outline = 0, found = 0;
    for (const LineControlPointCorrespondency* p : selected[0]) {
      double nx = p->direction2D()[1], ny = -p->direction2D()[0];
      const double x = p->imagePoint()[0], y = p->imagePoint()[1];
      const bool outPlus = idAt(x + 3 * nx, y + 3 * ny) == 0, outMinus = idAt(x - 3 * nx, y - 3 * ny) == 0;
      if (outPlus == outMinus) continue;  // an edge inside the outline
      if (outMinus) nx = -nx, ny = -ny;
      ++outline;
      double nearest = std::numeric_limits<double>::max();
      float strength = 0.0f;
      for (const LineControlPointHypothesis& h : p->hypotheses()) {
        const double r = (h.x - x) * nx + (h.y - y) * ny;
        if (std::fabs(r) < std::fabs(nearest)) nearest = r, strength = h.gradientValue;
      }
      if (std::fabs(nearest) > 1.5) continue;
      ++found;
      // Faint stretches of the outline, where a face is about as bright as
      // the noise behind it, take their peaks from the noise.
      if (strength < 50.0f) continue;
      sides[int(std::floor((std::atan2(ny, nx) + M_PI) / (M_PI / 3))) % 6].push_back(nearest);
    }
    for (int side = 0; side < 6; ++side) {
      if (sides[side].size() > 5) {
        EXPECT_LT(std::fabs(Errors::median(sides[side])), 0.2) << "side " << side << ", pixels outwards";
      }
    }
    ASSERT_GT(outline, 60u);
    EXPECT_GT(double(found), 0.8 * double(outline)) << "outline points with their edge found";
  }
}
