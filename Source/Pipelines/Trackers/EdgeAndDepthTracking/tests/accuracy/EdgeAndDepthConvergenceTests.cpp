// The tracking step end to end on GL renders of the textured box: from
// perturbed starts around known poses, with and without the initialising
// stages, with one camera and with two cameras of a known extrinsic, free
// and with the one-axis rotation constraint (a box resting on a plane turns
// about its z axis). Each trial runs the step on the same frame up to three
// times, as a tracker on a still camera does. A row reports how many trials
// ended valid within 2 mm and 1 degree, how many ended valid but off by more
// than 5 mm or 3 degrees, and the median final errors of the valid ones.
// For every trial that ended valid but wrong the table lists its error and
// validation figures next to those of the true pose, and each row gives the
// lowest quality of its converged trials and the highest of its wrong ones:
// what the quality thresholds would have to separate.
//
// Release builds run 20 poses per row, the others 2. The rows run side by
// side (KW_ACCURACY_THREADS threads, see TestSupport/KRVTestParallelTrials.h);
// the table does not depend on their number.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "EdgeAndDepthTracking/KRVCorrespondencyCreatorRendering.h"
#include "EdgeAndDepthTracking/KRVEdgeAndDepthTracker.h"
#include "Math/KRVRotationFunctions.h"
#include "TestSupport/KRVTestParallelTrials.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;
namespace Box = KRV::Testing::TexturedBox;

namespace {

#ifdef NDEBUG
constexpr int kPoses = 20;
#else
constexpr int kPoses = 2;
#endif
constexpr int kStepsPerTrial = 3;
constexpr double kDegree = M_PI / 180.0;
using Vector3 = OXM::Math::VectorF<double, 3>;

Vector3 unitVector(std::mt19937& random) {
  std::normal_distribution<double> normal;
  Vector3 v(normal(random), normal(random), normal(random));
  return v / v.norm();
}

double positionError(const SimilarityTransform& estimate, const EuclideanTransform& truth) {
  const Vector3 d = estimate.getEuclideanTransform().getTranslation() - truth.getTranslation();
  return d.norm();
}
double angleError(const SimilarityTransform& estimate, const EuclideanTransform& truth) {
  const auto q = estimate.getRotation().conjugate() * truth.getRotation();
  return 2.0 * std::acos(std::min(1.0, std::fabs(q.w) / q.norm()));
}

/// `truth` turned by `radians` about the unit `axis` (camera coordinates)
/// through the object's origin and moved by `metres` along `direction`.
SimilarityTransform perturbed(const EuclideanTransform& truth, const Vector3& axis, double radians,
                              const Vector3& direction, double metres) {
  EuclideanTransform start = truth;
  start.setRotation((rotationVectorToQuaternion(axis * radians) * truth.getRotation()).normalized());
  start.setTranslation(truth.getTranslation() + direction * metres);
  return SimilarityTransform(start, 1.0);
}

/// Poses with two or three faces in view, 0.4 to 0.5 m away.
std::vector<EuclideanTransform> truthPoses(int count) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> turn(-0.25, 0.25), shift(-0.03, 0.03), depth(0.40, 0.50);
  std::vector<EuclideanTransform> poses;
  for (int i = 0; i < count; ++i)
    poses.push_back(Box::pose(0.55 + turn(random), -0.5 + turn(random), 0.15 + turn(random), shift(random),
                              shift(random), depth(random)));
  return poses;
}

TrackingConfiguration boxConfiguration(int constraintType) {
  TrackingConfiguration c;
  c.metric = 1000.0f;
  c.constraintType = constraintType;
  c.creation.synchronous = true;
  c.creation.disableCorrespondencyCaching = true;
  c.creation.creator.laplaceThreshold = 2.0;
  c.creation.creator.normalThreshold = 0.95;
  c.creation.creator.metric = 1000.0f;
#ifndef NDEBUG
  c.creation.creator.lineModelRenderSize = 512;
  c.creation.creator.sampleDensity = 5;
#endif
  return c;
}

/// The validation figures of a tracking result on one line.
std::string figures(TrackingResult result) {
  EdgeTrackingValidationResult& v = result.validation;
  char text[160];
  std::snprintf(text, sizeof(text), "quality %.3f of %d (%d with hypotheses), sdB %.1f, ratio %.3f, %s",
                v.getQuality(), v.getNumOfCorresp(), v.getNumOfCorrespWithHypoth(), v.getStdDeviationB(),
                v.getDistributionRatio(), result.pose.isValid() ? "valid" : "invalid");
  return text;
}

