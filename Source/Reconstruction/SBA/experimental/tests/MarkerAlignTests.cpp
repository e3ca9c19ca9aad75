// Marker alignment: one LOCAL marker (identity local frame) observed from
// known cameras, its per-frame pose solutions and corners generated with
// noise; the three procedures against the truth, with outliers, and the
// action's admission of candidates.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Actions/KRVLMOMMarkerAlign.h"
#include "Actions/KRVSFHMarkerAlignAction.h"
#include "DataBases/KRVDataSet.h"
#include "Math/KRVRotationFunctions.h"
#include "MarkerAlignTestScene.h"

using namespace KRV;
using namespace MarkerBATest;

namespace {

struct AlignScene : AlignObservations {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  SFHMarkerAlignAction action;

  AlignScene(int nFrames, double sampleSide, int badCorners = 0, int badPoses = 0, unsigned seed = 3)
      : AlignObservations(nFrames, sampleSide, badCorners, badPoses, seed) {
    data->set("SFH", history);
    action.setKey(0, "SFH");
    set("Verbose", "0");
  }

  void set(const std::string& name, const std::string& value) {
    ASSERT_TRUE(action.getAttributes().setAttributeS(name, value)) << name;
  }
  void apply() { EXPECT_TRUE(action.apply(ActionScope(data, nullptr))); }
  double positionError() const {
    return (toEigen(marker->getSRt().getSimilarityTransform().getTranslation()) - Mt).norm();
  }
  double angleError() const {
    return angleDeg(toEigen(marker->getSRt().getSimilarityTransform().getRotationMatrix()), MR);
  }
};

}  // namespace

TEST(MarkerAlign, ModelJacobianAndData) {
  LMOMMarkerAlign model;
  std::mt19937 rng(2);
  std::vector<double> p = {1.1};
  const Eigen::Matrix3d R = rodrigues(randomRotation(rng, 30));
  for (int k = 0; k < 9; ++k) p.push_back(R(k / 3, k % 3));
  p.insert(p.end(), {0.1, -0.05, 0.2});
  std::vector<double> rec;
  const Eigen::Matrix3d Rc = rodrigues(randomRotation(rng, 20));
  for (int k = 0; k < 9; ++k) rec.push_back(Rc(k / 3, k % 3));
  rec.insert(rec.end(), {0.05, 0.02, 1.3, 0.04, -0.03, 0.0});
  model.fx = 600;
  model.fy = 610;
  model.cx = 320;
  model.cy = 240;
  double pred[2], J[14];
  ASSERT_TRUE(model.predictWithJacobian(p.data(), rec.data(), pred, J));
  for (int k = 0; k < 7; ++k) {
    double up[2], dn[2], d[7] = {0, 0, 0, 0, 0, 0, 0};
    std::vector<double> a = p, b = p;
    d[k] = 1e-6;
    model.updateParameters(d, a.data());
    d[k] = -1e-6;
    model.updateParameters(d, b.data());
    model.predict(a.data(), rec.data(), up);
    model.predict(b.data(), rec.data(), dn);
    EXPECT_NEAR(J[k], (up[0] - dn[0]) / 2e-6, 1e-4) << k;
    EXPECT_NEAR(J[7 + k], (up[1] - dn[1]) / 2e-6, 1e-4) << k;
  }

  // Four measurements per usable observation: not those without a pose,
  // with an invalid frame camera or an undetected corner among the four.
  AlignScene s(6, 0.1);
  s.relations[1]->resetSolution1();
  s.frames[2]->second.item->getCamera().getExtrinsicData().setValid(false);
  s.relations[3]->getInlierFlags()[2] = false;
  bool ok = false;
  model.setMarkerData(typedItem<SFHMarkerEntityFeature>(s.entity, ok), pinhole().getK());
  EXPECT_EQ(model.frameIds, (std::vector<int32_t>{0, 4, 5}));
  EXPECT_EQ(model.measurements.size(), 3u * 4u * 2u);
  EXPECT_EQ(model.records.size(), 3u * 4u * 15u);
  EXPECT_EQ(model.params[0], 1.0);
}

TEST(MarkerAlign, WithScaleAgainstTruth) {
  AlignScene s(40, 0.09);
  s.apply();
  EXPECT_EQ(s.marker->getAlignmentState().getId(), Marker::ALIGNED);
  EXPECT_NEAR(s.marker->getSRt().getSimilarityTransform().getScale() / s.scale, 1.0, 0.005);
  EXPECT_LT(s.positionError(), 0.002);
  EXPECT_LT(s.angleError(), 0.3);
  EXPECT_TRUE(s.marker->isCorrespondencesDirty());
}

