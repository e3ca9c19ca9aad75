#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "CalibrationTestScene.h"
#include "CameraCalibration/KRVCalibrationRun.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using namespace KRV::CalibrationTesting;

namespace {

const int32_t kFrameClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
const int32_t kObservationClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();

/// Gives every frame of the scene the true camera (so its reprojection
/// error is the noise) and shifts every inlier observation of frame `id` by
/// (dx, 0).
void trueCamerasAndShift(Scene& s, int32_t id, double dx) {
  IntrinsicData truth(kResolution, kTruth[0] / 1280, kTruth[1] / 720, kTruth[2] / 1280, kTruth[3] / 720, 0.0);
  truth.setDistortionParameters(
      LensDistortionPerspective(kTruth[4], kTruth[5], kTruth[6], kTruth[7], kTruth[8], 0, 0, 0));
  truth.calibrated(true);
  int v = 0;
  for (auto f = s.sfh->framesBegin(kFrameClass); f != s.sfh->framesEnd(kFrameClass); ++f, ++v) {
    f->second.item->setCamera(Camera(truth, PoseParameters::toExtrinsic(s.truePoses[std::size_t(v)].data())));
    if (f->first != id) continue;
    for (auto r = f->second.relationMap->begin(kObservationClass); r != f->second.relationMap->end(kObservationClass);
         ++r)
      static_cast<SFHHomgPointRelationFeature&>(*r->second.relationFeature).imagePoint.x() += dx;
  }
}

}  // namespace

TEST(CalibrationRun, SettingsOfTheRuns) {
  const CalibrationRunSettings plain;
  EXPECT_EQ(plain.maxIterations, 60u);
  EXPECT_EQ(plain.robustifierType.get(), "LEASTSQUARES");
  EXPECT_EQ(plain.robustifierType.getId(), 0);
  EXPECT_EQ(plain.robustifierThreshold, 2.0);
  EXPECT_EQ(plain.maxFailureCount, 15u);
  EXPECT_EQ(plain.minNbFeatures, 20u);
  const CalibrationRunSettings robust = CalibrationRunSettings::robust(36);
  EXPECT_EQ(robust.maxIterations, 20u);
  EXPECT_EQ(robust.robustifierType.getId(), 9);
  EXPECT_EQ(robust.robustifierThreshold, 0.5);
  EXPECT_EQ(robust.maxFailureCount, 15u);
  EXPECT_EQ(robust.minNbFeatures, 36u);
  Enum byName = plain.robustifierType;
  byName.set("LSCROPPED");
  EXPECT_EQ(byName.getId(), 1) << "the first of the two entries of that name";
}

// The three runs of a calibration on one history: the robust run with
// distortion, the least-squares run without (the start coefficients kept)
// and the least-squares refinement from the robust result.
TEST(CalibrationRun, RobustThenLeastSquaresRecoverTheCamera) {
  Scene s = makeScene(12, 0.2);
  std::atomic<bool> stop{false};
  std::string out;
  IntrinsicData a, b, c;
  out = captureStdout([&] {
    a = runCalibrationWithDistortion(CalibrationRunSettings::robust(36), s.start, s.sfh, kResolution, &stop);
    b = runCalibrationWithoutDistortion(CalibrationRunSettings(), s.start, s.sfh, kResolution, &stop);
    c = runCalibrationWithDistortion(CalibrationRunSettings(), a, s.sfh, kResolution, &stop);
  });
  EXPECT_EQ(out, "");
  for (const IntrinsicData* r : {&a, &c}) {
    EXPECT_TRUE(r->getCalibrated());
    EXPECT_NEAR(r->getFx(), kTruth[0], 3.0);
    EXPECT_NEAR(r->getFy(), kTruth[1], 3.0);
    EXPECT_NEAR(r->getCx(), kTruth[2], 4.0);
    EXPECT_NEAR(r->getCy(), kTruth[3], 4.0);
    EXPECT_NEAR(r->getDistortionParameters().getK1(), kTruth[4], 0.02);
  }
  // Least squares: the error is the RMS distance of two 0.2 px components.
  EXPECT_NEAR(c.getCalibrationError(), 0.2 * std::sqrt(2.0), 0.04);
  EXPECT_TRUE(b.getCalibrated());
  EXPECT_FALSE(b.hasDistortion());
  EXPECT_GT(b.getCalibrationError(), c.getCalibrationError()) << "no lens model fits worse";
  // The frames hold the last run's result.
  EXPECT_TRUE(s.sfh->framesBegin(kFrameClass)->second.item->getCamera().getIntrinsicData() == c);
}

