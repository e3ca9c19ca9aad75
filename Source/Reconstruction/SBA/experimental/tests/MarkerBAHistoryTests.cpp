// The whole-history marker adjustment: the set-up's arrays on small
// histories, and the action on a generated scene against the truth, rigid
// and with marker scale, with the sparse and the dense Schur complement.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "DataBases/KRVDataSet.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "experimental/KRVSFHMarkerBundleAdjustAction.h"
#include "MarkerBATestScene.h"

using namespace KRV;
using namespace MarkerBATest;

namespace {

bool converged(int32_t s) { return s == 1 || s == 2 || s == 3; }

struct BARun {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  SFHMarkerBundleAdjustAction action;
  ActionScope scope{data, nullptr};
  explicit BARun(const std::shared_ptr<SparseFrameHistory>& h) {
    data->set("SFH", h);
    action.setKey(0, "SFH");
  }
  void set(const std::string& name, const std::string& value) {
    ASSERT_TRUE(action.getAttributes().setAttributeS(name, value)) << name;
  }
};

int32_t historyFrameClass() { return TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(); }

}  // namespace

TEST(MarkerBAHistory, WholeHistoryRigidAgainstTruth) {
  SceneOptions o;
  Scene s = makeScene(o);
  ASSERT_GT(s.corners, 3000u);
  BARun run(s.history);
  run.set("SingleMarkerAdjustment", "0");
  run.set("ExtrOnly", "1");
  ASSERT_TRUE(run.action.apply(run.scope));
  const int32_t status = run.action.getOptimizer().status;
  EXPECT_TRUE(converged(status)) << status;
  // RMS near the corner noise.
  EXPECT_LT(std::sqrt(run.action.getOptimizer().meanError / 2.0), 0.35);

  double mp, ma, cp, ca;
  markerErrors(s, mp, ma);
  cameraErrors(s, cp, ca);
  EXPECT_LT(mp, 0.004);
  EXPECT_LT(ma, 0.5);
  EXPECT_LT(cp, 0.015);
  EXPECT_LT(ca, 0.5);
  std::cout << "rigid whole history: " << s.corners << " corners, RMS "
            << std::sqrt(run.action.getOptimizer().meanError / 2.0) << " px, markers " << 1000 * mp << " mm "
            << ma << " deg, cameras " << 1000 * cp << " mm " << ca << " deg" << std::endl;

  for (std::size_t i = 0; i < s.markers.size(); ++i) {
    const int want = int(i) == o.fixedMarker ? Marker::FIXED : Marker::BUNDLED;
    EXPECT_EQ(s.markers[i]->getAlignmentState().getId(), want) << i;
    EXPECT_DOUBLE_EQ(s.markers[i]->getSRt().getSimilarityTransform().getScale(), 1.0);
  }
  // The FIXED marker did not move.
  EXPECT_LT((toEigen(s.markers[0]->getSRt().getSimilarityTransform().getTranslation()) - s.markerT[0]).norm(), 1e-12);
  for (auto it = s.history->framesBegin(historyFrameClass()); it != s.history->framesEnd(historyFrameClass()); ++it) {
    const Camera& c = it->second.item->getCamera();
    EXPECT_TRUE(c.getExtrinsicData().isValid());
    EXPECT_NEAR(c.getExtrinsicData().getRotation().norm(), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(c.getIntrinsicData().getK()(0, 0), 600.0);
  }
  // The markers of the newest frame carry their RMS reprojection error.
  SparseFrameHistory::FramePosition last;
  ASSERT_TRUE(s.history->getLastFrame(last, 0));
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
  int seen = 0;
  for (auto l = last->second.relationMap->begin(rClass); l != last->second.relationMap->end(rClass); ++l) {
    const double e = s.markers[std::size_t(l->first)]->getReprojectionError();
    EXPECT_GT(e, 0.0);
    EXPECT_LT(e, 1.5);
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

TEST(MarkerBAHistory, WholeHistoryWithScale) {
  SceneOptions o;
  o.sampleSide = 0.09;   // the samples describe 0.09 m, the corners show 0.1 m
  o.startScale = 1.1;
  Scene s = makeScene(o);
  BARun run(s.history);
  run.set("SingleMarkerAdjustment", "1");  // with ExtrOnly off: the whole history
  run.set("ExtrOnly", "0");
  ASSERT_TRUE(run.action.apply(run.scope));
  EXPECT_TRUE(converged(run.action.getOptimizer().status)) << run.action.getOptimizer().status;
  for (std::size_t i = 0; i < s.markers.size(); ++i) {
    const double scale = s.markers[i]->getSRt().getSimilarityTransform().getScale();
    EXPECT_NEAR(scale / s.trueScale, 1.0, 0.005) << i;
  }
  double mp, ma;
  markerErrors(s, mp, ma);
  EXPECT_LT(mp, 0.004);
  EXPECT_LT(ma, 0.5);
}

// The visibility-based Schur complement with four corners per marker-frame
// pair takes the same steps as the dense one.
TEST(MarkerBAHistory, SparseSchurEqualsDense) {
  SceneOptions o;
  o.frames = 60;
  double cost[2];
  int32_t status[2];
  for (int sparse = 0; sparse < 2; ++sparse) {
    Scene s = makeScene(o);
    BARun run(s.history);
    run.set("SingleMarkerAdjustment", "0");
    run.set("UseSparseMult", sparse ? "1" : "0");
    run.set("MaxLMIter", "4");
    run.set("MinErrDiff", "0");
    ASSERT_TRUE(run.action.apply(run.scope));
    cost[sparse] = run.action.getOptimizer().meanError;
    status[sparse] = run.action.getOptimizer().status;
  }
  EXPECT_EQ(status[0], status[1]);
  EXPECT_NEAR(cost[0], cost[1], 1e-9 * cost[0]);
}

TEST(MarkerBAHistory, SetUpArrays) {
  SceneOptions o;
  o.markersX = 3;
  o.markersY = 1;
  o.frames = 6;
  o.standEvery = 0;
  o.fixedMarker = 0;
  o.radius = 0.2;
  o.patchX = 0.6;
  o.heightLow = o.heightHigh = 2.0;  // every marker in every frame
  Scene s = makeScene(o);
  ASSERT_EQ(s.corners, 3u * 6u * 4u);
  // Marker 1 LOCAL (left out), marker 0 FIXED (small id, placed last),
  // marker 2 ALIGNED.
  s.markers[1]->setAlignmentState(Marker::LOCAL);
  SLMOMMarkerBAExtrOnly model;
  model.setSFHData(s.history, true);
  ASSERT_EQ(model.markerIds, (std::vector<uint32_t>{2, 0}));
  EXPECT_EQ(model.iNbA_Anch, 1);
  EXPECT_EQ(model.paramsB.size(), 6u);
  EXPECT_EQ(model.frameIds, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(model.paramsD.size(), 1u);
  EXPECT_EQ(model.paramsD[0], (std::vector<double>{600, 600, 320, 240}));
  EXPECT_EQ(model.paramsC.size(), 8u);
  for (std::size_t k = 0; k < model.measurements.size(); ++k) {
    EXPECT_EQ(model.skipA[k], model.indexA[k] == 1);
    EXPECT_EQ(model.indexC[k] / 4, model.indexA[k]);
  }
  const std::size_t all = model.measurements.size();
  EXPECT_GT(all, 0u);

  // Twice the same history gives the same arrays.
  SLMOMMarkerBAExtrOnly again;
  again.setSFHData(s.history, true);
  EXPECT_EQ(again.paramsA, model.paramsA);
  EXPECT_EQ(again.measurements, model.measurements);
  EXPECT_EQ(again.indexC, model.indexC);

  // Outlier tag 2 drops a relation of the rigid model only; a cleared flag
  // drops its point but keeps the later indices; w != 1 is divided; a
  // relation with three points is refused with a warning.
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
  auto frame0 = s.history->findFrame(historyFrameClass(), 0);
  auto rel = [&](int32_t entity) {
    auto l = frame0->second.relationMap->find(rClass, entity);
    return std::dynamic_pointer_cast<SFHMarkerRelationFeature>(l->second.relationFeature);
  };
  ASSERT_TRUE(rel(2) && rel(0));
  rel(2)->setMarkerState(2);
  rel(0)->getInlierFlags()[1] = false;
  auto& p = rel(0)->getMeasurements()[2];
  const double ux = p.x(), uy = p.y();
  p = HomgPoint2T<double>(2 * ux, 2 * uy, 2.0);
  model.setSFHData(s.history, true);
  EXPECT_EQ(model.measurements.size(), all - 4 - 1);
  SLMOMMarkerBA scaled;
  scaled.setSFHData(s.history);
  EXPECT_EQ(scaled.measurements.size(), all - 1);
  EXPECT_EQ(scaled.iNbA_Anch, 1);
  bool found = false;
  for (std::size_t k = 0; k < model.measurements.size(); ++k)
    if (model.indexA[k] == 1 && model.indexB[k] == 0) {
      EXPECT_NE(model.indexC[k], 4u + 1u);
      if (model.indexC[k] == 4u + 2u) {
        found = true;
        EXPECT_DOUBLE_EQ(model.measurements[k][0], ux);
        EXPECT_DOUBLE_EQ(model.measurements[k][1], uy);
      }
    }
  EXPECT_TRUE(found);

  rel(0)->getMeasurements().pop_back();
  rel(0)->getInlierFlags().pop_back();
  Testing::LogCapture log;
  scaled.setSFHData(s.history);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("SLMOMMarkerBA: marker 0 has 4 samples but 3 image points; relation skipped"),
            std::string::npos);
}

TEST(MarkerBAHistory, ActionPaths) {
  struct Case {
    const char* name;
    std::string expect;
  };
  // No history under the key.
  {
    auto data = std::make_shared<DataSet>();
    SFHMarkerBundleAdjustAction action;
    action.setKey(0, "SFH");
    Testing::LogCapture log;
    EXPECT_TRUE(action.apply(ActionScope(data, nullptr)));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("SFHMarkerBundleAdjustAction: No FrameHistory found in the dataset, so there is "
                                "nothing to compute. Returning true!"),
              std::string::npos);
  }
  // An empty history.
  {
    BARun run(std::make_shared<SparseFrameHistory>());
    Testing::LogCapture log;
    EXPECT_TRUE(run.action.apply(run.scope));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("SFHMarkerBundleAdjustAction: No last frame in Framehistory!"), std::string::npos);
  }
  // An invalid newest frame is removed with its relations; the markers stay.
  {
    SceneOptions o;
    o.frames = 5;
    o.markersY = 1;
    Scene s = makeScene(o);
    auto last = s.history->findFrame(historyFrameClass(), 4);
    last->second.item->getCamera().getExtrinsicData().setValid(false);
    BARun run(s.history);
    Testing::LogCapture log;
    EXPECT_TRUE(run.action.apply(run.scope));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("SFHMarkerBundleAdjustAction: Last Frame is not valid!"), std::string::npos);
    EXPECT_EQ(s.history->findFrame(historyFrameClass(), 4), s.history->framesEnd(historyFrameClass()));
    EXPECT_EQ(s.history->getEntityFeatures().count(TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>()),
              3);
  }
}

