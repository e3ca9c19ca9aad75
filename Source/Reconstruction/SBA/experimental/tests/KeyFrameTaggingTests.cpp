// Key-frame tagging: the votes of the newest frame's markers against the
// earlier key frames, the score, and the paths that decide without a vote.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DataBases/Camera/KRVIntrinsicDataPerspective.h"
#include "DataBases/KRVDataSet.h"
#include "TestSupport/KRVTestLogCapture.h"
#include "experimental/KRVSFHMarkerKeyFrameTaggingAction.h"
#include "KeyFrameTagTestScene.h"

using namespace KRV;
using namespace MarkerBATest;

namespace {

int32_t frameClass() { return TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>(); }

// The scene with the tagging action on its keys.
struct TagScene : TagObservations {
  SFHMarkerKeyFrameTaggingAction action;

  explicit TagScene(int nMarkers) : TagObservations(nMarkers) {
    action.setKey(0, "SFH");
    action.setKey(1, "K");
  }

  bool apply() {
    EXPECT_TRUE(action.apply(ActionScope(data, nullptr)));
    SparseFrameHistory::FramePosition last;
    EXPECT_TRUE(history->getLastFrame(last, 0));
    return last->second.item->isKeyFrame();
  }
};

}  // namespace

TEST(KeyFrameTagging, Votes) {
  struct Row {
    const char* name;
    std::vector<int> current;  // markers of the newest frame (at 10 degrees)
    double score;              // MinKeyFrameVotingScore
    bool key;
    const char* firstLine;
  } rows[] = {
      // Markers 0 and 1 were last key-seen at 0 degrees (vote 1), marker 2
      // also at 9.5 degrees (vote 0).
      {"2 of 3 votes", {0, 1, 2}, 0.6, true, "  *** Frm #2 new Key-Frame:"},
      {"1 of 2 votes", {0, 2}, 0.6, false, "Frm #2 too close:"},
      {"score equal to the threshold", {0, 2}, 0.5, true, "  *** Frm #2 new Key-Frame:"},
      {"no earlier key frame saw them", {3, 4}, 0.6, true, "  *** Frm #2 new Key-Frame:"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TagScene s(5);
    s.frame(0, 0.0, true, {0, 1, 2});
    s.frame(1, 9.5, true, {2});
    s.frame(2, 10.0, false, r.current);
    ASSERT_TRUE(s.action.getAttributes().setAttributeS("MinKeyFrameVotingScore", std::to_string(r.score)));
    ASSERT_TRUE(s.action.getAttributes().setAttributeS("Verbose", "1"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(s.apply(), r.key);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, out.find('\n')), r.firstLine);
  }
}

TEST(KeyFrameTagging, PathsWithoutVote) {
  // One frame: a key frame, whatever it sees.
  {
    TagScene s(2);
    s.frame(0, 0.0, false, {0});
    EXPECT_TRUE(s.apply());
  }
  // Exactly MinNbMarkers observations are examined (too close here), one
  // fewer clears the flag, also of a frame that was a key frame.
  {
    TagScene s(3);
    s.frame(0, 0.0, true, {0, 1});
    s.frame(1, 0.5, false, {0, 1});
    EXPECT_FALSE(s.apply());
    s.history->findFrame(frameClass(), 1)->second.item->setKeyFrame(true);
    ASSERT_TRUE(s.action.getAttributes().setAttributeS("MinNbMarkers", "3"));
    EXPECT_FALSE(s.apply());
  }
  // Already a key frame: left as it is although too close.
  {
    TagScene s(2);
    s.frame(0, 0.0, true, {0, 1});
    s.frame(1, 0.5, true, {0, 1});
    EXPECT_TRUE(s.apply());
  }
  // A key-frame observation whose corners are all invalid, or without a
  // pose, takes no part: the marker keeps its vote for.
  {
    TagScene s(2);
    s.frame(0, 0.0, true, {0, 1});
    s.frame(1, 0.5, false, {0, 1});
    const int32_t rClass = TypeIDResolver::resolveID<SFHInternalItem<SFHMarkerRelationFeature>>();
    auto f0 = s.history->findFrame(frameClass(), 0);
    auto rel = [&](int32_t e) {
      return std::dynamic_pointer_cast<SFHMarkerRelationFeature>(
          f0->second.relationMap->find(rClass, e)->second.relationFeature);
    };
    rel(0)->getInlierFlags() = std::vector<bool>(4, false);
    rel(1)->resetSolution1();
    EXPECT_TRUE(s.apply());
  }
  // Missing intrinsics or history: a warning, nothing changed.
  {
    TagScene s(2);
    s.frame(0, 0.0, false, {0, 1});
    s.frame(1, 0.5, false, {0, 1});
    s.action.setKey(1, "nothing");
    Testing::LogCapture log;
    EXPECT_FALSE(s.apply());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("SFHMarkerKeyFrameTaggingAction: No Intrinsics found in dataset. Returning true!"),
              std::string::npos);
    s.action.setKey(0, "nothing");
    EXPECT_TRUE(s.action.apply(ActionScope(s.data, nullptr)));
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[1].find("SFHMarkerKeyFrameTaggingAction: No FrameHistory found in the dataset"),
              std::string::npos);
  }
}
