// The model tracker's start and re-find on rendered sequences of generated
// models: a dense smooth blob (at the defaults and with crease edges,
// "normalThreshold" 1) and a castle front with many inner lines. Each
// sequence swings the model away from its start pose and back, hides it for
// six frames (the track is lost) and shows it again from the start pose, so
// the re-find from the configured init pose is owed. Judged against the
// rendered truth: no frame is reported tracked beyond 2 cm or 2 degrees, the
// right start and the re-find are taken early, and starts moved 2 cm or
// turned 10 degrees are never reported tracked wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../DemoPoses.h"
#include "Base/KRVInitIssueList.h"
#include "DataBases/KRVImageFunctions.h"
#include "GeneratedModels.h"
#include "ModelTracker/KRVModelTrackerPipeline.h"
#include "ModelTracker/KRVTrackingFrame.h"
#include "TestSupport/KRVTestScratchFolder.h"
#include "TestSupport/KRVTestTexturedBox.h"
#include "TrackingFramework/Base/KRVModelCache.h"

namespace KRV {
namespace {

namespace Box = Testing::TexturedBox;
namespace Models = Testing::GeneratedModels;

constexpr double kDegree = M_PI / 180.0;
constexpr double kWrongMm = 20.0, kWrongDeg = 2.0;
constexpr int kFirstSwing = 24, kHiddenUntil = 30, kFrames = 48;

/// The camera-from-model pose `base` turned about the camera axes through the
/// model's origin and then moved along them (millimetres).
EuclideanTransform moved(const EuclideanTransform& base, double rx, double ry, double rz, double tx, double ty,
                         double tz) {
  EuclideanTransform pose = Box::pose(rx, ry, rz, 0, 0, 0) * base;
  pose.setTranslation(base.getTranslation() + OXM::Math::Vector3d(tx, ty, tz));
  return pose;
}

struct Model {
  const char* name;
  Models::Mesh (*make)();
  EuclideanTransform start;
};

const Model& model(const std::string& name) {
  static const std::map<std::string, Model> models = {
      {"blob", {"blob", &Models::bumpyBlob, Box::pose(0.35, -0.45, 0.12, 4, -3, 330)}},
      {"castle", {"castle", &Models::castleBlock, Box::pose(0.40, -0.40, 0.05, 3, 6, 300)}},
  };
  return models.at(name);
}

/// The truth of frame i, or none where the model is hidden: two swings of up
/// to 8 degrees about y, 5 about x and 12 mm along x from the start pose and
/// back, the second beginning at the start pose after the hidden frames.
std::optional<EuclideanTransform> truthAt(const EuclideanTransform& start, int i) {
  if (i >= kFirstSwing && i < kHiddenUntil) return std::nullopt;
  const double s = i < kFirstSwing ? std::sin(M_PI * i / kFirstSwing)
                                   : std::sin(M_PI * (i - kHiddenUntil) / (kFrames - kHiddenUntil));
  return moved(start, 5 * kDegree * s, 8 * kDegree * s, 0, 12 * s, 0, 0);
}

struct RenderedSequence {
  std::vector<std::vector<TrackingFrame>> frames;
  std::vector<std::optional<EuclideanTransform>> truth;
};

/// Renders the model's sequence once per process; the model is written into
/// the scratch folder of the test that asks first.
const RenderedSequence* renderedSequence(const Model& m, const std::filesystem::path& dir) {
  static std::map<std::string, std::unique_ptr<RenderedSequence>> cache;
  auto found = cache.find(m.name);
  if (found != cache.end()) return found->second.get();
  auto sequence = std::make_unique<RenderedSequence>();
  const std::unique_ptr<Box::Renderer> renderer =
      Box::Renderer::create(Models::writeObj(m.make(), dir / "render", m.name), 2, 1000.0);
  if (!renderer) return nullptr;
  for (int i = 0; i < kFrames; ++i) {
    const std::optional<EuclideanTransform> truth = truthAt(m.start, i);
    CameraFrameReference reference;
    reference.colorImage = std::make_shared<ImageRGB>();
    reference.greyImage = std::make_shared<ImageGREY>();
    reference.displayImage = std::make_shared<ImageRGBA>();
    if (truth) {
      renderer->render(*truth, *reference.colorImage, reference.greyImage.get());
    } else {
      ImageFunctions::copyImage(Box::background(), *reference.colorImage);
      ImageFunctions::copyImage(Box::background(), *reference.greyImage);
    }
    reference.intrinsic = reference.displayIntrinsic = Box::intrinsics();
    reference.cameraPose = EuclideanTransform::identity();
    sequence->frames.push_back(prepareTrackingFrames({reference}, false));
    sequence->truth.push_back(truth);
  }
  return cache.emplace(m.name, std::move(sequence)).first->second.get();
}

struct SequenceRun {
  int tracked = 0;
  int firstRight = -1;    // first frame tracked within the bounds
  int refoundRight = -1;  // the same after the hidden frames
  int wrong = 0;          // frames tracked beyond the bounds, or while hidden
  double worstMm = 0, worstDeg = 0;
};

struct Case {
  const char* model;
  double normalThreshold;  // 0: the default
};

void PrintTo(const Case& s, std::ostream* out) { *out << s.model << " normalThreshold " << s.normalThreshold; }

class GLGeneratedModelSequence : public Testing::ScratchFolderTest {
 protected:
  GLGeneratedModelSequence() : ScratchFolderTest("kw-gl-mt-generated") {}