// A run that ends with a non-finite error (status 10) writes nothing back;
// the newest frame's errors are still recomputed.
TEST(MarkerBAHistory, FailedRunWritesNothing) {
  SceneOptions o;
  o.frames = 30;
  Scene s = makeScene(o);
  BARun run(s.history);
  run.set("SingleMarkerAdjustment", "0");
  auto f = s.history->findFrame(historyFrameClass(), 3);
  EuclideanTransform pose = f->second.item->getCamera().getExtrinsicData();
  pose.setTranslation(Vector3(std::nan(""), 0, 1));
  f->second.item->getCamera().setExtrinsicData(pose);
  const Vector3 before = s.markers[1]->getSRt().getSimilarityTransform().getTranslation();
  SparseFrameHistory::FramePosition last;
  ASSERT_TRUE(s.history->getLastFrame(last, 0));
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
  const int32_t seen = last->second.relationMap->begin(rClass)->first;
  s.markers[std::size_t(seen)]->setError(-7.0);
  ASSERT_TRUE(run.action.apply(run.scope));
  EXPECT_EQ(run.action.getOptimizer().status, 10);
  EXPECT_EQ(toEigen(s.markers[1]->getSRt().getSimilarityTransform().getTranslation()), toEigen(before));
  EXPECT_EQ(s.markers[1]->getAlignmentState().getId(), Marker::ALIGNED);
  EXPECT_GT(s.markers[std::size_t(seen)]->getReprojectionError(), 0.0);
}