struct Row {
  double degrees = 0, millimetres = 0;
  bool useInit = false;
  int cameras = 1;
  int constraintType = 5;
  int trials = 0, converged = 0, valid = 0, validButWrong = 0;
  std::vector<double> positions, angles;
  double lowestConvergedQuality = 1.0, highestWrongQuality = 0.0;
  std::vector<std::string> wrongTrials;

  static double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::string text() const {
    char line[300];
    std::snprintf(line, sizeof(line),
                  "  %4.0f deg %4.0f mm  init %-5s  cams %d  type %d  converged %3d/%-3d valid %3d  valid+wrong %d  "
                  "median %.3f mm %.3f deg",
                  degrees, millimetres, useInit ? "true" : "false", cameras, constraintType, converged, trials, valid,
                  validButWrong, 1000 * median(positions), median(angles) / kDegree);
    std::string text = line;
    if (converged > 0) {
      std::snprintf(line, sizeof(line), "  quality converged >= %.3f", lowestConvergedQuality);
      text += line;
    }
    if (validButWrong > 0) {
      std::snprintf(line, sizeof(line), "  wrong <= %.3f", highestWrongQuality);
      text += line;
    }
    return text;
  }
};

/// A valid-but-wrong trial: its errors, its merged figures, and per camera
/// the figures of the search and validation alone at the tracked pose (with
/// the line model rendered there) and at the true pose.
std::string wrongTrialText(EdgeAndDepthTracker& tracker, const ModelMap& models, const std::vector<CameraView>& views,
                           const EuclideanTransform& truth, const TrackingResult& result,
                           const EuclideanTransform& constraintFrame, bool useInit,
                           const TrackingConfiguration& configuration) {
  const Vector3 d = result.pose.getEuclideanTransform().getTranslation() - truth.getTranslation();
  char head[200];
  std::snprintf(head, sizeof(head), "    off %.2f mm (x %.2f, y %.2f, z %.2f) and %.2f deg: ", 1000 * d.norm(),
                1000 * d[0], 1000 * d[1], 1000 * d[2], angleError(result.pose, truth) / kDegree);
  std::string text = head + figures(result) + "\n";
  TrackingConfiguration searchOnly = configuration;
  searchOnly.disablePoseEstimation = true;
  SimilarityTransform tracked = result.pose;
  tracked.setValid(true);
  for (std::size_t c = 0; c < views.size(); ++c) {
    const std::vector<CameraView> one{views[c]};
    const TrackingResult atTracked =
        tracker.track(models, one, tracked, constraintFrame, useInit, {}, EuclideanTransform(), searchOnly);
    const TrackingResult atTruth = tracker.track(models, one, SimilarityTransform(truth, 1.0), constraintFrame,
                                                 useInit, {}, EuclideanTransform(), searchOnly);
    text += "      camera " + std::to_string(c) + " at the tracked pose: " + figures(atTracked) +
            "\n               at the true pose:    " + figures(atTruth) + "\n";
  }
  return text;
}

class EdgeAndDepthConvergence : public Testing::ScratchFolderTest {
 protected:
  EdgeAndDepthConvergence() : ScratchFolderTest("kw-edge-depth-convergence") {}
};

}  // namespace

