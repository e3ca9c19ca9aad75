// One ALIGNED marker adjusted against the BUNDLED and FIXED markers seen
// with it: the set-up's selection of anchors, frames and measurements, the
// write-back, and the action's default mode on a generated scene.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "DataBases/KRVDataSet.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "experimental/KRVSFHMarkerBundleAdjustAction.h"
#include "MarkerBATestScene.h"

using namespace KRV;
using namespace MarkerBATest;

namespace {

int32_t frameClass() { return TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(); }
int32_t relationClass() { return TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>(); }

// The link of marker `entity` in frame `frameId`.
SLMOMMarkerBAExtrOnly::Link linkOf(Scene& s, int32_t frameId, int32_t entity) {
  auto frame = s.history->findFrame(frameClass(), frameId);
  return frame->second.relationMap->find(relationClass(), entity);
}

std::shared_ptr<SFHMarkerRelationFeature> relationOf(Scene& s, int32_t frameId, int32_t entity) {
  return std::dynamic_pointer_cast<SFHMarkerRelationFeature>(linkOf(s, frameId, entity)->second.relationFeature);
}

// Three markers in a row seen by every frame: 0 FIXED, 1 BUNDLED, 2 ALIGNED.
Scene smallScene(int frames = 4) {
  SceneOptions o;
  o.markersX = 3;
  o.markersY = 1;
  o.patchX = 0.6;
  o.standEvery = 0;
  o.frames = frames;
  o.radius = 0.2;
  o.heightLow = o.heightHigh = 2.0;
  Scene s = makeScene(o);
  s.markers[1]->setAlignmentState(Marker::BUNDLED);
  return s;
}

}  // namespace

TEST(SingleMarkerAdjustment, SelectionAndMeasurements) {
  Scene s = smallScene();
  ASSERT_EQ(s.corners, 3u * 4u * 4u);
  // Frame 0 has other intrinsics than the rest: the first selected frame's
  // count.
  {
    auto f0 = s.history->findFrame(frameClass(), 0);
    IntrinsicData::Matrix3 K = f0->second.item->getCamera().getIntrinsicData().getK();
    K(0, 0) = 700.0;
    const EuclideanTransform pose = f0->second.item->getCamera().getExtrinsicData();
    f0->second.item->setCamera(Camera(IntrinsicData(Resolution(640, 480), K), pose));
  }
  SLMOMMarkerBAExtrOnly model;
  model.setSFHSingleMarkerData(linkOf(s, 0, 2), true);
  EXPECT_EQ(model.paramsD, (std::vector<std::vector<double>>{{700, 600, 320, 240}}));
  // The adjusted marker first, then the anchors as met (frame 0: 0, 1);
  // every anchor once although seen in every frame.
  EXPECT_EQ(model.markerIds, (std::vector<uint32_t>{2, 0, 1}));
  EXPECT_EQ(model.iNbA_Anch, 2);
  EXPECT_EQ(model.iNbB_Anch, 0);
  EXPECT_EQ(model.frameIds, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(model.measurements.size(), 3u * 4u * 4u);
  for (std::size_t k = 0; k < model.measurements.size(); ++k) EXPECT_EQ(model.skipA[k], model.indexA[k] != 0);

  struct Row {
    const char* name;
    int adjustedTag;  // tag of marker 2's relation in frame 1
    int anchorTag;    // tag of both anchors' relations in frame 2
    bool ignore;
    std::vector<uint32_t> frames;
    std::size_t measurements;
  } rows[] = {
      {"adjusted tagged 2: frame left out", 2, 0, true, {0, 2, 3}, 48 - 4 - 8},
      {"adjusted tagged 1: frame kept, its points not", 1, 0, true, {0, 1, 2, 3}, 48 - 4},
      {"anchors tagged 1: no anchor in frame 2", 0, 1, true, {0, 1, 3}, 48 - 12},
      {"tags ignored", 2, 2, false, {0, 1, 2, 3}, 48},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    relationOf(s, 1, 2)->setMarkerState(r.adjustedTag);
    relationOf(s, 2, 0)->setMarkerState(r.anchorTag);
    relationOf(s, 2, 1)->setMarkerState(r.anchorTag);
    model.setSFHSingleMarkerData(linkOf(s, 0, 2), r.ignore);
    EXPECT_EQ(model.frameIds, r.frames);
    EXPECT_EQ(model.measurements.size(), r.measurements);
    relationOf(s, 1, 2)->setMarkerState(0);
    relationOf(s, 2, 0)->setMarkerState(0);
    relationOf(s, 2, 1)->setMarkerState(0);
  }
}

TEST(SingleMarkerAdjustment, RefusalsAndWriteBack) {
  Scene s = smallScene();
  SLMOMMarkerBAExtrOnly model;
  model.verbose = true;

  // A marker relation to an entity that is no marker.
  {
    auto point = s.history->createEntityFeature<SFHHomgPointEntityFeature>(50);
    auto frame = s.history->findFrame(frameClass(), 0);
    s.history->createRelationFeature<SFHMarkerRelationFeature>(frame, point);
    testing::internal::CaptureStdout();
    model.setSFHSingleMarkerData(linkOf(s, 0, 50), true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "casting failure!!\n");
    EXPECT_TRUE(model.paramsA.empty());
    EXPECT_TRUE(model.measurements.empty());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(model.getSFHSingleMarkerData(linkOf(s, 0, 2)));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "getSFHSingleMarkerData(): index mismatch!!\n");
  }
  // Seen only with markers that are no anchors.
  {
    s.markers[1]->setAlignmentState(Marker::ALIGNED);
    s.markers[0]->setUseForInit(false);
    s.markers[0]->setAlignmentState(Marker::LOCAL);
    Testing::LogCapture log;
    model.setSFHSingleMarkerData(linkOf(s, 0, 2), true);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("SSLMOMMarkerBAExtrOnly::setSFHSingleMarkerData,  couldn't find any related frame"),
              std::string::npos);
    EXPECT_EQ(model.markerIds, (std::vector<uint32_t>{2}));
    EXPECT_TRUE(model.paramsB.empty());
    EXPECT_TRUE(model.measurements.empty());
    s.markers[0]->setUseForInit(true);
    s.markers[1]->setAlignmentState(Marker::BUNDLED);
  }
  // Write-back: the other marker's link is refused; the own one writes the
  // block with scale 1 and makes the marker BUNDLED.
  model.setSFHSingleMarkerData(linkOf(s, 0, 2), true);
  model.paramsA[0][9] = 0.5;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(model.getSFHSingleMarkerData(linkOf(s, 0, 1)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "getSFHSingleMarkerData(): index mismatch!!\n");
  EXPECT_TRUE(model.getSFHSingleMarkerData(linkOf(s, 0, 2)));
  const SimilarityTransform& sRt = s.markers[2]->getSRt().getSimilarityTransform();
  EXPECT_DOUBLE_EQ(sRt.getTranslation()[0], 0.5);
  EXPECT_DOUBLE_EQ(sRt.getScale(), 1.0);
  EXPECT_EQ(s.markers[2]->getAlignmentState().getId(), Marker::BUNDLED);
  EXPECT_TRUE(s.markers[2]->isCorrespondencesDirty());
  // A FIXED marker adjusted on its own stays FIXED.
  model.setSFHSingleMarkerData(linkOf(s, 0, 0), true);
  EXPECT_TRUE(model.getSFHSingleMarkerData(linkOf(s, 0, 0)));
  EXPECT_EQ(s.markers[0]->getAlignmentState().getId(), Marker::FIXED);
}

