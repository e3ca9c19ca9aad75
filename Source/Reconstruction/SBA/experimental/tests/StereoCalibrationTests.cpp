// The multi-camera calibration problem: its set-up from one history per
// camera (blocks, free values, kept views) and a joint optimisation of a
// three-camera rig with lens distortion from board corners against the
// truth.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

#include <json/json.h>

#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "experimental/KRVCalibrationResultFile.h"
#include "experimental/KRVSFHStereoCalibrationAction.h"

#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "TrackingFramework/PoseCalculation/KRVPoseParameters.h"
#include "experimental/KRVSLMOM2StereoCalibration.h"
#include "MarkerBATestScene.h"
#include "RigPipelineScene.h"
#include "RigTestScene.h"

using namespace KRV;
using namespace MarkerBATest;

using namespace RigTest;

// A fresh scene and model serve each row. The scene has two cameras and a single frame, without
// noise, so the expected counts follow from the number of points alone.
TEST(StereoCalibrationSetUp, BlocksAndViews) {
  struct Row {
    const char* name;
    bool fixed;
    int points;
    // Free values of camera 0 and camera 1. Camera 0 is the reference and has no free pose, while
    // camera 1 adds 6 values for its pose relative to it. Freeing the intrinsics adds 9 to each,
    // so 0 and 6 become 9 and 15.
    std::vector<uint64_t> free;
    // Eight points seen by two cameras in one frame make one pose and 2 * 8 = 16 measurements. A
    // view with too few points drops out with its measurements, so the five-point row expects 0 of
    // both.
    std::size_t poses, measurements;
  } rows[] = {
      {"free intrinsics", false, 8, {9, 15}, 1, 16},
      {"fixed intrinsics", true, 8, {0, 6}, 1, 16},
      {"five points are too few for a view", false, 5, {9, 15}, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RigScene s(2, 1, r.points, 1, 0.0);
    SLMOM2StereoCalibration model;
    // The link graph needs five inlier points per frame; these rows test the
    // views.
    model.checkMinInlierPoints = false;
    model.setSFHData(s.histories, r.fixed);
    ASSERT_EQ(model.firstGroup.size(), 2u);
    for (std::size_t c = 0; c < 2; ++c) EXPECT_EQ(model.firstGroup[c]->getFreeDimension(), r.free[c]);
    // A camera block without free values is not counted. With fixed intrinsics camera 0 has 0 free
    // values, which leaves just the block of camera 1.
    EXPECT_EQ(model.freeBlockCountFirst, r.fixed ? 1u : 2u);
    EXPECT_EQ(model.secondGroup.size(), r.poses);
    // The list and the separately kept counter have to agree, also when no view was kept and both
    // are 0.
    EXPECT_EQ(model.measurements.size(), r.measurements);
    EXPECT_EQ(model.measurementCount, r.measurements);
  }
  // A history without frames is refused.
  RigScene s(2, 1);
  // The two valid cameras do not save the set-up: one empty history among three makes it throw
  // instead of going on without that camera.
  s.histories.push_back(std::make_shared<SparseFrameHistory>());
  SLMOM2StereoCalibration model;
  EXPECT_THROW(model.setSFHData(s.histories, false), std::runtime_error);
}

// Runs the model without the action around it, so the test sets the damping, the failure limit and
// the robustifier itself between the set-up and the optimisation.
TEST(StereoCalibration, ThreeCameraRigAgainstTruth) {
  RigScene s(3, 12);
  SLMOM2StereoCalibration model;
  model.setSFHData(s.histories, false);
  model.DampFacRatio = 3.0;
  model.DampFacIncr = 2.0;
  model.MaxFailureCnt = 15;
  model.Verbose = false;
  // The shared pointer takes over the object that makeEstimator returns as a raw pointer and
  // deletes it with its last owner.
  model.robustifier = std::shared_ptr<MEstimator<2>>(MEstimator<2>::makeEstimator(0));
  model.robustifier->useExactHessian = false;
  const int32_t code = model.LMOptimize();
  EXPECT_TRUE(code == 1 || code == 2 || code == 3) << code;
  // finalMeanError is a mean of squared point distances, hence the root. Noise of 0.2 px on both
  // axes gives 0.04 + 0.04 = 0.08 px², whose root is about 0.28 px.
  EXPECT_NEAR(std::sqrt(model.finalMeanError), 0.28, 0.06);
  for (std::size_t c = 0; c < 3; ++c) {
    // A camera block starts with the pose that toExtrinsic reads; fx, fy, cx and cy follow at
    // indices 12 to 15. A change of this layout has to be carried over to the indices below.
    const double* v = model.firstGroup[c]->getValuesConst();
    const EuclideanTransform rel = PoseParameters::toExtrinsic(v);
    EXPECT_LT(angleDeg(toEigen(rel.getRotationMatrix()), toEigen(s.X[c].getRotationMatrix())), 0.5) << c;
    EXPECT_LT((toEigen(rel.getTranslation()) - toEigen(s.X[c].getTranslation())).norm(), 0.005) << c;
    const Lens& L = s.lenses[c];
    // The four tolerances are 1 % of fx, also for the principal point, so they share one size in
    // pixels. An fx of 600 would allow 6 px.
    EXPECT_NEAR(v[12], L.fx, 0.01 * L.fx) << c;
    EXPECT_NEAR(v[13], L.fy, 0.01 * L.fx) << c;
    EXPECT_NEAR(v[14], L.cx, 0.01 * L.fx) << c;
    EXPECT_NEAR(v[15], L.cy, 0.01 * L.fx) << c;
    std::cout << "camera " << c << ": "
              << angleDeg(toEigen(rel.getRotationMatrix()), toEigen(s.X[c].getRotationMatrix())) << " deg, "
              << 1000 * (toEigen(rel.getTranslation()) - toEigen(s.X[c].getTranslation())).norm() << " mm, fx "
              << v[12] - L.fx << " px" << std::endl;
  }
  std::cout << "rig RMS " << std::sqrt(model.finalMeanError) << " px, stop code " << code << std::endl;
}

namespace {

// One action with a data set of its own. Keys, attributes and outputs live in the instance, so a
// test that needs untouched defaults makes a new one.
struct ActionRun {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  SFHStereoCalibrationAction action;
  bool apply() { return action.apply(ActionScope(data, nullptr)); }
  // Text that the action leaves in its attributes when a run fails. It is empty after a successful
  // run and also after a refusal because of wrong keys.
  std::string explanation() { return action.getAttributes().getAttributeS("ErrorExplanation"); }
};

}  // namespace

// Goes through three stages of failure: wrong keys, cameras that cannot be linked, and an
// optimisation that ends with a failing stop code. They differ in where the reason is reported and
// in whether FinalError is touched.
TEST(StereoCalibrationAction, Refusals) {
  RigScene s(3, 3, 6, 1, 0.0);
  struct Row {
    const char* name;
    // Keys are separated by semicolons, and an empty entry between two of them is skipped. "A;;B;"
    // therefore counts as two cameras, passes the input check and fails later, at one intrinsics
    // key for two cameras.
    const char* histories;
    const char* intrinsics;
    const char* extrinsics;
    const char* log;
  } rows[] = {
      {"no key", "", "", "", "SFHStereoCalibrationAction: no key given for input SparseFrameHistories"},
      {"one key", "FrameHistory;", "", "", "only one key given for input SparseFrameHistories: FrameHistory;"},
      {"a key naming an image", "A;img;", "", "", "SFHStereoCalibrationAction: key img is not of type"},
      {"default output keys for two cameras", "A;;B;", "IntrinsicsNew;", "RelativeExtrinsic;",
       "mismatch in number of keys (output Intrinsics) IntrinsicsNew;."},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ActionRun run;
    run.data->set("A", s.histories[0]);
    run.data->set("B", s.histories[1]);
    // An intrinsics object stands in for the wrong type here; what counts is that it is no frame
    // history.
    run.data->set("img", std::make_shared<IntrinsicDataPerspective>());
    run.action.setKey(0, r.histories);
    run.action.setKey(1, r.intrinsics);
    run.action.setKey(2, r.extrinsics);
    // The capture starts after the set-up and directly before the run, so the first captured line
    // is the action's own complaint.
    Testing::LogCapture log;
    EXPECT_FALSE(run.apply());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find(r.log), std::string::npos) << log.lines[0];
    // Key errors go to the log and leave the explanation empty, unlike the failures further down,
    // which fill it.
    EXPECT_EQ(run.explanation(), "");
  }
  // An action with untouched keys names a single history. That is the input of the second row
  // above, so without configuration the action refuses to run.
  EXPECT_EQ(ActionRun().action.getKeyList(0), (std::vector<std::string>{"FrameHistory"}));

  // Camera 2 shares no frame: the graph's JSON text, FinalError unchanged.
  RigScene apart(3, 3);
  for (int f : {0, 1, 2}) {
    auto frame = apart.histories[2]->findFrame(TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(), f);
    // Views are matched across cameras by frame id. Ids 0, 1, 2 become 100, 101, 102 in camera 2,
    // while cameras 0 and 1 still share theirs, which gives the components [0, 1] and [2].
    apart.histories[2]->changeFrameID(frame, 100 + f);
  }
  ActionRun run;
  for (int c = 0; c < 3; ++c) run.data->set("H" + std::to_string(c), apart.histories[std::size_t(c)]);
  run.action.setKey(0, "H0;H1;H2;");
  run.action.setKey(1, "");
  run.action.setKey(2, "");
  // A marker value: it is still there afterwards if the run stops before it has an error to
  // report.
  ASSERT_TRUE(run.action.getAttributes().setAttributeS("FinalError", "7"));
  EXPECT_FALSE(run.apply());
  EXPECT_EQ(run.explanation(),
            "{\"message\": \"SFHStereoCalibrationAction: Camera graph incomplete, some cameras (or clusters) are not "
            "linked via common images!, Connected components are:\",\"data\":[[0, 1],[2]]}");
  EXPECT_EQ(run.action.getAttributes().getAttributeS("FinalError"), "7");
  // The action derived these output keys from the history keys, H0 giving Intrinsics_H0 and
  // Extrinsics_H0. They are in place although the run failed, so this happens before the check of
  // the camera graph.
  EXPECT_EQ(run.action.getKey(1), "Intrinsics_H0;Intrinsics_H1;Intrinsics_H2;");
  EXPECT_EQ(run.action.getKey(2), "Extrinsics_H0;Extrinsics_H1;Extrinsics_H2;");

  // Stop code 9: without an error-gain stop, the steps at the optimum of
  // noise-free corners are rejected until the failure count runs out. The
  // run fails, names the code, still reports its final error and writes
  // nothing back.
  RigScene exact(2, 4, 11, 8, 0.0);
  ActionRun failing;
  failing.data->set("A", exact.histories[0]);
  failing.data->set("B", exact.histories[1]);
  failing.action.setKey(0, "A;B;");
  failing.action.setKey(1, "");
  failing.action.setKey(2, "");
  ASSERT_TRUE(failing.action.getAttributes().setAttributeS("MinErrDiff", "-1"));
  // High enough that the iteration limit does not end the run before the failure count does, which
  // would give another stop code.
  ASSERT_TRUE(failing.action.getAttributes().setAttributeS("MaxLMIter", "100000"));
  ASSERT_TRUE(failing.action.getAttributes().setAttributeS("FinalError", "7"));
  const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  // The return type is deduced without a reference, so each call looks the frame up again and
  // returns a copy of its camera. The pose read before the run cannot change along with the
  // history.
  const auto cameraOf = [&](int c) {
    return exact.histories[std::size_t(c)]->findFrame(fClass, 0)->second.item->getCamera();
  };
  const Vector3 before = cameraOf(1).getExtrinsicData().getTranslation();
  Testing::LogCapture log;
  EXPECT_FALSE(failing.apply());
  EXPECT_EQ(failing.explanation(), "Optimization Stopcode 9.\n");
  // The 7 has been replaced, so here the error is reported in spite of the failure. With exact
  // corners it is close to zero.
  EXPECT_LT(std::stod(failing.action.getAttributes().getAttributeS("FinalError")), 1e-3);
  // The output object is in the data set even after a failed run, but its transform was not filled
  // in. Readers have to ask isValid() and not just test the pointer.
  EXPECT_FALSE(failing.data->get<ExtrinsicData>("Extrinsics_B")->isValid());
  EXPECT_EQ(toEigen(cameraOf(1).getExtrinsicData().getTranslation()), toEigen(before));
}