// A failed run (stopped, or no frame with enough observations) gives the
// initial intrinsics with the run resolution, not calibrated, and leaves
// the frames' cameras alone.
TEST(CalibrationRun, FailedRunsKeepTheStartValues) {
  Scene s = makeScene(3);
  IntrinsicData initial = s.start;
  initial.setCalibrationError(0.7);
  const Resolution runResolution(640, 360);
  struct Case {
    const char* name;
    bool stopped;
    uint32_t minNbFeatures;
  };
  for (const Case& k : {Case{"stopped", true, 20}, Case{"no frame with enough observations", false, 54},
                        Case{"a minimum beyond the int range", false, 4000000000u}}) {
    std::atomic<bool> stop{k.stopped};
    CalibrationRunSettings settings;
    settings.minNbFeatures = k.minNbFeatures;
    IntrinsicData r;
    captureStdout([&] { r = runCalibrationWithDistortion(settings, initial, s.sfh, runResolution, &stop); });
    EXPECT_FALSE(r.getCalibrated()) << k.name;
    EXPECT_EQ(r.getResolution().getWidth(), 640u) << k.name;
    EXPECT_EQ(r.getFxNorm(), initial.getFxNorm()) << k.name;
    EXPECT_EQ(r.getCalibrationError(), 0.7) << k.name;
    EXPECT_TRUE(s.sfh->framesBegin(kFrameClass)->second.item->getCamera().getIntrinsicData() == s.start) << k.name;
  }
}

// The screening: an inlier RMS of 1.5 px or more erases the frame (and the
// entity features only it observed), 1.49 px stays; frames with an invalid
// camera, too few observations or no inlier stay; a stop ends it with the
// DEBUG line.
TEST(CalibrationRun, ScreeningErasesFramesWithLargeErrors) {
  struct Case {
    const char* name;
    double shift;
    bool erased;
  };
  for (const Case& k : {Case{"1.5 px", 1.5 + 1e-9, true}, Case{"1.49 px", 1.49, false}}) {
    Scene s = makeScene(3, 0.0);
    trueCamerasAndShift(s, 11, k.shift);
    std::atomic<bool> stop{false};
    EXPECT_TRUE(screenCalibrationFrames(*s.sfh, 20, stop));
    EXPECT_EQ(s.sfh->getNbrFrames(), k.erased ? 2 : 3) << k.name;
    EXPECT_EQ(s.sfh->findFrame(kFrameClass, 11) == s.sfh->framesEnd(kFrameClass), k.erased) << k.name;
  }

  // Frame 10 has an invalid camera, frame 12 no inlier: both stay however
  // far off their corners are; frame 11 goes. With more than 54
  // observations needed, every frame is too thin to be judged.
  Scene s = makeScene(3, 0.0);
  for (int32_t id : {10, 11, 12}) trueCamerasAndShift(s, id, 0.0);
  for (int32_t id : {10, 11, 12}) {
    auto f = s.sfh->findFrame(kFrameClass, id);
    for (auto r = f->second.relationMap->begin(kObservationClass); r != f->second.relationMap->end(kObservationClass);
         ++r) {
      auto& o = static_cast<SFHHomgPointRelationFeature&>(*r->second.relationFeature);
      o.imagePoint.x() += 10.0;
      if (id == 12) o.Inlier = false;
    }
  }
  s.sfh->findFrame(kFrameClass, 10)->second.item->getCamera().getExtrinsicData().setValid(false);
  std::atomic<bool> stop{false};
  EXPECT_TRUE(screenCalibrationFrames(*s.sfh, 54, stop));
  EXPECT_EQ(s.sfh->getNbrFrames(), 3);
  EXPECT_TRUE(screenCalibrationFrames(*s.sfh, 53, stop));
  EXPECT_EQ(s.sfh->getNbrFrames(), 2);
  EXPECT_TRUE(s.sfh->findFrame(kFrameClass, 11) == s.sfh->framesEnd(kFrameClass));

  // Orphaned entity features go with an erased frame.
  Scene lone = makeScene(1, 0.0);
  trueCamerasAndShift(lone, 10, 3.0);
  EXPECT_TRUE(screenCalibrationFrames(*lone.sfh, 20, stop));
  EXPECT_EQ(lone.sfh->getNbrFrames(), 0);
  EXPECT_EQ(lone.sfh->getEntityFeatures().size(), 0u);

  Scene stopped = makeScene(2, 0.0);
  trueCamerasAndShift(stopped, 10, 3.0);
  Testing::LogCapture log;
  const int level = Log::the().getLogLevel();
  Log::the().setLogLevel(LOG_DEBUG);
  stop = true;
  EXPECT_FALSE(screenCalibrationFrames(*stopped.sfh, 20, stop));
  Log::the().setLogLevel(level);
  EXPECT_EQ(stopped.sfh->getNbrFrames(), 2);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("CalibrationProcess has been stopped from outside!"), std::string::npos);
}