TEST(SingleMarkerAdjustment, ErrorPrint) {
  Scene s = smallScene(2);
  SLMOMMarkerBAExtrOnly model;
  model.setSFHSingleMarkerData(linkOf(s, 0, 2), true);
  testing::internal::CaptureStdout();
  model.printSFHSingleMarkerErrors();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  model.verbose = true;
  // Drop the last corner of frame 1: its run of three is not printed.
  relationOf(s, 1, 2)->getInlierFlags()[3] = false;
  model.setSFHSingleMarkerData(linkOf(s, 0, 2), true);
  testing::internal::CaptureStdout();
  model.printSFHSingleMarkerErrors();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("error for frm#0: ->", 0), 0u) << out;
  EXPECT_EQ(out.find("frm#1"), std::string::npos) << out;
}

// The action's defaults: each ALIGNED marker of the newest frame against
// the adjusted ones; the marker becomes BUNDLED near the truth and the
// frame cameras keep their poses.
TEST(SingleMarkerAdjustment, ActionDefaultMode) {
  SceneOptions o;
  o.frames = 40;
  o.markerOffset = 0.0;
  o.markerAngle = 0.0;
  Scene s = makeScene(o);
  for (std::size_t i = 1; i < s.markers.size(); ++i) s.markers[i]->setAlignmentState(Marker::BUNDLED);
  // Marker 4 (seen in the newest frame) starts 1 cm and 1 degree off.
  SparseFrameHistory::FramePosition last;
  ASSERT_TRUE(s.history->getLastFrame(last, 0));
  const int32_t target = last->second.relationMap->begin(relationClass())->first == 0
                             ? std::next(last->second.relationMap->begin(relationClass()))->first
                             : last->second.relationMap->begin(relationClass())->first;
  const std::size_t t = std::size_t(target);
  std::mt19937 rng(1);
  s.markers[t]->setAlignmentState(Marker::ALIGNED);
  s.markers[t]->getSRt().getSimilarityTransform() =
      similarity(rodrigues(randomRotation(rng, 1.0)) * s.markerR[t], s.markerT[t] + randomOffset(rng, 0.01), 1.0);
  const EuclideanTransform cameraBefore = last->second.item->getCamera().getExtrinsicData();

  auto data = std::make_shared<DataSet>();
  data->set("SFH", s.history);
  SFHMarkerBundleAdjustAction action;
  action.setKey(0, "SFH");
  ASSERT_TRUE(action.apply(ActionScope(data, nullptr)));
  const int32_t status = action.getOptimizer().status;
  EXPECT_TRUE(status == 1 || status == 2 || status == 3) << status;
  EXPECT_EQ(s.markers[t]->getAlignmentState().getId(), Marker::BUNDLED);
  const SimilarityTransform& sRt = s.markers[t]->getSRt().getSimilarityTransform();
  EXPECT_LT((toEigen(sRt.getTranslation()) - s.markerT[t]).norm(), 0.005);
  EXPECT_LT(angleDeg(toEigen(sRt.getRotationMatrix()), s.markerR[t]), 0.5);
  EXPECT_EQ(toEigen(last->second.item->getCamera().getExtrinsicData().getTranslation()),
            toEigen(cameraBefore.getTranslation()));
  // This mode stores no reprojection errors.
  EXPECT_EQ(s.markers[t]->getReprojectionError(), -1.0);
}
