// PoseLMAction: robust refinement with outlier tagging, the validity rules,
// the deprecated numeric "RobustifierType" and the stop-reason names.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "Actions/KRVActionPipe.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVXMLSupport.h"
#include "Math/KRVRotationFunctions.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/PoseCalculation/KRVPoseLMAction.h"

using namespace KRV;
using KRV::Testing::CapturedLog;
using Vector3 = OXM::Math::VectorF<double, 3>;
using Matrix3 = OXM::Math::MatrixF<double, 3, 3>;

namespace {

IntrinsicData lmCamera() { return IntrinsicData(Resolution(640, 480), 1.25, 1.6, 0.5, 0.5, 0.0); }

// The truth shared by the fixture and the checks. The axis is normalized because AngleAxisd
// expects a unit vector.
const Eigen::Matrix3d kTruthR = Eigen::AngleAxisd(0.4, Eigen::Vector3d(0.3, 1.0, -0.2).normalized()).toRotationMatrix();
const Eigen::Vector3d kTruthT(0.1, -0.2, 6.0);

// Copies an Eigen rotation and translation into the library's type entry by entry, and marks the
// pose valid explicitly.
EuclideanTransform pose(const Eigen::Matrix3d& r, const Eigen::Vector3d& t) {
  Matrix3 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = r(i, j);
  EuclideanTransform p;
  p.setRotationMatrix(m);
  p.setTranslation(Vector3(t.x(), t.y(), t.z()));
  p.setValid(true);
  return p;
}

// Holds a data set with intrinsics, correspondences and start pose, plus the action under test.
// `data` must be declared before `scope`, which is built from it. The container is shared with the
// data set, not copied, so inlier flags and errors written by the action can be read here.
struct LMFixture {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  ActionScope scope{data, std::make_shared<ActionPipe>()};
  std::shared_ptr<HomgPointsCovCorrespondencyContainer> container = std::make_shared<HomgPointsCovCorrespondencyContainer>();
  std::set<std::size_t> moved;
  PoseLMAction action;

  // n non-planar points projected by the truth, noise sigma, every tenth one
  // moved by 20 px when `outliers`.
  LMFixture(int n, double sigma, bool outliers, double size = 1.0) {
    std::mt19937 engine(21);
    std::uniform_real_distribution<double> u(-size, size);
    std::normal_distribution<double> g(0.0, sigma);
    const IntrinsicData k = lmCamera();
    for (int i = 0; i < n; ++i) {
      const Eigen::Vector3d p(u(engine), u(engine), u(engine));
      const Eigen::Vector3d c = kTruthR * p + kTruthT;
      // With sigma 0 nothing is drawn for the noise, so after the first point an exact scene has
      // other points than a noisy one, despite the common seed.
      double x = k.getFx() * c.x() / c.z() + k.getCx() + (sigma > 0 ? g(engine) : 0.0);
      double y = k.getFy() * c.y() / c.z() + k.getCy() + (sigma > 0 ? g(engine) : 0.0);
      // For 40 points this hits 3, 13, 23 and 33. Dividing by `size` brings the draw back to
      // -1..1, so the angle covers the full circle while the shift is 20 px in length each time.
      if (outliers && i % 10 == 3) {
        const double angle = u(engine) / size * 3.14159;
        x += 20.0 * std::cos(angle);
        y += 20.0 * std::sin(angle);
        moved.insert(static_cast<std::size_t>(i));
      }
      HomgPointsCovCorrespondency corr(HomgPoint2d(x, y, 1.0), HomgPoint3d(p.x(), p.y(), p.z(), 1.0));
      // The action uses only inliers by default, so unflagged points would leave it without
      // measurements.
      corr.setInlier(true);
      container->push_back(corr);
    }
    auto intrinsics = std::make_shared<IntrinsicDataPerspective>();
    intrinsics->getIntrinsicData() = k;
    data->set("K", intrinsics);
    data->set("C", container);
    // The start: the object turned by 2 degrees about its origin, the
    // translation 2 % longer.
    const Eigen::Matrix3d startR =
        kTruthR *
        Eigen::AngleAxisd(2.0 * 3.141592653589793 / 180.0, Eigen::Vector3d(1, 0.5, 0).normalized()).toRotationMatrix();
    auto start = std::make_shared<ExtrinsicData>();
    // The start depth is 1.02 * 6 = 6.12, so an action that merely passes its input on misses the
    // tolerances on the truth.
    start->setTransform(pose(startR, 1.02 * kTruthT));
    data->set("InputPose", start);
    action.setKey(0, "K");
    action.setKey(1, "C");
  }
  std::shared_ptr<ExtrinsicData> result() { return data->getOrThrow<ExtrinsicData>("ExtrCalcByCorrespondences"); }
  // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, not
  // the calling test.
  void set(const char* name, const char* value) { ASSERT_TRUE(action.getAttributes().setAttributeS(name, value)) << name; }
  std::string get(const char* name) { return action.getAttributes().getAttributeS(name); }
};

}  // namespace

