// The step's settings record: the optimiser presets against the defaults
// (and the depth preset's reach from a start off the surface),
// the enumerations the step configures, and copies that never share an
// estimator object.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EdgeAndDepthTracking/KRVTrackingConfiguration.h"
#include "EdgeAndDepthTracking/KRVTrackingResult.h"
#include "EdgeTracker/KRVLineHypothesisGenerator.h"
#include "DataBases/Camera/KRVIntrinsicData.h"
#include "Math/KRVRotationFunctions.h"
#include "Reconstruction/KRVDepthPoseRefinement.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using namespace KRV::EdgeAndDepthTracking;

namespace {

// Names of the settings fields in which `a` differs from `b`.
std::set<std::string> differingFields(const LMOptimizerSettingsT<1>& a, const LMOptimizerSettingsT<1>& b) {
  // Doubles are compared exactly and enumerations by their selected id, so neither rounding nor
  // descriptions blur the result. The estimator object is not compared; the tests inspect it
  // separately. A new settings field has to be added here, or a preset could change it unnoticed.
  std::set<std::string> fields;
  if (a.maxLMIter != b.maxLMIter) fields.insert("maxLMIter");
  if (a.initDampFac != b.initDampFac) fields.insert("initDampFac");
  if (a.dampFacRatio != b.dampFacRatio) fields.insert("dampFacRatio");
  if (a.dampFacIncr != b.dampFacIncr) fields.insert("dampFacIncr");
  if (a.minErrDiff != b.minErrDiff) fields.insert("minErrDiff");
  if (a.minParameterUpdateRatio != b.minParameterUpdateRatio) fields.insert("minParameterUpdateRatio");
  if (a.inversionMethod.getId() != b.inversionMethod.getId()) fields.insert("inversionMethod");
  if (a.maxFailureCnt != b.maxFailureCnt) fields.insert("maxFailureCnt");
  const auto& ma = a.mEstimatorSettings;
  const auto& mb = b.mEstimatorSettings;
  if (ma.threshold != mb.threshold) fields.insert("threshold");
  if (ma.estimationMode.getId() != mb.estimationMode.getId()) fields.insert("estimationMode");
  if (ma.parameterMode.getId() != mb.parameterMode.getId()) fields.insert("parameterMode");
  if (ma.estimatorType.getId() != mb.estimatorType.getId()) fields.insert("estimatorType");
  if (ma.useExactHessian != mb.useExactHessian) fields.insert("useExactHessian");
  return fields;
}

struct EnumEntry {
  int id;
  const char* name;
  const char* description;
};

void expectEntries(const Enum& e, const std::vector<EnumEntry>& entries) {
  // The assertion leaves only this helper, not the calling test; it stops lookups of entries when
  // the count is already wrong.
  ASSERT_EQ(e.size(), entries.size());
  // A freshly built enumeration has its entry with id 0 selected, which makes that entry the
  // default.
  EXPECT_EQ(e.getId(), 0);
  for (const EnumEntry& entry : entries) {
    EXPECT_EQ(e.getName(entry.id), entry.name);
    EXPECT_EQ(e.getDescription(entry.id), entry.description);
  }
}

}  // namespace

TEST(TrackingConfiguration, DepthPresetChangesSixFieldsOfTheDefaults) {
  const LMOptimizerSettingsT<1> preset = makeDepthOptimizerSettings();
  // The sets must match exactly: a preset that changes one more field fails just like one that
  // changes one less.
  EXPECT_EQ(differingFields(preset, LMOptimizerSettingsT<1>()),
            (std::set<std::string>{"maxLMIter", "minErrDiff", "maxFailureCnt", "threshold", "estimationMode",
                                   "estimatorType"}));
  EXPECT_EQ(preset.maxLMIter, 30u);
  EXPECT_EQ(preset.minErrDiff, 4e-5);
  EXPECT_EQ(preset.maxFailureCnt, 15);
  EXPECT_EQ(preset.mEstimatorSettings.threshold, 0.8);
  EXPECT_EQ(preset.mEstimatorSettings.estimatorType.getId(), 11);
  // The selected id and the object in use are separate things, so the concrete class is checked as
  // well as the id 11.
  EXPECT_NE(dynamic_cast<const MEGemanMcClure1*>(&preset.mEstimatorSettings.getEstimator()), nullptr);
  // Read from the estimator itself, not from the settings flag, to see that the flag has reached
  // it.
  EXPECT_FALSE(preset.mEstimatorSettings.getEstimator().useExactHessian);
  EXPECT_EQ(preset.mEstimatorSettings.estimationMode.get(), "REWEIGHTED");
  EXPECT_EQ(preset.mEstimatorSettings.parameterMode.get(), "FIXED");
  // The step's record starts with it.
  EXPECT_TRUE(differingFields(TrackingConfiguration().lmSettings, preset).empty());
}