TEST(StereoCalibrationAction, CalibratesWritesBackAndTags) {
  RigScene s(3, 30);
  // A planted 5 px outlier in camera 1, frame 2.
  const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  auto frame = s.histories[1]->findFrame(fClass, 2);
  auto planted = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(
      frame->second.relationMap->find(rClass, 10)->second.relationFeature);
  // The pointer refers to the relation inside the history, so the change reaches the action
  // without being stored again. It has to be made before apply().
  planted->imagePoint.x() += 5.0;
  ActionRun run;
  for (int c = 0; c < 3; ++c) run.data->set("H" + std::to_string(c), s.histories[std::size_t(c)]);
  run.action.setKey(0, "H0;H1;H2;");
  // Names with a running number instead of the generated ones, because collectCalibrationState
  // below gets just the data set and finds the cameras by such names.
  run.action.setKey(1, "IntrinsicData0;IntrinsicData1;IntrinsicData2;");
  run.action.setKey(2, "RelativeExtrinsic0;RelativeExtrinsic1;RelativeExtrinsic2;");
  ASSERT_TRUE(run.apply()) << run.explanation();
  EXPECT_EQ(run.explanation(), "");
  const double finalError = std::stod(run.action.getAttributes().getAttributeS("FinalError"));
  // FinalError is in pixels, already the root of the mean square. The band around 0.28 px is wide,
  // as the planted outlier takes part in the fit.
  EXPECT_GT(finalError, 0.15);
  EXPECT_LT(finalError, 0.4);
  EXPECT_FALSE(planted->Inlier);
  for (std::size_t c = 0; c < 3; ++c) {
    const auto I = run.data->get<IntrinsicDataPerspective>("IntrinsicData" + std::to_string(c));
    const auto E = run.data->get<ExtrinsicData>("RelativeExtrinsic" + std::to_string(c));
    ASSERT_TRUE(I && E);
    // The normalised focal length is in units of the image width, the vertical values in units of
    // the height. For example, 0.9375 * 640 = 600 px.
    EXPECT_NEAR(I->getIntrinsicData().getFxNorm() * 640.0, s.lenses[c].fx, 0.01 * s.lenses[c].fx);
    EXPECT_NEAR(I->getIntrinsicData().getCyNorm() * 480.0, s.lenses[c].cy, 0.01 * s.lenses[c].fx);
    const auto& d = I->getIntrinsicData().getDistortionParameters();
    EXPECT_NEAR(d.getK1(), s.lenses[c].k1, 0.03);
    // Compared exactly on purpose: a k4 that took part in the fit would come out near zero at
    // best, not at zero.
    EXPECT_EQ(d.getK4(), 0.0);
    EXPECT_LT((toEigen(E->getT()) - toEigen(s.X[c].getTranslation())).norm(), 0.005);
    // Every kept frame's camera: the new intrinsics, the target seen from it.
    auto f0 = s.histories[c]->findFrame(fClass, 0);
    EXPECT_DOUBLE_EQ(f0->second.item->getCamera().getIntrinsicData().getFxNorm(),
                     I->getIntrinsicData().getFxNorm());
  }
  // The three cameras are described by the result collected from the data set.
  Json::Value state;
  CalibrationResultFile::collectCalibrationState(state, run.data);
  EXPECT_EQ(state.size(), 3u);

  // WriteBack off: outputs stay default objects, the histories unchanged.
  RigScene t(2, 6);
  ActionRun off;
  off.data->set("A", t.histories[0]);
  off.data->set("B", t.histories[1]);
  off.action.setKey(0, "A;B;");
  off.action.setKey(1, "");
  off.action.setKey(2, "");
  ASSERT_TRUE(off.action.getAttributes().setAttributeS("WriteBack", "0"));
  const EuclideanTransform before = t.histories[1]->findFrame(fClass, 0)->second.item->getCamera().getExtrinsicData();
  // Switching the write-back off is no failure: the calibration runs and succeeds, it just leaves
  // no results behind.
  ASSERT_TRUE(off.apply());
  EXPECT_FALSE(off.data->get<ExtrinsicData>("Extrinsics_B")->isValid());
  EXPECT_EQ(toEigen(t.histories[1]->findFrame(fClass, 0)->second.item->getCamera().getExtrinsicData().getTranslation()),
            toEigen(before.getTranslation()));
}