TEST(PoseLMAction, TagsExactlyTheMovedPoints) {
  // An object of 2 units at 6 units with Tukey's loss at the default
  // threshold 2: where most residuals lie beyond a fifth of the threshold
  // the exact Hessian is indefinite, and those steps use the robust weights.
  LMFixture f(40, 0.5, true);
  f.set("RobustifierType", "TUKEY");
  f.set("OutlierThres", "3");
  // Guards the default that this scene depends on; if it changed, the tagging below would no
  // longer test the same case.
  ASSERT_EQ(f.get("RobustifierThres"), "2");
  ASSERT_TRUE(f.action.init(f.scope));
  ASSERT_TRUE(f.action.apply(f.scope));
  const EuclideanTransform refined = f.result()->getTransform();
  EXPECT_TRUE(refined.isValid());
  for (std::size_t i = 0; i < f.container->size(); ++i)
    EXPECT_EQ((*f.container)[i].isInlier(), f.moved.count(i) == 0) << i;
  // 4 of 40 points were moved, so 36 / 40 = 0.9. The text is read as a float because 0.9 has no
  // exact binary form and the comparison is exact.
  EXPECT_EQ(std::stof(f.get("PercentageInliers")), 0.9f);
  EXPECT_LT(std::stod(f.get("MeanReprojectionError")), 10.0);
  const auto t = refined.getTranslation();
  // The start is 0.12 off in depth, more than the tolerance of 0.05, so the check needs a real
  // refinement.
  EXPECT_NEAR(t[2], kTruthT.z(), 0.05);
}

TEST(PoseLMAction, ExactDataAndTheOutlierThresholdEquality) {
  LMFixture f(12, 0.0, false);
  f.set("UseOnlyInliers", "0");
  ASSERT_TRUE(f.action.apply(f.scope));
  EXPECT_TRUE(f.result()->getTransform().isValid());
  EXPECT_NEAR(f.result()->getTransform().getTranslation()[2], kTruthT.z(), 1e-6);
  EXPECT_EQ(f.get("PercentageInliers"), "1");
  // An error of exactly the threshold is an outlier.
  const double e = (*f.container)[0].getReprojectionError();
  // The fixture uses a fixed seed, so this holds the same exact points as `f`, and only the first
  // image point is then shifted.
  LMFixture g(12, 0.0, false);
  g.set("UseOnlyInliers", "0");
  g.set("MinErrDiff", "0");
  (*g.container)[0].get2DPoint().x() += 2.0;
  ASSERT_TRUE(g.action.apply(g.scope));
  const double moved = (*g.container)[0].getReprojectionError();
  std::ostringstream threshold;
  // 17 significant digits bring a double back unchanged from text. With fewer, the threshold could
  // end up slightly above the error and the equality case would be lost.
  threshold.precision(17);
  threshold << moved;
  g.set("OutlierThres", threshold.str().c_str());
  ASSERT_TRUE(g.action.apply(g.scope));
  // The second run starts again from the untouched input pose and must reproduce the error bit for
  // bit; otherwise the next check wouldn't test equality. A point is an inlier only if its error
  // is strictly below the threshold.
  EXPECT_EQ((*g.container)[0].getReprojectionError(), moved);
  EXPECT_FALSE((*g.container)[0].isInlier());
  EXPECT_LT(e, 1e-6);
}

