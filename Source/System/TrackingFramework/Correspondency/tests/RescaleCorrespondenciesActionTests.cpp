// RescaleCorrespondenciesAction: image points moved between intrinsics,
// copies for equal resolutions, and the missing-input messages.
#include <gtest/gtest.h>

#include <memory>

#include "Actions/KRVActionPipe.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"
#include "TrackingFramework/Correspondency/KRVRescaleCorrespondenciesAction.h"

using namespace KRV;
using KRV::Testing::CapturedLog;
using Container = CorrespondencyContainerT<HomgPointsCovCorrespondency>;

namespace {

// Focal lengths and centre are given relative to the image size. For f = 1 the factor 4/3 makes
// both focal lengths 640 pixels at 640 x 480, so the pixels are square for the 4:3 sizes used
// here.
std::shared_ptr<IntrinsicDataPerspective> intrinsics(uint64_t w, uint64_t h, double f) {
  auto k = std::make_shared<IntrinsicDataPerspective>();
  k->getIntrinsicData() = IntrinsicData(Resolution(w, h), f, f * 4.0 / 3.0, 0.5, 0.5, 0.0);
  return k;
}

// The order of the members matters: scope is initialised from data, so data has to be declared
// first. Keys 0 to 3 name the source intrinsics, the target intrinsics, the input container and
// the output container. Nothing is stored in the data set here; each test adds the entries it
// needs.
struct Fixture {
  std::shared_ptr<DataSet> data = std::make_shared<DataSet>();
  ActionScope scope{data, std::make_shared<ActionPipe>()};
  RescaleCorrespondenciesAction action;
  std::shared_ptr<Container> source = std::make_shared<Container>();
  Fixture() {
    HomgPointsCovCorrespondency c(HomgPoint2d(100, 50, 1), HomgPoint3d(1, 2, 3, 1));
    c.setImageCovariance({2, 0, 0, 2});
    source->push_back(c);
    action.setKey(0, "from");
    action.setKey(1, "to");
    action.setKey(2, "in");
    action.setKey(3, "out");
  }
};

}  // namespace

TEST(RescaleCorrespondenciesAction, DoublesTheImagePoints) {
  Fixture f;
  f.data->set("from", intrinsics(640, 480, 1.0));
  f.data->set("to", intrinsics(1280, 960, 1.0));
  f.data->set("in", f.source);
  ASSERT_TRUE(f.action.init(f.scope));
  ASSERT_TRUE(f.action.apply(f.scope));
  const auto out = f.data->getOrThrow<Container>("out");
  ASSERT_EQ(out->size(), 1u);
  // The relative position stays the same while the size doubles: 100 / 640 = 200 / 1280 and 50 /
  // 480 = 100 / 960.
  EXPECT_NEAR((*out)[0].get2DPoint().x(), 200.0, 1e-9);
  EXPECT_NEAR((*out)[0].get2DPoint().y(), 100.0, 1e-9);
  EXPECT_NEAR((*out)[0].get2DPoint().w(), 1.0, 1e-12);
  EXPECT_EQ((*out)[0].get3DPoint().vector(), HomgPoint3d(1, 2, 3, 1).vector());
  // The covariance is carried over unscaled, although the points moved by a factor of 2. The id is
  // kept as well, so an output element can be matched to its source.
  EXPECT_EQ((*out)[0].getImageCovariance(), (std::array<double, 4>{2, 0, 0, 2}));
  EXPECT_EQ((*out)[0].getID(), (*f.source)[0].getID());
  // The output is a separate container, so the input keeps its old coordinates.
  EXPECT_EQ((*f.source)[0].get2DPoint().x(), 100.0);
}

TEST(RescaleCorrespondenciesAction, EqualResolutionsCopy) {
  Fixture f;
  f.data->set("from", intrinsics(640, 480, 1.0));
  // The focal length differs but the size is the same, and x stays at 100: the resolution alone
  // decides between copying and rescaling.
  f.data->set("to", intrinsics(640, 480, 2.0));
  f.source->setTemporary(true);
  f.data->set("in", f.source);
  ASSERT_TRUE(f.action.apply(f.scope));
  const auto out = f.data->getOrThrow<Container>("out");
  EXPECT_EQ((*out)[0].get2DPoint().x(), 100.0);
  EXPECT_TRUE(out->isTemporary());
  // One container under both keys stays as it is.
  f.action.setKey(3, "in");
  ASSERT_TRUE(f.action.apply(f.scope));
  EXPECT_EQ(f.source->size(), 1u);
}

TEST(RescaleCorrespondenciesAction, MissingInputs) {
  struct Case {
    bool from, to, in;
    const char* message;
  };
  // One entry is left out per case, and the message ends with the name of the missing key.
  for (const Case& c : {Case{false, true, true, "RescaleCorrespondenciesAction::apply no source intrinsics from\n"},
                        Case{true, false, true, "RescaleCorrespondenciesAction::apply no target intrinsics to\n"},
                        Case{true, true, false, "RescaleCorrespondenciesAction::apply no source CorrespondencyContainer in\n"}}) {
    CapturedLog log;
    Fixture f;
    if (c.from) f.data->set("from", intrinsics(640, 480, 1.0));
    if (c.to) f.data->set("to", intrinsics(1280, 960, 1.0));
    if (c.in) f.data->set("in", f.source);
    EXPECT_FALSE(f.action.apply(f.scope));
    EXPECT_NE(log.lines.find(c.message), std::string::npos) << log.lines;
    // A failed run must not leave an output container behind, not even an empty one.
    EXPECT_FALSE(f.data->get<Container>("out"));
  }
  // A container without covariances counts as absent.
  CapturedLog log;
  Fixture f;
  f.data->set("from", intrinsics(640, 480, 1.0));
  f.data->set("to", intrinsics(1280, 960, 1.0));
  f.data->set("in", std::make_shared<CorrespondencyContainerT<HomgPointsCorrespondency>>());
  EXPECT_FALSE(f.action.apply(f.scope));
  EXPECT_NE(log.lines.find("no source CorrespondencyContainer in"), std::string::npos);
}