// The depth path starts from the predicted pose, a few millimetres off on a
// moving object. With the loss's own second derivative (negative beyond
// 0.8 / sqrt(3) mm for Geman-McClure at 0.8) such a start does not move; the
// preset's reweighted steps bring it onto the surface.
TEST(TrackingConfiguration, DepthPresetPullsAPoseMillimetresOffOntoTheSurface) {
  constexpr double f = 500, cx = 160, cy = 120, depth = 450;  // mm
  constexpr uint64_t width = 320, height = 240;
  std::vector<double> pixels;
  for (uint64_t v = 0; v < height; ++v)
    for (uint64_t u = 0; u < width; ++u) {
      // Back-projects each pixel onto a plane at constant depth, e.g. u = 260 gives (260 - 160) /
      // 500 * 450 = 90 mm. Points are laid out row by row with three doubles each, which is the
      // order the view below is given.
      pixels.push_back((double(u) - cx) / f * depth);
      pixels.push_back((double(v) - cy) / f * depth);
      pixels.push_back(depth);
    }
  // Built from a pointer into the vector, so pixels must neither grow nor go away while the image
  // is in use.
  const DepthPointImageView image{pixels.data(), width, height};
  const IntrinsicData intrinsics(Resolution(width, height), OXM::Math::MatrixF<double, 3, 3>(f, 0, cx, 0, f, cy, 0, 0, 1));
  // 11 by 11 points 10 mm apart in the object's z = 0 plane, with normals along -z, towards the
  // camera when the pose is unrotated.
  std::vector<OrientedPoint3D> points;  // a 100 mm square facing the camera
  for (int i = -5; i <= 5; ++i)
    for (int j = -5; j <= 5; ++j)
      points.emplace_back(OXM::Math::VectorF<double, 3>(10.0 * i, 10.0 * j, 0),
                          OXM::Math::VectorF<double, 3>(0, 0, -1));
  struct Start {
    double dz, tilt;  // mm, radians about x
  };
  // All starts lie beyond 0.8 / sqrt(3), about 0.46 mm, on both sides of the surface. The tilt of
  // 0.02 rad adds up to 50 * 0.02 = 1 mm at the square's edge, so those points begin between about
  // 3 and 5 mm off.
  for (const Start start : {Start{3.0, 0.0}, Start{-5.0, 0.0}, Start{4.0, 0.02}}) {
    SCOPED_TRACE(testing::Message() << "start " << start.dz << " mm, tilt " << start.tilt);
    // The offsets of 1 and -2 mm slide the square within the plane. A flat surface says nothing
    // about such a shift or about a turn around its normal, so the checks below look only at depth
    // and tilt.
    const EuclideanTransform pose(OXM::Math::VectorF<double, 3>(1.0, -2.0, depth + start.dz),
                                  rotationVectorToQuaternion({start.tilt, 0, 0}), true);
    const DepthRefinementResult r = refinePoseWithDepth(pose, points, image, intrinsics, EuclideanTransform::identity(),
                                                        makeDepthOptimizerSettings(), false);
    ASSERT_TRUE(r.refinedPose.isValid()) << r.stopCode;
    EXPECT_NEAR(r.refinedPose.getTranslation()[2], depth, 0.01);
    const auto n = r.refinedPose.getRotationMatrix() * OXM::Math::VectorF<double, 3>(0, 0, -1);
    // The z component falls short of -1 by about half the squared tilt, so 1e-6 allows roughly
    // 0.0014 rad. The 0.02 rad start would miss by 2e-4 and fail if it were left uncorrected.
    EXPECT_NEAR(n[2], -1.0, 1e-6);
  }
}

TEST(TrackingConfiguration, EdgePresetChangesEightFieldsOfTheDefaults) {
  const LMOptimizerSettingsT<1> preset = makeEdgeOptimizerSettings();
  // The estimation mode is not in this set, so the edge preset keeps the default ANALYTIC, where
  // the depth preset switches to REWEIGHTED. In turn it changes the parameter mode, which the
  // depth preset leaves alone.
  EXPECT_EQ(differingFields(preset, LMOptimizerSettingsT<1>()),
            (std::set<std::string>{"maxLMIter", "initDampFac", "minErrDiff", "maxFailureCnt", "threshold",
                                   "parameterMode", "estimatorType", "useExactHessian"}));
  EXPECT_EQ(preset.initDampFac, 4e-6);
  EXPECT_EQ(preset.mEstimatorSettings.threshold, 2.5);
  EXPECT_EQ(preset.mEstimatorSettings.parameterMode.get(), "ADAPTIVEMEDIAN");
  EXPECT_EQ(preset.mEstimatorSettings.estimationMode.get(), "ANALYTIC");
  ASSERT_NE(dynamic_cast<const MEGemanMcClure1*>(&preset.mEstimatorSettings.getEstimator()), nullptr);
  // The exact second derivative is switched on here and has to arrive in the estimator object, not
  // just in the settings.
  EXPECT_TRUE(preset.mEstimatorSettings.getEstimator().useExactHessian);
}

