#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "CameraCalibration/KRVCalibrationModelSFH.h"
#include "DataBases/Camera/KRVCamera.h"
#include "LMOptimization/KRVMEstimator.h"
#include "Math/KRVRotationFunctions.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"
#include "SBA/KRVSparseLMOptimizer.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "CalibrationTestScene.h"

using namespace KRV;

using namespace KRV::CalibrationTesting;


// Filling both models: the board points, one pose per used frame taken from
// the frame's camera, the inlier observations as measurements, and the
// skip rule counting every point observation (outliers too) against
// minNumFeatures, with the line reporting all relation features.
TEST(CalibrationModelSFH, SetUpSkipsThinFramesAndUsesInliers) {
  auto h = std::make_shared<SparseFrameHistory>();
  for (int k = 0; k < 8; ++k) {
    auto e = h->createEntityFeature<SFHHomgPointEntityFeature>(100 + k);
    auto typed = typedItem<SFHHomgPointEntityFeature>(e);
    HomgPoint3T<double> p;
    p.x() = 2.0 * k;
    p.y() = 4.0;
    p.z() = 6.0;
    p.w() = k == 1 ? 2.0 : 1.0;  // w = 2 halves the point
    typed.item->setPoint(p);
  }
  const std::vector<double> pose = poseBlock(0.1, -0.2, 0.05, 0.01, 0.02, 1.5);
  // Frame 1: five observations (skipped at minNumFeatures 5); frame 2: six,
  // one an outlier, one with w = 2 (used, five measurements); frame 3: one.
  for (int frame : {1, 2, 3}) {
    auto f = h->createFrame<SFHFrame>(frame);
    IntrinsicData any(kResolution, 0.8, 1.4, 0.5, 0.5, 0.0);
    any.calibrated(true);
    f->second.item->setCamera(Camera(any, PoseParameters::toExtrinsic(pose.data())));
    const int count = frame == 1 ? 5 : frame == 2 ? 6 : 1;
    for (int k = 0; k < count; ++k) {
      SFHHomgPointRelationFeature& o = observe(*h, f, 100 + k);
      o.imagePoint.x() = 10.0 * k;
      o.imagePoint.y() = 20.0;
      o.imagePoint.w() = (frame == 2 && k == 3) ? 2.0 : 1.0;
      o.Inlier = !(frame == 2 && k == 4);
    }
  }
  ASSERT_EQ(h->getNbrFrames(), 3);
  IntrinsicData start(kResolution, 0.8, 1.4, 0.5, 0.5, 0.0);
  start.setDistortionParameters(LensDistortionPerspective(-0.1, 0.02, 0.001, 0.002, 0.003, 0.5, 0.6, 0.7));

  SLMOMCameraCalibrationLH full;
  full.minNumFeatures = 5;
  SLMOMCameraCalibrationLH_NoDist noDist;
  noDist.minNumFeatures = 5;
  const std::string out = captureStdout([&] {
    full.setSFHData(h, start);
    noDist.setSFHData(h, start);
  });
  EXPECT_EQ(out,
            "Skipped frame #1, number of features=5\nSkipped frame #3, number of features=1\n"
            "Skipped frame #1, number of features=5\nSkipped frame #3, number of features=1\n");

  for (SparseLMOptimizerModelBase* m : {static_cast<SparseLMOptimizerModelBase*>(&full),
                                        static_cast<SparseLMOptimizerModelBase*>(&noDist)}) {
    ASSERT_EQ(m->paramsA.size(), 1u);
    EXPECT_EQ(m->paramsA[0], (std::vector<double>{0.8 * 1280, 1.4 * 720, 640, 360, -0.1, 0.02, 0.001, 0.002, 0.003}));
    ASSERT_EQ(m->paramsC.size(), 8u);
    EXPECT_EQ(m->paramsC[0], (std::vector<double>{0.0, 4.0, 6.0}));
    EXPECT_EQ(m->paramsC[1], (std::vector<double>{1.0, 2.0, 3.0}));
    ASSERT_EQ(m->paramsB.size(), 1u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(m->paramsB[0][i], pose[i], 1e-12) << i;
    ASSERT_EQ(m->measurements.size(), 5u);
    EXPECT_EQ(m->measurements[3], (std::vector<double>{15.0, 10.0}));
    EXPECT_EQ(m->indexA, (std::vector<uint32_t>(5, 0)));
    EXPECT_EQ(m->indexB, (std::vector<uint32_t>(5, 0)));
    EXPECT_EQ(m->indexC, (std::vector<uint32_t>{0, 1, 2, 3, 5}));
    EXPECT_TRUE(m->indexD.empty() && m->skipA.empty() && m->skipB.empty() && m->paramsD.empty());
  }
  EXPECT_EQ(full.frameToPoseIndex, (std::map<int32_t, int32_t>{{2, 0}}));
  EXPECT_EQ(full.entityToPointIndex.size(), 8u);
  EXPECT_EQ(full.entityToPointIndex.at(105), 5);
  EXPECT_EQ(noDist.frameToPoseIndex, full.frameToPoseIndex);

  // Six observations are not more than six: the same frame is skipped then.
  full.minNumFeatures = 6;
  captureStdout([&] { full.setSFHData(h, start); });
  EXPECT_TRUE(full.paramsB.empty());
  EXPECT_TRUE(full.measurements.empty());
  EXPECT_EQ(full.paramsA.size(), 1u) << "a second set-up starts from empty lists";
}

// An observed entity without a board point (here a plain point entity of
// another class) is no measurement, with a DEBUG line; a NaN measurement is
// reported on standard output and used.
TEST(CalibrationModelSFH, UnknownEntitiesAndNaNMeasurements) {
  Scene s = makeScene(1);
  auto f = s.sfh->findFrame(TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(), 10);
  auto stranger = s.sfh->createEntityFeature<SFHPointEntityFeature>(500);
  s.sfh->createRelationFeature<SFHHomgPointRelationFeature>(f, stranger);
  auto& first = static_cast<SFHHomgPointRelationFeature&>(
      *f->second.relationMap->begin(TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>())
           ->second.relationFeature);
  first.imagePoint.x() = std::nan("");

  Testing::LogCapture log;
  const int level = Log::the().getLogLevel();
  Log::the().setLogLevel(LOG_DEBUG);
  SLMOMCameraCalibrationLH m;
  m.minNumFeatures = 20;
  const std::string out = captureStdout([&] { m.setSFHData(s.sfh, s.start); });
  EXPECT_EQ(out, "SLMOMCameraCalibrationLH: NAN values in Measurements! \n");
  EXPECT_EQ(m.measurements.size(), 54u);
  EXPECT_TRUE(std::isnan(m.measurements[0][0]));
  bool debugLine = false;
  for (const std::string& l : log.lines)
    debugLine |= l.find("entity 500 in frame #10 has no board point") != std::string::npos;
  EXPECT_TRUE(debugLine);
  Log::the().setLogLevel(level);
}

// The whole road of one run: filled from the history, optimised, written
// back. The estimated camera is the true one, every used frame's camera
// holds the result and its optimised pose, a skipped frame keeps its camera,
// and k4..k6 of the start come back as 0.
TEST(CalibrationModelSFH, RunAndWriteBackRecoverTheCamera) {
  Scene s = makeScene(12);
  IntrinsicData start = s.start;
  start.setDistortionParameters(LensDistortionPerspective(0, 0, 0, 0, 0, 0.3, 0.2, 0.1));
  // A thin frame that takes no part.
  auto thin = s.sfh->createFrame<SFHFrame>(99);
  const Camera thinCamera(s.start, PoseParameters::toExtrinsic(s.truePoses[0].data()));
  thin->second.item->setCamera(thinCamera);
  observe(*s.sfh, thin, 0);

  SLMOMCameraCalibrationLH m;
  m.minNumFeatures = 20;
  captureStdout([&] { m.setSFHData(s.sfh, start); });
  ASSERT_EQ(m.paramsB.size(), 12u);
  SparseLMOptimizer o;
  o.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
  o.robustEstimator->useExactHessian = false;
  o.InitDampFac = 0.0;
  o.MaxLMIter = 100;
  o.model = &m;
  const int status = o.LMOptimize();
  ASSERT_TRUE(status >= 1 && status <= 3) << status;
  // Two noisy components of 0.1 px per measurement.
  EXPECT_NEAR(std::sqrt(o.meanError), 0.1 * std::sqrt(2.0), 0.02);

  IntrinsicData result;
  writeResultsToSFH(result, m, s.sfh, kResolution);
  EXPECT_EQ(result.getResolution().getWidth(), 1280);
  EXPECT_NEAR(result.getFx(), kTruth[0], 2.0);
  EXPECT_NEAR(result.getFy(), kTruth[1], 2.0);
  EXPECT_NEAR(result.getCx(), kTruth[2], 3.0);
  EXPECT_NEAR(result.getCy(), kTruth[3], 3.0);
  EXPECT_DOUBLE_EQ(result.getFxNorm(), m.paramsA[0][0] / 1280.0);
  EXPECT_DOUBLE_EQ(result.getCyNorm(), m.paramsA[0][3] / 720.0);
  EXPECT_EQ(result.getSkew(), 0.0);
  const LensDistortionPerspective& d = result.getDistortionParameters();
  EXPECT_NEAR(d.getK1(), kTruth[4], 0.01);
  EXPECT_EQ(d.getK3(), m.paramsA[0][8]);
  EXPECT_EQ(d.getK4(), 0.0);
  EXPECT_EQ(d.getK5(), 0.0);
  EXPECT_EQ(d.getK6(), 0.0);

  const int32_t frameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  for (int v = 0; v < 12; ++v) {
    const Camera& c = s.sfh->findFrame(frameClass, 10 + v)->second.item->getCamera();
    EXPECT_TRUE(c.getIntrinsicData() == result) << v;
    EXPECT_TRUE(c.isValid()) << v;
    std::vector<double> written(12);
    PoseParameters::writeExtrinsic(c.getExtrinsicData(), written.data());
    const std::vector<double>& optimised = m.paramsB[std::size_t(m.frameToPoseIndex.at(10 + v))];
    for (std::size_t i = 0; i < 12; ++i) {
      EXPECT_NEAR(written[i], optimised[i], 1e-9) << v << ' ' << i;
      EXPECT_NEAR(written[i], s.truePoses[std::size_t(v)][i], 1e-2) << v << ' ' << i;
    }
  }
  const Camera& kept = s.sfh->findFrame(frameClass, 99)->second.item->getCamera();
  EXPECT_TRUE(kept.getIntrinsicData() == s.start);

  // The no-distortion run writes back the coefficients it was given.
  SLMOMCameraCalibrationLH_NoDist n;
  n.minNumFeatures = 20;
  IntrinsicData distorted = s.start;
  distorted.setDistortionParameters(LensDistortionPerspective(-0.25, 0.08, 0.0008, -0.0005, 0.0, 0.4, 0, 0));
  captureStdout([&] { n.setSFHData(s.sfh, distorted); });
  SparseLMOptimizer o2;
  o2.setRobustifier(ROBUSTIFIER_LEASTSQUARES);
  o2.robustEstimator->useExactHessian = false;
  o2.InitDampFac = 0.0;
  o2.MaxLMIter = 60;
  o2.model = &n;
  const int status2 = o2.LMOptimize();
  ASSERT_TRUE(status2 >= 1 && status2 <= 3) << status2;
  IntrinsicData result2;
  writeResultsToSFH(result2, n, s.sfh, kResolution);
  EXPECT_NEAR(result2.getFx(), kTruth[0], 2.0);
  EXPECT_EQ(result2.getDistortionParameters(), LensDistortionPerspective(-0.25, 0.08, 0.0008, -0.0005, 0.0, 0, 0, 0));
}