TEST(MarkerAlign, WithScaleRefusals) {
  // Exactly MinNumberOfFrames usable observations: admitted, not enough.
  {
    AlignScene s(12, 0.1);
    s.apply();
    EXPECT_EQ(s.marker->getAlignmentState().getId(), Marker::LOCAL);
    EXPECT_EQ(toEigen(s.marker->getSRt().getSimilarityTransform().getTranslation()), Eigen::Vector3d::Zero());
  }
  // Without outlier tagging the size-mismatch line is printed and the
  // marker accepted.
  {
    AlignScene s(20, 0.1);
    s.set("Verbose", "1");
    testing::internal::CaptureStdout();
    s.apply();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Size mismatch for outlier debug: #f=20 #m0\n"), std::string::npos);
    EXPECT_EQ(s.marker->getAlignmentState().getId(), Marker::ALIGNED);
  }
  // The iteration limit is a failure: the initial estimate stays, LOCAL.
  {
    AlignScene s(20, 0.1);
    s.set("LMMaxIter", "1");
    s.set("LMMinErrDiff", "0");
    s.set("LMMinParameterUpdateRatio", "0");
    s.apply();
    EXPECT_EQ(s.marker->getAlignmentState().getId(), Marker::LOCAL);
    EXPECT_LT(s.positionError(), 0.02);
  }
  // 60 % of the observations with shifted corners: back to initSimTrans.
  {
    AlignScene s(20, 0.1, 12);
    s.set("LMTagOutliers", "1");
    s.apply();
    EXPECT_EQ(s.marker->getAlignmentState().getId(), Marker::LOCAL);
    EXPECT_EQ(toEigen(s.marker->getSRt().getSimilarityTransform().getTranslation()), Eigen::Vector3d(9, 9, 9));
  }
}

TEST(MarkerAlign, NoScaleProcedures) {
  struct Row {
    const char* name;
    bool allSolutions;
  } rows[] = {{"alignNoScale", false}, {"alignNoScaleAllSolutions", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Five observations with wrong poses and moved corners.
    AlignScene s(20, 0.1, 5, 5);
    s.set("ScaleFixed", "1");
    s.set("PseudoRansacMethod", r.allSolutions ? "1" : "0");
    s.apply();
    EXPECT_EQ(s.marker->getAlignmentState().getId(), Marker::ALIGNED);
    EXPECT_LT(s.positionError(), 0.005);
    EXPECT_LT(s.angleError(), 0.6);
    for (std::size_t f = 0; f < s.relations.size(); ++f)
      EXPECT_EQ(s.relations[f]->getMarkerState(), f < 5 ? 2 : 0) << f;
  }
}

TEST(MarkerAlign, AllSolutionsSwapsCameras) {
  AlignScene s(20, 0.1);
  // Frames 3 and 4 hold a wrong camera, the right one as alternative; frame
  // 5 a wrong one without alternative.
  for (int f : {3, 4, 5}) {
    SFHFrame& frame = *s.frames[std::size_t(f)]->second.item;
    const Camera right = frame.getCamera();
    EuclideanTransform wrong = right.getExtrinsicData();
    wrong.setTranslation(wrong.getTranslation() + Vector3(0.1, 0, 0));
    frame.setCamera(Camera(right.getIntrinsicData(), wrong));
    if (f != 5) frame.setAlternativeSolution(right);
  }
  s.set("ScaleFixed", "1");
  s.set("Verbose", "1");
  testing::internal::CaptureStdout();
  s.apply();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.marker->getAlignmentState().getId(), Marker::ALIGNED);
  EXPECT_NE(out.find("3:1:1 4:1:1 5:0:0 "), std::string::npos) << out;
  for (int f : {3, 4}) {
    const auto& pose = s.frames[std::size_t(f)]->second.item->getCamera().getExtrinsicData();
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    const double phi = 2 * M_PI * f / 20;
    lookAt(s.Mt + Eigen::Vector3d(0.6 * std::cos(phi), 0.6 * std::sin(phi), 0.8), s.Mt, R, t);
    EXPECT_LT((toEigen(pose.getTranslation()) - t).norm(), 1e-9) << f;
  }
  EXPECT_EQ(s.relations[5]->getMarkerState(), 2);
}