TEST_F(EdgeAndDepthConvergence, TexturedBoxConvergenceTable) {
  const std::string uri = Box::writeModelFiles(dir);
  auto renderer = Box::Renderer::create(uri);
  if (!renderer) GTEST_SKIP() << "no OpenGL device";
  const ModelMap models = Box::loadModelMap(uri);
  // The second camera 8 cm to the right, turned towards the box.
  const EuclideanTransform second = Box::pose(0.0, -0.17, 0.0, -0.08, 0.0, 0.01);

  struct Frame {
    EuclideanTransform truth;
    std::vector<CameraView> views;
  };
  std::vector<Frame> frames;
  for (const EuclideanTransform& truth : truthPoses(kPoses)) {
    Frame frame{truth, {}};
    for (const EuclideanTransform& extrinsic : {EuclideanTransform::identity(), second}) {
      ImageRGB colour;
      auto grey = std::make_shared<ImageGREY>();
      renderer->render(extrinsic * truth, colour, grey.get());
      frame.views.push_back({grey, grey, grey, Box::intrinsics(), extrinsic});
    }
    frames.push_back(std::move(frame));
  }

  std::vector<Row> rows;
  for (int constraintType : {5, 6})
    for (int cameras : {1, 2})
      for (bool useInit : {false, true})
        for (const auto& [degrees, millimetres] : {std::pair{2.0, 5.0}, std::pair{5.0, 10.0}, std::pair{10.0, 20.0}}) {
          Row row;
          row.degrees = degrees, row.millimetres = millimetres, row.useInit = useInit, row.cameras = cameras;
          row.constraintType = constraintType;
          rows.push_back(row);
        }

  // The starts, drawn in the order of rows and frames: a row's trials depend
  // on nothing but its starts, so the rows run side by side, each with a
  // tracker of its own that it keeps over its frames.
  struct Start {
    Vector3 axis, direction;
  };
  std::mt19937 random(17);
  std::vector<std::vector<Start>> starts(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (const Frame& frame : frames) {
      // Free: any axis. Constrained: the box's own z axis, which the
      // constraint frame (the true pose) fixes.
      const auto R = frame.truth.getRotationMatrix();
      const Vector3 axis = rows[r].constraintType == 6 ? Vector3(R(0, 2), R(1, 2), R(2, 2)) : unitVector(random);
      starts[r].push_back({axis, unitVector(random)});
    }

  rows = Testing::runTrialsInParallel(rows.size(), Testing::accuracyTrialThreads(), [] { return 0; },
                                      [&](int, std::size_t r) {
    Row row = rows[r];
    EdgeAndDepthTracker tracker;
    tracker.setCreator(std::make_unique<CorrespondencyCreatorRendering>());
    TrackingConfiguration configuration = boxConfiguration(row.constraintType);
    // Every camera must validate on its own.
    configuration.minNumberOfValidViews = uint64_t(row.cameras);
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const Frame& frame = frames[f];
      const std::vector<CameraView> views(frame.views.begin(), frame.views.begin() + row.cameras);
      const EuclideanTransform constraintFrame =
          row.constraintType == 6 ? frame.truth : EuclideanTransform::identity();
      SimilarityTransform pose = perturbed(frame.truth, starts[r][f].axis, row.degrees * kDegree,
                                           starts[r][f].direction, row.millimetres / 1000.0);
      TrackingResult result;
      for (int step = 0; step < kStepsPerTrial; ++step) {
        result = tracker.track(models, views, pose, constraintFrame, row.useInit, {}, EuclideanTransform(),
                               configuration);
        const double moved = positionError(result.pose, pose.getEuclideanTransform());
        pose = result.pose;
        pose.setValid(true);
        if (result.pose.isValid() && moved < 1e-4) break;
      }
      const double position = positionError(result.pose, frame.truth), angle = angleError(result.pose, frame.truth);
      ++row.trials;
      if (!result.pose.isValid()) continue;
      ++row.valid;
      row.positions.push_back(position);
      row.angles.push_back(angle);
      const double quality = result.validation.getQuality();
      if (position < 0.002 && angle < 1.0 * kDegree) {
        ++row.converged;
        row.lowestConvergedQuality = std::min(row.lowestConvergedQuality, quality);
      }
      if (position > 0.005 || angle > 3.0 * kDegree) {
        ++row.validButWrong;
        row.highestWrongQuality = std::max(row.highestWrongQuality, quality);
        row.wrongTrials.push_back(wrongTrialText(tracker, models, views, frame.truth, result, constraintFrame,
                                                 row.useInit, configuration));
      }
    }
    return row;
  });

  std::string table = "Edge-and-depth step on the textured box (" + std::to_string(kPoses) + " poses per row):\n";
  for (const Row& row : rows) {
    table += row.text() + "\n";
    for (const std::string& trial : row.wrongTrials) table += trial;
  }
  std::printf("%s", table.c_str());
  // The rows within reach: every start of 2 degrees / 5 mm, and 5 degrees /
  // 10 mm with the initialising stages (the tracking stage alone searches 20
  // pixels about the prediction, less than those starts are off). There no
  // trial may end valid but wrong; every 2 degree / 5 mm trial and at least
  // 95 % of the 5 degree / 10 mm ones end within 2 mm and 1 degree. The other
  // rows are reported only: their wrong trials keep a quality above the
  // tracking and initialisation thresholds (0.55 and 0.6).
  for (const Row& row : rows) {
    if (!(row.degrees <= 2.0 || (row.degrees <= 5.0 && row.useInit))) continue;
    SCOPED_TRACE(row.text());
    EXPECT_EQ(row.validButWrong, 0);
    if (row.degrees <= 2.0)
      EXPECT_EQ(row.converged, row.trials);
    else
      EXPECT_GE(20 * row.converged, 19 * row.trials);
  }
}
