/*
 * Checks the free functions that prepare a MultiModelTracker's parameters and merge what its
 * anchors report, without building a tracker. The tests pass in small JSON or string inputs and
 * compare the returned values. Functions that take an issue list are also checked for what they
 * add to it. Misplaced or deprecated keys become issues and still give a usable result, while
 * contradictory or wrongly shaped input throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Base/KRVException.h"
#include "Base/KRVInitIssueList.h"
#include "TestSupport/KRVTestJson.h"
#include "Trackers/KRVMultiModelTrackerParameters.h"

using namespace KRV;
using namespace KRV::MultiModelTrackerParameters;
using KRV::Testing::json;

TEST(MultiModelTrackerGeneralSection, AnchorSpecificKeysAreRefusedWithOneIssue) {
  InitIssueList issues;
  const Json::Value general = generalSection(
      json(R"({"modelURI": "project-dir:/a.obj", "models": [], "metric": "mm", "anchors": []})"), issues);
  // The refused keys are dropped from the result, while "anchors" passes through even when it is
  // empty.
  EXPECT_EQ(general, json(R"({"metric": "mm", "anchors": []})"));
  ASSERT_EQ(issues.issues().size(), 1u);
  // The first in member order: "modelURI" sorts before "models".
  EXPECT_EQ(issues.issues()[0].getCode(), 705);
  EXPECT_EQ(issues.issues()[0].getInfo(), "modelURI :: :: ");
  EXPECT_EQ(issues.issues()[0].getMessage(),
            "'modelURI' cannot be set in a general parameter section of a MultiModelTracker, since it is an anchor "
            "specific setting. Please move this to the parameter section of the corresponding anchor.");

  // Again two refused keys but one issue. Without "modelURI", "models" is the first in member
  // order, ahead of "workSpaceDefinition".
  InitIssueList onlyModels;
  generalSection(json(R"({"models": [{"uri": "x"}], "workSpaceDefinition": {}})"), onlyModels);
  ASSERT_EQ(onlyModels.issues().size(), 1u);
  EXPECT_EQ(onlyModels.issues()[0].getInfo(), "models :: :: ");
}

TEST(MultiModelTrackerAnchorParameters, DeprecatedAnchorLevelKeysMoveIntoTheParameters) {
  InitIssueList issues;
  const Json::Value moved =
      anchorParameters(json(R"({"name": "a", "models": [{"uri": "m"}], "workSpaceDefinitionURI": "w",
                                 "parameters": {"metric": "mm"}})"),
                       issues);
  // Both anchor-level keys move next to "metric", but the one issue names "models" alone. The
  // anchor's "name" does not become a parameter.
  EXPECT_EQ(moved, json(R"({"metric": "mm", "models": [{"uri": "m"}], "workSpaceDefinitionURI": "w"})"));
  ASSERT_EQ(issues.issues().size(), 1u);
  EXPECT_EQ(issues.issues()[0].getCode(), 20);
  EXPECT_EQ(issues.issues()[0].getInfo(), "anchor.models-anchor.parametersmodels");
  EXPECT_EQ(issues.issues()[0].getMessage(),
            "Please move the parameter \"models\" from the anchor to the corresponding parameter section inside the "
            "anchor.");

  // An anchor-level null is as if absent, also beside the parameters' own value.
  InitIssueList none;
  EXPECT_EQ(anchorParameters(json(R"({"name": "a", "models": null, "parameters": {"models": []}})"), none),
            json(R"({"models": []})"));
  EXPECT_TRUE(none.empty());
  // Without a "parameters" section the result is an empty object, not a null value.
  EXPECT_EQ(anchorParameters(json(R"({"name": "a"})"), none), Json::Value(Json::objectValue));
}

TEST(MultiModelTrackerAnchorParameters, AKeyInBothPlacesOrNonObjectParametersFail) {
  InitIssueList issues;
  try {
    // Both lists are empty, yet the call throws: the presence of a non-null value counts, not its
    // content.
    anchorParameters(json(R"({"name": "a", "models": [], "parameters": {"models": []}})"), issues);
    FAIL() << "no LoadingException";
  } catch (const LoadingException& e) {
    EXPECT_STREQ(e.what(),
                 "The parameter \"models\" is set inside the anchor section (deprecated) and the parameters "
                 "section.These parameters are mutually exclusive.");
  }
  // A null in the parameters gives way to the anchor-level value.
  EXPECT_EQ(anchorParameters(json(R"({"name": "a", "models": [1], "parameters": {"models": null}})"), issues),
            json(R"({"models": [1]})"));
  // A number in place of the section is a shape error, so its exception type differs from that of
  // the duplicate key.
  EXPECT_THROW(anchorParameters(json(R"({"name": "a", "parameters": 5})"), issues), ParameterException);
}

TEST(MultiModelTrackerAttributes, CombinedValueIsTheCommonTextOrAmbiguous) {
  EXPECT_EQ(combineAttributeValues({"20.000000"}), "20.000000");
  EXPECT_EQ(combineAttributeValues({"1", "1"}), "1");
  EXPECT_EQ(combineAttributeValues({"", ""}), "");
  // Texts must match as a whole; a shared beginning such as "1" in "10" is not agreement.
  EXPECT_EQ(combineAttributeValues({"1", "10"}), "AMBIGUOUS");
  EXPECT_EQ(combineAttributeValues({"1", "1", "2"}), "AMBIGUOUS");
  // There is no common text for zero values, so a caller without anchors has to answer in another
  // way.
  EXPECT_EQ(KRV::Testing::thrownText([] { combineAttributeValues({}); }),
            "Trying to combine empty vector of attributes.");
}

TEST(MultiModelTrackerTrackingState, AnchorStatesAreRenamedAndTheirProgressAveraged) {
  // The four anchors cover a state with an old name, one without a name, one without progress and
  // a null state.
  const Json::Value state = mergeTrackingStates({
      {"a", json(R"({"objects": [{"name": "old", "_AutoInitSetupProgress": 0.5, "state": "tracked"}]})")},
      {"b", json(R"({"objects": [{"_AutoInitSetupProgress": 1.0}]})")},
      {"c", json(R"({"objects": [{"state": "lost"}]})")},
      {"d", Json::Value()},
  });
  ASSERT_EQ(state["objects"].size(), 4u);
  EXPECT_EQ(state["objects"][0], json(R"({"name": "a", "_AutoInitSetupProgress": 0.5, "state": "tracked"})"));
  EXPECT_EQ(state["objects"][2]["name"], "c");
  EXPECT_EQ(state["objects"][3], json(R"({"name": "d"})"));
  // Averages the two anchors that report progress: (0.5 + 1.0) / 2 = 0.75. Counting "c" and "d" as
  // zero would give 0.375.
  EXPECT_DOUBLE_EQ(state["_AutoInitSetupProgress"].asDouble(), 0.75);

  // With no anchors the progress is 0.0 instead of a division by zero, and there is no "objects"
  // member.
  EXPECT_EQ(mergeTrackingStates({}), json(R"({"_AutoInitSetupProgress": 0.0})"));
}