// A marker of the newest frame whose pose-inlier flag is clear counts no
// point: it keeps the "not measured" error -1, never a NaN.
TEST(MarkerBAHistory, UnmeasuredMarkerKeepsMinusOne) {
  SceneOptions o;
  o.frames = 20;
  Scene s = makeScene(o);
  SparseFrameHistory::FramePosition last;
  ASSERT_TRUE(s.history->getLastFrame(last, 0));
  const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
  const auto seen = std::size_t(last->second.relationMap->begin(rClass)->first);
  s.markers[seen]->setInlier(false);
  s.markers[seen]->setError(3.0);
  BARun run(s.history);
  run.set("SingleMarkerAdjustment", "0");
  ASSERT_TRUE(run.action.apply(run.scope));
  EXPECT_EQ(s.markers[seen]->getReprojectionError(), -1.0);
}

// Steps that fail more often than MaxFailureCnt allows end the run with
// status 9: as after status 10, neither markers nor frame cameras change,
// in the whole-history and in the single-marker mode.
TEST(MarkerBAHistory, RunEndingOnFailedStepsWritesNothing) {
  for (const char* single : {"0", "1"}) {
    SCOPED_TRACE(testing::Message() << "SingleMarkerAdjustment " << single);
    SceneOptions o;
    o.frames = 30;
    Scene s = makeScene(o);
    BARun run(s.history);
    run.set("SingleMarkerAdjustment", single);
    // Neither a small error gain nor a small update ends the run, and the
    // first rejected step is one too many.
    run.set("MinErrDiff", "-1");
    run.set("MaxFailureCnt", "0");
    run.set("MinParameterUpdateRatio", "-1");
    run.set("MaxLMIter", "1000");
    const Vector3 before = s.markers[1]->getSRt().getSimilarityTransform().getTranslation();
    auto f = s.history->findFrame(historyFrameClass(), 3);
    const Vector3 camera = f->second.item->getCamera().getExtrinsicData().getTranslation();
    ASSERT_TRUE(run.action.apply(run.scope));
    EXPECT_EQ(run.action.getOptimizer().status, 9);
    EXPECT_EQ(toEigen(s.markers[1]->getSRt().getSimilarityTransform().getTranslation()), toEigen(before));
    EXPECT_EQ(s.markers[1]->getAlignmentState().getId(), Marker::ALIGNED);
    EXPECT_EQ(toEigen(f->second.item->getCamera().getExtrinsicData().getTranslation()), toEigen(camera));
  }
}