TEST(MarkerAlign, Admission) {
  struct Row {
    const char* name;
    const char* attribute;
    const char* value;
    bool aligned;
  } rows[] = {
      {"defaults", "MinNumberOfFrames", "12", true},
      {"negative MinNumberOfFrames admits none", "MinNumberOfFrames", "-1", false},
      {"too few key frames", "MinNumberOfKeyFrames", "1", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    AlignScene s(20, 0.1);
    s.set(r.attribute, r.value);
    s.apply();
    EXPECT_EQ(s.marker->getAlignmentState().getId() == Marker::ALIGNED, r.aligned);
  }
  // FIXED and non-LOCAL markers are left alone.
  for (bool fixed : {true, false}) {
    AlignScene s(20, 0.1);
    if (fixed)
      s.marker->setUseForInit(true);
    else
      s.marker->setAlignmentState(Marker::BUNDLED);
    s.apply();
    EXPECT_EQ(s.marker->getAlignmentState().getId(), fixed ? Marker::FIXED : Marker::BUNDLED);
    EXPECT_EQ(toEigen(s.marker->getSRt().getSimilarityTransform().getTranslation()), Eigen::Vector3d::Zero());
  }
}

namespace {

// Rewrites the scene's observations with exact values: the marker at the
// world origin (identity pose), camera f with rotation I at cameraT[f], its
// marker solution 1 with rotation solutionR[f] and translation cameraT[f],
// and the corners as the true camera sees them.
void makeExact(AlignScene& s, const std::vector<Eigen::Vector3d>& cameraT,
               const std::vector<Eigen::Matrix3d>& solutionR) {
  for (std::size_t f = 0; f < s.relations.size(); ++f) {
    s.frames[f]->second.item->setCamera(camera(Eigen::Matrix3d::Identity(), cameraT[f]));
    auto& rel = *s.relations[f];
    rel.setSolution1(EuclideanTransform(toOXM(cameraT[f]), rotationMatrixToQuaternion(toOXM(solutionR[f])), true));
    const Eigen::Matrix3d flipped = rodrigues(Eigen::Vector3d(0.5, 0, 0));
    rel.setSolution2(EuclideanTransform(toOXM(cameraT[f]), rotationMatrixToQuaternion(toOXM(flipped)), true));
    std::vector<HomgPoint2T<double>> corners;
    for (const Eigen::Vector3d& x : {Eigen::Vector3d(-0.05, -0.05, 0), Eigen::Vector3d(0.05, -0.05, 0),
                                     Eigen::Vector3d(0.05, 0.05, 0), Eigen::Vector3d(-0.05, 0.05, 0)}) {
      const Eigen::Vector3d P = x + cameraT[f];
      corners.emplace_back(600 * P.x() / P.z() + 320, 600 * P.y() / P.z() + 240, 1.0);
    }
    rel.getMeasurements() = corners;
  }
}

}  // namespace

// alignNoScale: among candidates with the same inlier count the last one
// wins, even when its error is the largest.
TEST(MarkerAlign, NoScaleLastEqualCandidateWins) {
  AlignScene s(6, 0.1);
  std::vector<Eigen::Vector3d> t;
  std::vector<Eigen::Matrix3d> R;
  for (int f = 0; f < 6; ++f) {
    t.emplace_back(0.02 * f - 0.05, 0.01 * f, 0.8 + 0.05 * f);
    // Every candidate explains every observation within the threshold; the
    // last one is the worst.
    R.push_back(rodrigues(Eigen::Vector3d(0, 0, f == 5 ? 0.01 : 0.001 * f)));
  }
  makeExact(s, t, R);
  s.set("ScaleFixed", "1");
  s.set("PseudoRansacMethod", "0");
  s.set("MinNumberOfFrames", "5");
  s.set("LMOutlierThres", "10");
  s.apply();
  ASSERT_EQ(s.marker->getAlignmentState().getId(), Marker::ALIGNED);
  EXPECT_LT(angleDeg(toEigen(s.marker->getSRt().getSimilarityTransform().getRotationMatrix()), R[5]), 1e-9);
  for (const auto& rel : s.relations) EXPECT_EQ(rel->getMarkerState(), 0);
}

// alignNoScaleAllSolutions: an observation that only its frame's alternative
// camera could explain, in a frame without one, prints "NOALTERNATIVE:",
// keeps its camera and becomes an outlier. Camera 5 sits in the marker's
// plane, so its own camera projects every corner to infinity.
TEST(MarkerAlign, AllSolutionsWithoutAlternativeKeepsCamera) {
  AlignScene s(6, 0.1);
  std::vector<Eigen::Vector3d> t;
  std::vector<Eigen::Matrix3d> R(6, Eigen::Matrix3d::Identity());
  for (int f = 0; f < 5; ++f) t.emplace_back(0.02 * f - 0.05, 0.01 * f, 0.8 + 0.05 * f);
  t.emplace_back(0.0, 0.0, 0.0);
  makeExact(s, t, R);
  // Its solution and corners are those of a camera 1 m in front.
  const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
  s.relations[5]->setSolution1(EuclideanTransform(Vector3(0, 0, 1), rotationMatrixToQuaternion(toOXM(I)), true));
  s.relations[5]->getMeasurements() = {HomgPoint2T<double>(290, 210, 1), HomgPoint2T<double>(350, 210, 1),
                                       HomgPoint2T<double>(350, 270, 1), HomgPoint2T<double>(290, 270, 1)};
  s.set("ScaleFixed", "1");
  s.set("PseudoRansacMethod", "1");
  s.set("MinNumberOfFrames", "5");
  s.set("MinNumberInliers", "5");
  s.set("Verbose", "1");
  ASSERT_FALSE(s.frames[5]->second.item->hasAlternativeSolution());
  testing::internal::CaptureStdout();
  s.apply();
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(s.marker->getAlignmentState().getId(), Marker::ALIGNED);
  EXPECT_NE(out.find("0:0:1 1:0:1 2:0:1 3:0:1 4:0:1 5:NOALTERNATIVE:0 "), std::string::npos) << out;
  EXPECT_EQ(toEigen(s.frames[5]->second.item->getCamera().getExtrinsicData().getTranslation()),
            Eigen::Vector3d::Zero());
  EXPECT_EQ(s.relations[5]->getMarkerState(), 2);
  // The marker stays where the five consistent observations put it.
  EXPECT_LT(toEigen(s.marker->getSRt().getSimilarityTransform().getTranslation()).norm(), 1e-12);
}