// The outlier bound is strict: an observation whose squared residual equals
// the bound keeps its Inlier flag, one just below it loses the flag.
TEST(StereoCalibration, OutlierTagBoundIsStrict) {
  RigScene s(2, 6);
  const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  auto planted = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(
      s.histories[1]->findFrame(fClass, 2)->second.relationMap->find(rClass, 10)->second.relationFeature);
  planted->imagePoint.x() += 5.0;
  SLMOM2StereoCalibration model;
  model.setSFHData(s.histories, false);
  model.Verbose = false;
  model.robustifier = std::shared_ptr<MEstimator<2>>(MEstimator<2>::makeEstimator(0));
  model.robustifier->useExactHessian = false;
  const int32_t code = model.LMOptimize();
  ASSERT_TRUE(code == 1 || code == 2 || code == 3) << code;
  // Stays negative if no measurement belongs to the planted corner, and the check after the loop
  // then fails instead of testing with a meaningless bound.
  double own = -1.0;
  for (const auto& m : model.measurements) {
    // measurementMap is keyed by the address of the observed point, not by its coordinates, and
    // leads back to the relation in the history. The set-up must have entered each measurement
    // there.
    auto found = model.measurementMap.find(m->getSelectedCandidate());
    ASSERT_NE(found, model.measurementMap.end());
    if (found->second->second.relationFeature != planted) continue;
    double prediction[2];
    // computeError delivers the predicted image point here; the difference to the observation is
    // formed below. The squared distance must equal the model's own value to the last bit, as the
    // first bound is tested for equality.
    m->computeError(prediction);
    const double* observed = m->getSelectedCandidate();
    own = (prediction[0] - observed[0]) * (prediction[0] - observed[0]) +
          (prediction[1] - observed[1]) * (prediction[1] - observed[1]);
  }
  // The least-squares fit spreads the 5 px over its neighbours: still far
  // above the 0.2 px noise.
  ASSERT_GT(own, 4.0);
  // This call has to come first: the flag must survive it, and the next call clears it.
  model.tagOutlierMeasurements(own);
  EXPECT_TRUE(planted->Inlier);
  // It is the bound that moves, not the residual: nextafter gives the next smaller double, so the
  // residual now exceeds the bound by the smallest possible amount.
  model.tagOutlierMeasurements(std::nextafter(own, 0.0));
  EXPECT_FALSE(planted->Inlier);
}

