// Pruning to key frames and a frame limit, removal of rejected links, and
// the copy of a selection.
#include <gtest/gtest.h>

#include <vector>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"

using namespace KRV;

namespace {

// Builds small histories of at most ten frames, links point features to chosen frames, prunes or
// copies them, and compares the surviving ids with hand-written lists. Results are read back
// through frameIds and featureIds, which walk the history with the two type ids below. The
// application is a process-wide singleton whose steps decide which frame is current, so every test
// declares a PruningCounter ahead of its history to start from a cleared application.
const int32_t kPruningFrames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
const int32_t kPruningEntities = TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>();

struct PruningCounter {
  PruningCounter() { AbstractApplication::the()->clear(); }
  ~PruningCounter() { AbstractApplication::the()->clear(); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) AbstractApplication::the()->step();
  }
};

// The tests compare these vectors element by element, so expected lists must be written in the
// order in which the history iterates, which is ascending id.
std::vector<int32_t> frameIds(SparseFrameHistory& h) {
  std::vector<int32_t> ids;
  for (auto f = h.framesBegin(kPruningFrames); f != h.framesEnd(kPruningFrames); ++f) ids.push_back(f->first);
  return ids;
}

std::vector<int32_t> featureIds(SparseFrameHistory& h) {
  std::vector<int32_t> ids;
  for (auto e = h.entityFeaturesBegin(kPruningEntities); e != h.entityFeaturesEnd(kPruningEntities); ++e) ids.push_back(e->first);
  return ids;
}

}  // namespace