  /// The whole sequence from `initPose` with the defaults (the model, metric
  /// and init pose set; crease edges when asked), tracked synchronously.
  SequenceRun track(const Case& setup, const EuclideanTransform& initPose) {
    const Model& m = model(setup.model);
    const RenderedSequence* sequence = renderedSequence(m, dir);
    if (!sequence) return {};
    ModelTrackerConfig config;
    NamedModelPropertiesUpdate properties;
    properties.name = setup.model;
    properties.uri = Models::writeObj(m.make(), dir / "track", m.name);
    config.models = {properties};
    config.metric = 1.0f;
    config.synchronous = true;
    config.initPose = initPose;
    if (setup.normalThreshold > 0) config.normalThreshold = setup.normalThreshold;
    InitIssueList issues;
    ModelTrackerPipeline pipeline(config, std::make_shared<ModelCache>(), issues);
    SequenceRun result;
    for (int i = 0; i < kFrames; ++i) {
      const ModelTrackerPipeline::PipelineResult r =
          pipeline.trackFrame(config, sequence->frames[size_t(i)], EuclideanTransform::identity());
      if (r.status != TrackingStatus::Tracked) continue;
      ++result.tracked;
      const std::optional<EuclideanTransform>& truth = sequence->truth[size_t(i)];
      if (!truth) {
        ++result.wrong;
        continue;
      }
      const double mm = Testing::translationError(r.pose, *truth), deg = Testing::rotationErrorDegrees(r.pose, *truth);
      result.worstMm = std::max(result.worstMm, mm), result.worstDeg = std::max(result.worstDeg, deg);
      if (mm > kWrongMm || deg > kWrongDeg) {
        ++result.wrong;
        std::printf("  frame %d tracked %.1f mm, %.2f deg off\n", i, mm, deg);
      } else if (i < kFirstSwing && result.firstRight < 0) {
        result.firstRight = i;
      } else if (i >= kHiddenUntil && result.refoundRight < 0) {
        result.refoundRight = i;
      }
    }
    return result;
  }

