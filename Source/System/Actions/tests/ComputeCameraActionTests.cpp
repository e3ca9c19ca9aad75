/*
 * Runs ComputeCameraAction on a data set that holds intrinsic and extrinsic data, and checks the
 * camera it writes under a third key. The fixture binds the three keys and stores both inputs, so
 * a test only alters what it wants to vary. The last test needs no action: it pins which part of a
 * CameraPerspective is copied.
 */
#include <gtest/gtest.h>

#include "ActionTestSupport.h"
#include "DataBases/Camera/KRVCameraPerspective.h"
#include "Actions/KRVComputeCameraAction.h"
#include "DataBases/KRVDataSet.h"
#include "Base/KRVException.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

IntrinsicData calibrated() { return IntrinsicData(Resolution(640, 480), 0.9, 1.2, 0.5, 0.5, 0.0); }

struct CameraFixture : ::testing::Test {
  void SetUp() override {
    scope.create();
    action.setKey(0, "IntrinsicDataDisplay");
    action.setKey(1, "Extrinsic");
    action.setKey(2, "CamEstimate");
    scope.dataSet->set("IntrinsicDataDisplay", std::make_shared<IntrinsicDataPerspective>(calibrated()));
    // The fixture keeps its own pointer to the pose, so a test can change its validity after it
    // has been stored in the data set.
    pose = std::make_shared<ExtrinsicData>();
    pose->setT(ExtrinsicData::Vector3(0.0, 0.0, 2.0));
    pose->setValid(true);
    scope.dataSet->set("Extrinsic", pose);
  }
  ActionScope scope;
  ComputeCameraAction action;
  std::shared_ptr<ExtrinsicData> pose;
};

TEST_F(CameraFixture, InitCreatesAndApplyBuildsTheCamera) {
  // The default key is read from a new action, since the fixture has already replaced key 2 on its
  // own.
  EXPECT_EQ(ComputeCameraAction().getKey(2), "camera");
  ASSERT_TRUE(action.init(scope));
  auto camera = scope.dataSet->get<CameraPerspective>("CamEstimate");
  ASSERT_TRUE(camera);
  // The time stamp serves as a marker: apply must fill the existing camera and leave this value
  // alone.
  camera->setTimeStamp(42.0);
  ASSERT_TRUE(action.apply(scope));
  EXPECT_EQ(scope.dataSet->get<CameraPerspective>("CamEstimate"), camera);  // same object
  EXPECT_EQ(camera->DataBase::getTimeStamp(), 42.0);  // data-object part kept
  EXPECT_FALSE(camera->getCamera().isPStale());
  EXPECT_TRUE(camera->isValid());
}

TEST_F(CameraFixture, ForceValid) {
  pose->setValid(false);
  // Without a previous init, apply still has to provide the camera. An invalid pose does not make
  // it fail; it only makes the result invalid.
  ASSERT_TRUE(action.apply(scope));
  EXPECT_FALSE(scope.dataSet->get<CameraPerspective>("CamEstimate")->isValid());
  action.getAttributes().setAttributeS("ForceValid", "1");
  ASSERT_TRUE(action.apply(scope));
  EXPECT_TRUE(scope.dataSet->get<CameraPerspective>("CamEstimate")->isValid());
}

TEST_F(CameraFixture, MissingOrUnusableInputsThrow) {
  scope.dataSet->erase("IntrinsicDataDisplay");
  try {
    action.apply(scope);
    FAIL();
  } catch (const InternalError& e) {
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the quoted key.
    EXPECT_EQ(std::string(e.what()).rfind("\"IntrinsicDataDisplay\" of type ", 0), 0u) << e.what();
  }
  // The entry exists again and has the right class, but its default state is not usable, which
  // must throw as well.
  scope.dataSet->set("IntrinsicDataDisplay", std::make_shared<IntrinsicDataPerspective>());  // not calibrated
  EXPECT_THROW(action.apply(scope), InternalError);
}

TEST(CameraPerspective, CopyAndAssignmentTakeOnlyTheCamera) {
  CameraPerspective source(calibrated(), EuclideanTransform());
  source.setTimeStamp(7.0);
  // Both the time stamp and the temporary flag are moved off their defaults, so copying them by
  // mistake would show.
  source.setTemporary(true);
  EXPECT_FALSE(source.getCamera().isPStale());
  const CameraPerspective copy(source);
  EXPECT_EQ(copy.DataBase::getTimeStamp(), 0.0);  // a fresh data-object part
  EXPECT_FALSE(copy.isTemporary());
  EXPECT_EQ(copy.getCamera().getP()(0, 0), source.getCamera().getP()(0, 0));
  CameraPerspective target;
  target.setTimeStamp(3.0);
  target = source;
  EXPECT_EQ(target.DataBase::getTimeStamp(), 3.0);  // the target keeps its own part
  EXPECT_FALSE(target.isTemporary());
  EXPECT_EQ(target.getCamera().getP()(0, 2), source.getCamera().getP()(0, 2));
  CameraPerspective& self = target;
  target = self;  // self-assignment leaves it unchanged
  EXPECT_EQ(target.DataBase::getTimeStamp(), 3.0);
}

}  // namespace