TEST(TrackingConfiguration, EnumerationsHoldTheirEntriesWordForWord) {
  Enum estimation;
  // Fills the enumeration passed in, whereas the hypothesis modes further down are returned by
  // value from their function.
  createEstimationModeEnum(estimation);
  expectEntries(estimation,
                {{0, "ANALYTIC", "Using analytic Jacobians and Hessians for the Estimator."},
                 {1, "REWEIGHTED", "Iteratively reweighted Least-Squares (as typically described in literature)."}});
  Enum parameter;
  createEstimatorParameterModeEnum(parameter);
  expectEntries(parameter,
                {{0, "FIXED", "Estimator parameter is kept constant throughout the minimization."},
                 {1, "ADAPTIVE",
                  "Estimator parameter is adapted to the MEAN ABSOLUTE error of the measurements in each iteration"},
                 {2, "ADAPTIVEMEDIAN",
                  "Estimator parameter is adapted to the MEDIAN error of the measurements in each iteration"}});
  expectEntries(makeHypothesisModeEnum(),
                {{0, "MULTIPLE", "Keep multiple hypotheses for pose estimation (default)."},
                 {1, "STRONGEST", "Use only one hypothesis with the strongest gradient value."},
                 {2, "CLOSEST", "Use only one hypothesis which is closest to the projected sample point."}});
  // The generator's own settings start on the entry with id 0.
  EXPECT_EQ(LineHypothesisGenerator::Settings().hypothesisMode.get(), "MULTIPLE");
}

TEST(TrackingConfiguration, CopiesMakeTheirOwnEstimator) {
  TrackingConfiguration configuration;
  configuration.motionBasedMultiview = MotionBasedMultiviewParameters{3, 4, 0.5, 1, true};
  const TrackingConfiguration copy = configuration;
  // Different addresses show that the copy does not share the estimator, so changing or destroying
  // one configuration leaves the other's object alone.
  EXPECT_NE(&copy.lmSettings.mEstimatorSettings.getEstimator(),
            &configuration.lmSettings.mEstimatorSettings.getEstimator());
  EXPECT_NE(dynamic_cast<const MEGemanMcClure1*>(&copy.lmSettings.mEstimatorSettings.getEstimator()), nullptr);
  // The multi-view parameters are optional; the assertion guards the dereferences that follow.
  ASSERT_TRUE(copy.motionBasedMultiview);
  EXPECT_EQ(copy.motionBasedMultiview->viewCount, 3u);
  EXPECT_TRUE(copy.motionBasedMultiview->clearFailureFrames);

  // A robustifier without a one-component estimator becomes least squares in
  // the copy, with the estimator's warning.
  configuration.lmSettings.mEstimatorSettings.estimatorType.set(3);
  // Has to be in place before the copy is made, since copying is what builds the estimator and
  // writes the warning.
  Testing::CapturedLog log;
  const TrackingConfiguration huber = configuration;
  // The copy's estimator is made from the selected id and is not a clone of the source's object,
  // which explains how its class can change on copying.
  EXPECT_NE(dynamic_cast<const MELeastSquares1*>(&huber.lmSettings.mEstimatorSettings.getEstimator()), nullptr);
  EXPECT_NE(log.lines.find("MEstimator<1>::makeEstimator,unknown robustifier id 3 using ordinary least squares"),
            std::string::npos);
}

TEST(TrackingResult, StartsWithResetConditioningAndNothingEngaged) {
  const TrackingResult result;
  // The reset state is not all zeros: the first three values are 1 and the last three 0.
  EXPECT_EQ(result.poseConditioning.values, (std::array<double, 6>{1, 1, 1, 0, 0, 0}));
  EXPECT_FALSE(result.debugImages);
  EXPECT_FALSE(result.correspondences);
  EXPECT_FALSE(result.multiView);
  // No cameras have been judged yet, so the list is empty and must not be indexed before a
  // tracking run has filled it.
  EXPECT_TRUE(result.cameraValid.empty());
}