// FIXED markers are anchors in both whole-history models: in line-search
// mode (no initial damping) the reduced system stays regular and the run
// converges to the truth, and a history whose markers are all FIXED runs no
// optimisation (status 7) and moves nothing.
TEST(MarkerBAHistory, FixedMarkersAreAnchorsInBothModels) {
  for (const char* extrOnly : {"1", "0"}) {
    SCOPED_TRACE(std::string("ExtrOnly ") + extrOnly);
    SceneOptions o;
    {
      Scene s = makeScene(o);
      BARun run(s.history);
      run.set("SingleMarkerAdjustment", "0");
      run.set("ExtrOnly", extrOnly);
      run.set("InitDampFac", "0");
      ASSERT_TRUE(run.action.apply(run.scope));
      EXPECT_TRUE(converged(run.action.getOptimizer().status)) << run.action.getOptimizer().status;
      double mp, ma;
      markerErrors(s, mp, ma);
      EXPECT_LT(mp, 0.004);
      EXPECT_LT(ma, 0.5);
      std::cout << "line search: status " << run.action.getOptimizer().status << ", markers within " << 1000 * mp
                << " mm, " << ma << " deg" << std::endl;
    }
    {
      Scene s = makeScene(o);
      for (auto& m : s.markers) m->setUseForInit(true);
      const EuclideanTransform before =
          s.history->findFrame(frameClass(), 3)->second.item->getCamera().getExtrinsicData();
      BARun run(s.history);
      run.set("SingleMarkerAdjustment", "0");
      run.set("ExtrOnly", extrOnly);
      run.set("InitDampFac", "0");
      run.action.apply(run.scope);
      EXPECT_EQ(run.action.getOptimizer().status, 7);
      for (auto& m : s.markers) EXPECT_EQ(m->getAlignmentState(), Marker::FIXED);
      const EuclideanTransform after =
          s.history->findFrame(frameClass(), 3)->second.item->getCamera().getExtrinsicData();
      EXPECT_EQ(toEigen(after.getTranslation()), toEigen(before.getTranslation()));
    }
  }
}