TEST(PoseLMAction, InvalidResults) {
  {
    LMFixture f(7, 0.0, false);
    // A valid pose is placed under the output key first. Seven exact points are too few, so the
    // action has to invalidate this existing object, yet apply still returns true; callers must
    // look at the flag.
    auto result = std::make_shared<ExtrinsicData>();
    result->setTransform(pose(kTruthR, kTruthT));
    f.data->set("ExtrCalcByCorrespondences", result);
    EXPECT_TRUE(f.action.apply(f.scope));
    EXPECT_FALSE(result->getTransform().isValid());
  }
  {
    // One main iteration without the pre-pass: MAXITER_REACHED keeps the
    // refined pose but marks it invalid.
    LMFixture f(20, 0.5, false);
    f.set("ExperimentalIterMethod", "0");
    f.set("MaxLMIter", "1");
    f.set("MinErrDiff", "0");
    EXPECT_TRUE(f.action.apply(f.scope));
    EXPECT_FALSE(f.result()->getTransform().isValid());
    // The depth must have left its start value of 6.12, which shows that the step was stored
    // although the pose counts as invalid.
    EXPECT_NE(f.result()->getTransform().getTranslation()[2], 1.02 * kTruthT.z());
  }
  {
    // With the default "UseOnlyInliers" new correspondences are outliers: no
    // measurement, status NOT_INITIALIZED, invalid; the tagging then sets
    // the flags.
    LMFixture f(12, 0.0, false);
    for (HomgPointsCovCorrespondency& c : *f.container) c.setInlier(false);
    CapturedLog log;
    EXPECT_TRUE(f.action.apply(f.scope));
    EXPECT_FALSE(f.result()->getTransform().isValid());
  }
  {
    LMFixture f(12, 0.0, false);
    // Without a start pose there is nothing to refine. This too is reported through the flag, not
    // through the return value.
    f.data->erase("InputPose");
    EXPECT_TRUE(f.action.apply(f.scope));
    EXPECT_FALSE(f.result()->getTransform().isValid());
  }
}

TEST(PoseLMAction, NumericRobustifierTypeInPipeXml) {
  // The capture must exist before the pipe is read, because the deprecation line is written while
  // the attributes are parsed.
  CapturedLog log;
  const std::string text =
      "<?xml version=\"1.0\"?>\n<Korvelle2 version=\"2.0\"><ActionPipe name='p'>"
      "<PoseLMAction name='lm'><Keys><key val='K'/><key val='C'/></Keys>"
      "<ActionConfig RobustifierType='5' OutlierThres='3'/></PoseLMAction></ActionPipe></Korvelle2>";
  std::istringstream in(text);
  XMLSupport xml;
  xml.parse(in);
  ASSERT_TRUE(xml.hasChildren());
  std::string name;
  // Moves to the ActionPipe element, which has to be current before the pipe reads itself from it.
  ASSERT_TRUE(xml.nextElement(name));
  ActionPipe pipe;
  pipe.read(xml);
  ASSERT_EQ(pipe.size(), 1u);
  auto lm = std::dynamic_pointer_cast<PoseLMAction>(pipe.at(0));
  ASSERT_TRUE(lm);
  // The old number 5 is stored as the name "TUKEY", so reading the attribute back gives the new
  // form.
  EXPECT_EQ(lm->getAttributes().getAttributeS("RobustifierType"), "TUKEY");
  EXPECT_EQ(lm->getAttributes().getAttributeS("OutlierThres"), "3");
  EXPECT_NE(log.lines.find("Setting \"RobustifierType\" attribute by int (5) is deprecated."), std::string::npos);
}

TEST(PoseLMAction, StopReasonNames) {
  LMOptimizer<2u> o;
  const char* names[] = {"UNKNOWN", "MAXITER_REACHED", "ERROR_SMALL", "UPDATE_SMALL", "NO_CONVERGENCE",
                         "SINGULAR_SYSTEM", "SIZE_MISMATCH", "MEMORY_ALLOC", "NOT_INITIALIZED", "UNKNOWN"};
  // The index in `names` is the status value. 0 and the first value past the known range, 9, both
  // give "UNKNOWN", so an unexpected status yields a name instead of reading outside a table.
  for (int s = 0; s <= 9; ++s) {
    o.status = s;
    EXPECT_EQ(PoseLMAction::stopReasonName(o), names[s]);
  }
}