TEST(StereoCalibrationAction, RemovesNoisyFrames) {
  // The three-camera rig at 30 board poses; frame 5 of every camera gets
  // 3 px noise, the others keep their 0.2 px (about 0.08 px² per frame).
  RigScene s(3, 30);
  std::mt19937 rng(9);
  std::normal_distribution<double> n(0.0, 3.0);
  const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  for (auto& h : s.histories) {
    auto frame = h->findFrame(fClass, 5);
    for (auto l = frame->second.relationMap->begin(rClass); l != frame->second.relationMap->end(rClass); ++l) {
      auto r = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(l->second.relationFeature);
      // Adds to the noise already present, in x and y separately. The squared distance grows by
      // about 9 + 9 = 18 px² on average, far more than the 0.08 px² of the other frames.
      r->imagePoint.x() += n(rng);
      r->imagePoint.y() += n(rng);
    }
  }
  ActionRun run;
  for (int c = 0; c < 3; ++c) run.data->set("H" + std::to_string(c), s.histories[std::size_t(c)]);
  run.action.setKey(0, "H0;H1;H2;");
  run.action.setKey(1, "");
  run.action.setKey(2, "");
  ASSERT_TRUE(run.action.getAttributes().setAttributeS("OutlFrameRemoval", "1"));
  // The limit lies well between the two kinds of frame, so the result does not hinge on the
  // particular random numbers.
  ASSERT_TRUE(run.action.getAttributes().setAttributeS("OutlFrameThres", "1.0"));
  ASSERT_TRUE(run.apply()) << run.explanation();
  for (auto& h : s.histories) {
    // findFrame returns the end iterator for an id that is not there. The count of 29 then shows
    // that the 29 ordinary frames were kept.
    EXPECT_EQ(h->findFrame(fClass, 5), h->framesEnd(fClass));
    EXPECT_EQ(h->getFrames().count(fClass), 29);
  }
}