// The chain of a calibration on one history (robust run, screening,
// least-squares runs without and with distortion) against the true camera
// and against cv::calibrateCamera on the same corners from the same start:
// the final run is least squares over OpenCV's model, so both find the same
// minimum.
TEST(CalibrationRun, ChainAgreesWithOpenCV) {
  Scene s = makeScene(20, 0.1);
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<std::vector<cv::Point2f>> images;
  for (auto f = s.sfh->framesBegin(kFrameClass); f != s.sfh->framesEnd(kFrameClass); ++f) {
    std::vector<cv::Point3f> o;
    std::vector<cv::Point2f> i;
    for (auto r = f->second.relationMap->begin(kObservationClass); r != f->second.relationMap->end(kObservationClass);
         ++r) {
      const auto& m = static_cast<const SFHHomgPointRelationFeature&>(*r->second.relationFeature);
      const int k = r->first;
      o.emplace_back(float(0.0285 * (k % 9)), float(0.0285 * (k / 9)), 0.0f);
      i.emplace_back(float(m.imagePoint.x()), float(m.imagePoint.y()));
    }
    objects.push_back(o);
    images.push_back(i);
  }
  std::atomic<bool> stop{false};
  IntrinsicData a, c;
  captureStdout([&] {
    a = runCalibrationWithDistortion(CalibrationRunSettings::robust(36), s.start, s.sfh, kResolution, &stop);
    ASSERT_TRUE(a.getCalibrated());
    EXPECT_TRUE(screenCalibrationFrames(*s.sfh, 36, stop));
    c = runCalibrationWithDistortion(CalibrationRunSettings(), a, s.sfh, kResolution, &stop);
  });
  EXPECT_EQ(s.sfh->getNbrFrames(), 20) << "clean frames are all kept";
  ASSERT_TRUE(c.getCalibrated());

  cv::Mat K = (cv::Mat_<double>(3, 3) << 1100, 0, 630, 0, 1100, 370, 0, 0, 1);
  cv::Mat dist = cv::Mat::zeros(5, 1, CV_64F);
  std::vector<cv::Mat> rvecs, tvecs;
  const double rms = cv::calibrateCamera(objects, images, cv::Size(1280, 720), K, dist, rvecs, tvecs,
                                         cv::CALIB_USE_INTRINSIC_GUESS);
  std::cout << "chain fx " << c.getFx() << " fy " << c.getFy() << " cx " << c.getCx() << " cy " << c.getCy()
            << " rms " << c.getCalibrationError() << "; OpenCV fx " << K.at<double>(0, 0) << " fy "
            << K.at<double>(1, 1) << " cx " << K.at<double>(0, 2) << " cy " << K.at<double>(1, 2) << " rms " << rms
            << std::endl;
  EXPECT_NEAR(c.getFx(), K.at<double>(0, 0), 5e-4 * K.at<double>(0, 0));
  EXPECT_NEAR(c.getFy(), K.at<double>(1, 1), 5e-4 * K.at<double>(1, 1));
  EXPECT_NEAR(c.getCx(), K.at<double>(0, 2), 0.3);
  EXPECT_NEAR(c.getCy(), K.at<double>(1, 2), 0.3);
  EXPECT_NEAR(c.getCalibrationError(), rms, 0.01 * rms);
  const LensDistortionPerspective& d = c.getDistortionParameters();
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(d.get(i), dist.at<double>(i), 5e-3) << i;

  EXPECT_NEAR(c.getFx(), kTruth[0], 2e-3 * kTruth[0]);
  EXPECT_NEAR(c.getFy(), kTruth[1], 2e-3 * kTruth[1]);
  EXPECT_NEAR(c.getCx(), kTruth[2], 1.5);
  EXPECT_NEAR(c.getCy(), kTruth[3], 1.5);
}