  bool rendered(const Case& setup) { return renderedSequence(model(setup.model), dir) != nullptr; }
};

class GLGeneratedModelStart : public GLGeneratedModelSequence, public testing::WithParamInterface<Case> {};

// From the true start: the start is taken on the first frames (reported
// critical on its own frame, tracked from the next on), the re-find after the
// hidden frames within three frames of the model's return, and no frame is
// reported tracked off the truth.
TEST_P(GLGeneratedModelStart, TakesTheRightStartAndTheReFindAndReportsNoWrongFrame) {
  const Case setup = GetParam();
  if (!rendered(setup)) GTEST_SKIP() << "no OpenGL device";
  const SequenceRun r = track(setup, model(setup.model).start);
  std::printf("%s, normalThreshold %g: %d of %d frames tracked, first right %d, re-found %d, %d wrong "
              "(worst %.2f mm, %.2f deg)\n",
              setup.model, setup.normalThreshold, r.tracked, kFrames - (kHiddenUntil - kFirstSwing), r.firstRight,
              r.refoundRight, r.wrong, r.worstMm, r.worstDeg);
  EXPECT_EQ(r.wrong, 0);
  EXPECT_GE(r.firstRight, 0);
  EXPECT_LE(r.firstRight, 2);
  EXPECT_GE(r.refoundRight, kHiddenUntil);
  EXPECT_LE(r.refoundRight, kHiddenUntil + 3);
}

INSTANTIATE_TEST_SUITE_P(Models, GLGeneratedModelStart,
                         testing::Values(Case{"blob", 0}, Case{"blob", 1.0}, Case{"castle", 0}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.model) + (info.param.normalThreshold > 0 ? "Creases" : "");
                         });

struct Move {
  const char* name;
  double rx, ry, rz, tx, ty, tz;  // degrees, millimetres
};

void PrintTo(const Move& m, std::ostream* out) { *out << m.name; }

const Move kMoves[] = {
    {"xPlus2cm", 0, 0, 0, 20, 0, 0},  {"xMinus2cm", 0, 0, 0, -20, 0, 0}, {"yPlus2cm", 0, 0, 0, 0, 20, 0},
    {"yMinus2cm", 0, 0, 0, 0, -20, 0}, {"zPlus2cm", 0, 0, 0, 0, 0, 20},  {"zMinus2cm", 0, 0, 0, 0, 0, -20},
    {"rxPlus10", 10, 0, 0, 0, 0, 0},   {"rxMinus10", -10, 0, 0, 0, 0, 0}, {"ryPlus10", 0, 10, 0, 0, 0, 0},
    {"ryMinus10", 0, -10, 0, 0, 0, 0}, {"rzPlus10", 0, 0, 10, 0, 0, 0},  {"rzMinus10", 0, 0, -10, 0, 0, 0},
};

class GLGeneratedModelMovedStart : public GLGeneratedModelSequence,
                                   public testing::WithParamInterface<std::tuple<Case, Move>> {};

// A start moved 2 cm or turned 10 degrees about the model's origin may be
// taken once the edges pull it to the truth, or refused, but no frame of the
// whole sequence is reported tracked off the truth.
TEST_P(GLGeneratedModelMovedStart, ReportsNoFrameTrackedOffTheTruth) {
#ifdef KW_TEST_SANITIZED
  GTEST_SKIP() << "the moved-start table runs in the optimised tree";
#endif
  const auto& [setup, move] = GetParam();
  if (!rendered(setup)) GTEST_SKIP() << "no OpenGL device";
  const SequenceRun r = track(setup, moved(model(setup.model).start, move.rx * kDegree, move.ry * kDegree, move.rz * kDegree,
                                 move.tx, move.ty, move.tz));
  std::printf("%s, normalThreshold %g, %s: %d tracked, first right %d, re-found %d, %d wrong\n", setup.model,
              setup.normalThreshold, move.name, r.tracked, r.firstRight, r.refoundRight, r.wrong);
  EXPECT_EQ(r.wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, GLGeneratedModelMovedStart,
                         testing::Combine(testing::Values(Case{"blob", 0}, Case{"blob", 1.0}, Case{"castle", 0}),
                                          testing::ValuesIn(kMoves)),
                         [](const testing::TestParamInfo<std::tuple<Case, Move>>& info) {
                           const Case& s = std::get<0>(info.param);
                           return std::string(s.model) + (s.normalThreshold > 0 ? "Creases" : "") + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace KRV