// Compares the start of the written text literally, so that key names, order, indentation and
// number format cannot change unnoticed, and then looks at single values of camera 1.
TEST(CalibrationResultFile, GoldenText) {
  auto data = std::make_shared<DataSet>();
  auto E0 = std::make_shared<ExtrinsicData>();
  E0->setTransform(EuclideanTransform::identity());
  auto E1 = std::make_shared<ExtrinsicData>();
  E1->setTransform(pose({0, 0, 0}, {0.5, 0, 0}));
  auto I0 = std::make_shared<IntrinsicDataPerspective>();
  I0->getIntrinsicData() = pinhole();
  I0->getIntrinsicData().setDistortionParameters(LensDistortionPerspective(0.1, 0.2, 0.3, 0.4, 0.5, 0, 0, 0));
  auto I1 = std::make_shared<IntrinsicDataPerspective>();
  I1->getIntrinsicData() = pinhole();
  data->set("RelativeExtrinsic0", E0);
  // The two cameras use different names for their intrinsics, with and without "Dist"; the
  // collector has to find both.
  data->set("IntrinsicDataDist0", I0);
  data->set("RelativeExtrinsic1", E1);
  data->set("IntrinsicData1", I1);
  Json::Value state;
  CalibrationResultFile::collectCalibrationState(state, data);
  Json::StreamWriterBuilder builder;
  const std::string text = Json::writeString(builder, state);
  const std::string camera0 =
      "\t{\n\t\t\"calibration\" : \n\t\t{\n\t\t\t\"cx\" : 0.5,\n\t\t\t\"cy\" : 0.5,\n\t\t\t\"fx\" : 0.9375,\n\t\t\t\"fy\" : "
      "1.25,\n\t\t\t\"height\" : 480,\n\t\t\t\"k1\" : 0.10000000000000001,\n\t\t\t\"k2\" : 0.20000000000000001,\n";
  // The 2 stands for the opening bracket and the line break. The text is compared up to k2; 0.1
  // appears as 0.10000000000000001 because it is written with 17 significant digits.
  EXPECT_EQ(text.substr(0, 2 + camera0.size()), "[\n" + camera0) << text;
  EXPECT_EQ(state.size(), 2u);
  EXPECT_EQ(state[1]["calibration"]["t"][0].asDouble(), 0.5);
  // Without rotation the entry at index 3 is 1, as in a quaternion with its scalar part last. A
  // matrix written row by row would have 0 there.
  EXPECT_EQ(state[1]["calibration"]["r"][3].asDouble(), 1.0);
  // An invalid extrinsic 0 gives null.
  E0->setTransform(EuclideanTransform());
  // The same state object is used again, so the two cameras collected before must be replaced by
  // null, although camera 1 is still valid.
  CalibrationResultFile::collectCalibrationState(state, data);
  EXPECT_TRUE(state.isNull());
}