TEST(SparseFrameHistoryPruning, LimitNbrFrames) {
  PruningCounter counter;
  // Limit 3 on frames 0-9 drops the lowest ids and leaves 7, 8 and 9. Zero and negative limits
  // mean no limit, and 12 exceeds the ten frames present, so those rows keep everything.
  struct Row {
    int limit;
    std::vector<int32_t> kept;
  } rows[] = {{3, {7, 8, 9}}, {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {-2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
              {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
  for (const Row& r : rows) {
    SparseFrameHistory h;
    for (int32_t f = 0; f < 10; ++f) h.createFrame<SFHFrame>(f);
    h.limitNbrFrames(r.limit);
    EXPECT_EQ(frameIds(h), r.kept) << r.limit;
  }
}

// Frames 0-9 with key frames 2 and 5, the current frame 9; feature k is seen
// in frames k..9 for k < 10, feature 20 only in frame 2, the key feature 30
// only in frame 5. Erasing with orphans also takes key frames left without
// links.
TEST(SparseFrameHistoryPruning, RemoveNonKeyFrames) {
  for (bool currentIsKey : {false, true}) {
    SCOPED_TRACE(currentIsKey);
    PruningCounter counter;
    SparseFrameHistory h;
    // Nine steps with one camera make 9 the current frame id. Whether frame 9 is a key frame then
    // decides which features survive.
    counter.steps(9);
    for (int32_t f = 0; f < 10; ++f) h.createFrame<SFHFrame>(f)->second.item->setKeyFrame(f == 2 || f == 5 || (f == 9 && currentIsKey));
    for (int32_t k : {1, 6, 20, 30}) {
      auto e = h.createEntityFeature<SFHHomgPointEntityFeature>(k);
      e->second.item->setKeyFeature(k == 30);
      // Feature 6 is linked to frames 6 to 9, while 20 and 30 get a one-frame range, 2 to 2 and 5
      // to 5.
      const int32_t from = k < 10 ? k : (k == 20 ? 2 : 5);
      const int32_t to = k < 10 ? 9 : from;
      for (int32_t f = from; f <= to; ++f)
        h.createRelationFeature<SFHHomgPointRelationFeature>(h.findFrame(kPruningFrames, f), e);
    }
    h.removeNonKeyFrames("SFHHomgPointEntityFeature");
    if (currentIsKey) {
      // Feature 20 goes because its only link is to frame 2, not 9. Frame 2 still stays, since
      // feature 1 is linked to it as well.
      EXPECT_EQ(frameIds(h), (std::vector<int32_t>{2, 5, 9}));
      EXPECT_EQ(featureIds(h), (std::vector<int32_t>{1, 6, 30})) << "the last link of 1 and 6 is to frame 9";
    } else {
      EXPECT_EQ(frameIds(h), std::vector<int32_t>{5}) << "frame 2 lost its last links";
      EXPECT_EQ(featureIds(h), std::vector<int32_t>{30}) << "no reference frame: only the key feature stays";
    }
  }
}

TEST(SparseFrameHistoryPruning, RejectedLinksOfTheLastFrame) {
  PruningCounter counter;
  SparseFrameHistory h;
  auto f = h.createFrame<SFHFrame>(0);
  f->second.item->setKeyFrame(true);
  for (int32_t state : {0, 1, 2, 3}) {
    // The feature id equals the state of its link, so the ids checked further down can be read as
    // states.
    auto e = h.createEntityFeature<SFHHomgPointEntityFeature>(state);
    h.createRelationFeature<SFHHomgPointRelationFeature>(f, e).first->second.relationFeature->MatchingState = state;
  }
  h.removeRejectedRelationFeatures();
  std::vector<int32_t> left;
  // Iterating by the base relation type also finds links of derived classes such as the one
  // created above.
  for (auto r = f->second.relationMap->begin(TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>());
       r != f->second.relationMap->end(TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>()); ++r)
    left.push_back(r->second.relationFeature->MatchingState);
  EXPECT_EQ(left, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(featureIds(h).size(), 4u) << "features left without links stay";

  SparseFrameHistory empty;
  empty.removeRejectedRelationFeatures();  // no last frame: nothing happens
  // Removing the links of states 1 and 3 left features 1 and 3 bare. They go only in this separate
  // call.
  h.eraseItemsWithoutRelations();
  EXPECT_EQ(featureIds(h), (std::vector<int32_t>{0, 2}));
}

TEST(SparseFrameHistoryPruning, SelectionCopy) {
  PruningCounter counter;
  counter.steps(4);
  SparseFrameHistory source;
  for (int32_t f = 0; f < 3; ++f) {
    auto frame = source.createFrame<SFHFrame>(f);
    // Only frames 0 and 2 get a calibrated camera with a valid pose, so frame 1 is left out of
    // both copies below, whatever its links are.
    if (f != 1) {
      frame->second.item->getCamera().getIntrinsicData().calibrated(true);
      frame->second.item->getCamera().getExtrinsicData().setValid(true);
    }
  }
  auto e = source.createEntityFeature<SFHHomgPointEntityFeature>(7);
  auto lonely = source.createEntityFeature<SFHHomgPointEntityFeature>(8);
  // Indexed by frame: feature 7 has state 2 in frame 0, 0 in frame 1 and 1 in frame 2.
  const int32_t states[] = {2, 0, 1};
  for (int32_t f = 0; f < 3; ++f)
    source.createRelationFeature<SFHHomgPointRelationFeature>(source.findFrame(kPruningFrames, f), e)
        .first->second.relationFeature->MatchingState = states[f];
  source.createRelationFeature<SFHHomgPointRelationFeature>(source.findFrame(kPruningFrames, 2), lonely)
      .first->second.relationFeature->MatchingState = 1;

  // The selection holds positions inside source, so source must stay alive and keep these items
  // while copies are made from it.
  SFHSelection selection;
  selection.frameBegin = source.framesBegin(kPruningFrames);
  selection.frameEnd = source.framesEnd(kPruningFrames);
  selection.entityBegin = source.entityFeaturesBegin(kPruningEntities);
  selection.entityEnd = source.entityFeaturesEnd(kPruningEntities);
  SparseFrameHistory copy(selection, true);
  EXPECT_EQ(copy.getFrameIDOffset(), 0);
  EXPECT_EQ(frameIds(copy), std::vector<int32_t>{0}) << "frame 1 has an invalid camera, frame 2 only state-1 links";
  EXPECT_EQ(featureIds(copy), std::vector<int32_t>{7});
  // The copy shares the frame object with the source, so a change made to it through one history
  // shows in the other.
  EXPECT_EQ(copy.findFrame(kPruningFrames, 0)->second.item, source.findFrame(kPruningFrames, 0)->second.item);
  EXPECT_EQ(source.findEntityFeature(kPruningEntities, 7)->second.relationMap->size(), 3u) << "the source is unchanged";

  // With false, state-1 links count too, which brings back frame 2 and feature 8.
  SparseFrameHistory kept(selection, false);
  EXPECT_EQ(frameIds(kept), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(featureIds(kept), (std::vector<int32_t>{7, 8}));

  // Once no feature is selected, frame 0 is dropped as well, despite its valid camera.
  selection.entityPredicate = false;
  SparseFrameHistory none(selection, true);
  EXPECT_TRUE(frameIds(none).empty());
  EXPECT_TRUE(featureIds(none).empty());
}
