/*
 * Runs the pose copy action and the attribute setting action against a data set that each test
 * gets anew. Both find their objects by key, so a test stores poses, sets keys and attributes,
 * applies the action and then looks at the stored object. The copy action also keeps a counter
 * between calls, which makes the order of the apply calls part of what is tested. Failures are
 * expected as a false result with a logged message.
 */
#include <gtest/gtest.h>

#include "ActionTestSupport.h"
#include "DataBases/KRVDataSet.h"
#include "DataBases/Camera/KRVExtrinsicData.h"
#include "Actions/KRVExtrinsicDataCopyAction.h"
#include "Actions/KRVSetDatabaseAttributeAction.h"

using namespace KRV;
using namespace KRV::ActionTest;

namespace {

// Only x and the valid flag vary, so x tells which source a copy came from.
std::shared_ptr<ExtrinsicData> pose(double x, bool valid) {
  auto p = std::make_shared<ExtrinsicData>();
  p->setT(ExtrinsicData::Vector3(x, 2.0, 3.0));
  p->setValid(valid);
  return p;
}

struct SmallActionFixture : ::testing::Test {
  void SetUp() override { scope.create(); }
  ActionScope scope;
};

TEST_F(SmallActionFixture, ExtrinsicDataCopyCyclesThroughItsSources) {
  ExtrinsicDataCopyAction copy;
  EXPECT_EQ(copy.getKey(1), "ExtrDataCopied");
  // Empty entries between the separators do not count: the list is A, B, and four calls give 1, 2,
  // 1, 2.
  copy.setKey(0, ";A;;B;");
  scope.dataSet->set("A", pose(1.0, true));
  scope.dataSet->set("B", pose(2.0, true));
  std::vector<double> seen;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(copy.apply(scope));
    seen.push_back(scope.dataSet->get<ExtrinsicData>("ExtrDataCopied")->getT()[0]);
  }
  EXPECT_EQ(seen, (std::vector<double>{1.0, 2.0, 1.0, 2.0}));
  // The target keeps its identity and its own name.
  auto target = scope.dataSet->get<ExtrinsicData>("ExtrDataCopied");
  copy.apply(scope);
  EXPECT_EQ(scope.dataSet->get<ExtrinsicData>("ExtrDataCopied"), target);

  copy.getAttributes().setAttributeS("CycleCounter", "7");  // beyond the list: restart
  copy.apply(scope);
  EXPECT_EQ(target->getT()[0], 1.0);
}

TEST_F(SmallActionFixture, ExtrinsicDataCopyFlagsAndMissingSources) {
  ExtrinsicDataCopyAction copy;
  // Each call tries a single entry. The first meets the missing one and fails, yet still moves the
  // counter, so the second call reaches B.
  copy.setKey(0, "Missing;B");
  scope.dataSet->set("B", pose(5.0, false));
  {
    LogCapture log;
    EXPECT_FALSE(copy.apply(scope));
    EXPECT_TRUE(log.contains("ERROR: ExtrinsicDataCopyAction: No input extrinsicData found!\n"));
  }
  EXPECT_TRUE(copy.apply(scope));  // the counter moved on: B
  auto target = scope.dataSet->get<ExtrinsicData>("ExtrDataCopied");
  EXPECT_FALSE(target->isValid());

  copy.setKey(0, "B");
  // With the source valid, an invalid target in the last row can only come from the flag.
  scope.dataSet->get<ExtrinsicData>("B")->setValid(true);
  struct Case {
    const char* ignoreTranslation;
    const char* forceValid;
    const char* forceInvalid;
    double x, y;
    bool valid;
  } cases[] = {
      {"1", "0", "0", 0.0, 0.0, true},   // rotation copied, translation zero
      {"0", "1", "1", 5.0, 2.0, true},   // force-valid wins
      {"0", "0", "1", 5.0, 2.0, false},  // invalid whatever the source says
  };
  // Attributes stay set on the action from one call to the next, so each row writes all three.
  for (const Case& c : cases) {
    copy.getAttributes().setAttributeS("IgnoreTranslation", c.ignoreTranslation);
    copy.getAttributes().setAttributeS("ForceValid", c.forceValid);
    copy.getAttributes().setAttributeS("ForceInvalid", c.forceInvalid);
    ASSERT_TRUE(copy.apply(scope));
    EXPECT_EQ(target->getT()[0], c.x);
    EXPECT_EQ(target->getT()[1], c.y);
    EXPECT_EQ(target->isValid(), c.valid);
  }

  ExtrinsicDataCopyAction empty;
  // Only separators means an empty list, which counts as success, unlike a named source that
  // cannot be found.
  empty.setKey(0, ";;");
  EXPECT_TRUE(empty.apply(scope));
}

TEST_F(SmallActionFixture, SetDatabaseAttribute) {
  SetDatabaseAttributeAction set;
  EXPECT_EQ(set.getKeys().size(), 1u);
  EXPECT_EQ(set.getKeys()[0].description, "Some database object");
  set.setKey(0, "Extrinsic");
  set.getAttributes().setAttributeS("Attribute", "isValid");
  set.getAttributes().setAttributeS("Value", "0");
  {
    LogCapture log;
    EXPECT_FALSE(set.apply(scope));
    EXPECT_TRUE(log.contains("ERROR: SetDatabaseAttributeAction:: Cannot find database object named Extrinsic\n"));
  }
  auto p = pose(1.0, true);
  scope.dataSet->set("Extrinsic", p);
  EXPECT_TRUE(set.apply(scope));
  // The data set holds the same object as p, so the change is visible here without another lookup.
  EXPECT_FALSE(p->isValid());

  // An attribute the object lacks: the container reports it, the action succeeds.
  set.getAttributes().setAttributeS("Attribute", "noSuchAttribute");
  EXPECT_TRUE(set.apply(scope));

  SetDatabaseAttributeAction unnamed;
  // The object exists under this key, so the failure can only come from the missing attribute
  // name.
  unnamed.setKey(0, "Extrinsic");
  LogCapture log;
  EXPECT_FALSE(unnamed.apply(scope));
  EXPECT_TRUE(log.contains("ERROR: SetDatabaseAttributeAction:: You must set an attribute to be set\n"));
}

}  // namespace