// The rig recorded as a pipeline records it (per camera the planar pose with
// nominal intrinsics, the frame camera and the corners into the history, one
// application step per exposure), then the calibration action with free
// intrinsics: calibrated, the final error of 0.2 px corner noise, the rig
// against its truth.
TEST(StereoCalibrationAction, ThreeCamerasRecordedThroughThePipeline) {
  const RigPipelineScene s(30);
  ASSERT_EQ(s.histories.size(), 3u);
  for (std::size_t c = 0; c < 3; ++c) {
    ASSERT_TRUE(s.histories[c]) << c;
    // A failed planar pose would leave an exposure without a usable frame camera; with no
    // failures, the 30 exposures give 30 frames per camera.
    EXPECT_EQ(s.poseFailures[c], 0) << c;
    EXPECT_EQ(s.histories[c]->getFrames().size(), 30u) << c;
  }
  ActionRun run;
  for (int c = 0; c < 3; ++c) run.data->set("H" + std::to_string(c), s.histories[std::size_t(c)]);
  run.action.setKey(0, "H0;H1;H2;");
  run.action.setKey(1, "IntrinsicData0;IntrinsicData1;IntrinsicData2;");
  run.action.setKey(2, "RelativeExtrinsic0;RelativeExtrinsic1;RelativeExtrinsic2;");
  ASSERT_TRUE(run.action.getAttributes().setAttributeS("FixedIntrinsics", "0"));
  ASSERT_TRUE(run.apply()) << run.explanation();
  const double finalError = std::stod(run.action.getAttributes().getAttributeS("FinalError"));
  EXPECT_NEAR(finalError, 0.28, 0.03);
  const RigScene& truth = s.truth;
  for (std::size_t c = 0; c < 3; ++c) {
    const auto I = run.data->get<IntrinsicDataPerspective>("IntrinsicData" + std::to_string(c));
    const auto E = run.data->get<ExtrinsicData>("RelativeExtrinsic" + std::to_string(c));
    ASSERT_TRUE(I && E) << c;
    const IntrinsicData& k = I->getIntrinsicData();
    const Lens& L = truth.lenses[c];
    EXPECT_NEAR(k.getFxNorm() * 640.0, L.fx, 0.01 * L.fx) << c;
    EXPECT_NEAR(k.getFyNorm() * 480.0, L.fy, 0.01 * L.fx) << c;
    EXPECT_NEAR(k.getCxNorm() * 640.0, L.cx, 0.01 * L.fx) << c;
    EXPECT_NEAR(k.getCyNorm() * 480.0, L.cy, 0.01 * L.fx) << c;
    const double angle = angleDeg(toEigen(E->getRotationMatrix()), toEigen(truth.X[c].getRotationMatrix()));
    const double shift = (toEigen(E->getT()) - toEigen(truth.X[c].getTranslation())).norm();
    EXPECT_LT(angle, 0.5) << c;
    EXPECT_LT(shift, 0.005) << c;
    const auto& d = k.getDistortionParameters();
    EXPECT_EQ(d.getK4(), 0.0) << c;
    EXPECT_EQ(d.getK5(), 0.0) << c;
    EXPECT_EQ(d.getK6(), 0.0) << c;
    // Every frame camera: the new intrinsics, and the board pose of camera 0's
    // frame seen through the camera's relative pose.
    const int32_t fClass = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
    for (auto f = s.histories[c]->framesBegin(fClass); f != s.histories[c]->framesEnd(fClass); ++f) {
      const Camera& camera = f->second.item->getCamera();
      EXPECT_DOUBLE_EQ(camera.getIntrinsicData().getFxNorm(), k.getFxNorm()) << c << " frame " << f->first;
      auto reference = s.histories[0]->findFrame(fClass, f->first);
      // The comparison needs a frame with the same id in camera 0, so the loop stops here before
      // it would dereference an end iterator.
      ASSERT_NE(reference, s.histories[0]->framesEnd(fClass));
      const EuclideanTransform board = reference->second.item->getCamera().getExtrinsicData();
      // The relative pose maps coordinates of camera 0 to camera c, so the board's origin goes
      // through R * p + t. The rotations below are multiplied in the same order, relative pose on
      // the left.
      const Eigen::Vector3d want = toEigen(E->getRotationMatrix()) * toEigen(board.getTranslation()) + toEigen(E->getT());
      // A tolerance for rounding and not for noise: the frame poses are computed from the shared
      // board pose, not fitted for each camera.
      EXPECT_LT((toEigen(camera.getExtrinsicData().getTranslation()) - want).norm(), 1e-9) << c << " frame " << f->first;
      EXPECT_LT(angleDeg(toEigen(camera.getExtrinsicData().getRotationMatrix()),
                         toEigen(E->getRotationMatrix()) * toEigen(board.getRotationMatrix())),
                1e-5)
          << c << " frame " << f->first;
    }
    std::cout << "camera " << c << ": " << angle << " deg, " << 1000 * shift << " mm, fx "
              << k.getFxNorm() * 640.0 - L.fx << " px" << std::endl;
  }
  std::cout << "FinalError " << finalError << " px" << std::endl;
}
