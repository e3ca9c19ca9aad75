// The frame history container: frame ids and cameras, creation and
// recycling, links, removal and frame-id changes, the last against a plain
// reference model over a seeded run of random operations.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "ApplicationFramework/KRVAbstractApplication.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;
using FramePos = SparseFrameHistory::FramePosition;
using EntityPos = SparseFrameHistory::EntityPosition;

namespace {

// Checks that a history keeps its two-sided links consistent while items are created, replaced,
// renumbered and removed. A link is stored once in the relation map of its frame, keyed by feature
// id, and once in that of its entity feature, keyed by frame id, and both entries share one
// relation feature object. The early tests pin down single calls with fixed ids, and the last one
// mixes these calls at random and compares both sides with plain sets after each operation. Frame
// ids depend on the application's step count, so each test declares a HistoryCounter before its
// history.
const int32_t kHistoryFrames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
const int32_t kHistoryEntities = TypeIDResolver::resolveID<SFHContainerItem<SFHEntityFeature>>();
// As a base type id this covers links of all relation classes when iterating. A lookup of one
// particular link uses the id of its concrete class instead.
const int32_t kHistoryRelations = TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();

// The application's frame counter, back to 0 for each test.
struct HistoryCounter {
  HistoryCounter() { AbstractApplication::the()->clear(); }
  ~HistoryCounter() { AbstractApplication::the()->clear(); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) AbstractApplication::the()->step();
  }
};

}  // namespace

TEST(SparseFrameHistory, NewHistory) {
  HistoryCounter counter;
  SparseFrameHistory h;
  FramePos p;
  EXPECT_EQ(h.getAttributes().getAttributeS("nbFrames"), "0");
  EXPECT_FALSE(h.getLastIsKeyFrame());
  // The position is an output argument and is only meaningful when the call returns true.
  EXPECT_FALSE(h.getLastFrame(p, 0));
  EXPECT_FALSE(h.getCurrentFrame(p, 0));
  EXPECT_EQ(h.getNbrCameras(), 1u);
  EXPECT_EQ(h.getCurrentFrameID(0), 0);
  counter.steps(2);
  EXPECT_EQ(h.getCurrentFrameID(0), 2);
  // The current id was 2 before this, but getCurrentFrame succeeds only once a frame with that id
  // has been created.
  h.createFrame<SFHFrame>(2);
  EXPECT_TRUE(h.getCurrentFrame(p, 0));
  EXPECT_EQ(p->first, 2);
}

TEST(SparseFrameHistory, FrameIdsWithTwoCameras) {
  // An id is the step count when the history was made, plus steps since then times the number of
  // cameras, plus the camera index. Made at 5 with three further steps, camera 1 gets 5 + 3 * 2 +
  // 1 = 12.
  struct Row {
    int madeAt;
    int32_t camera0, camera1;
  } rows[] = {{0, 6, 7}, {5, 11, 12}};
  for (const Row& r : rows) {
    HistoryCounter counter;
    counter.steps(r.madeAt);
    SparseFrameHistory h;
    h.setNbrCameras(2);
    counter.steps(3);
    EXPECT_EQ(h.getCurrentFrameID(0), r.camera0);
    EXPECT_EQ(h.getCurrentFrameID(1), r.camera1);
    // Ownership is counted from the history's starting step, not from the bare id: 12 is even, yet
    // 12 - 5 = 7 is odd and so belongs to camera 1.
    EXPECT_TRUE(h.isFrameOfCamera(r.camera1, 1));
    EXPECT_FALSE(h.isFrameOfCamera(r.camera1, 0));
  }
}

TEST(SparseFrameHistory, LastFrameAndCameraWarning) {
  HistoryCounter counter;
  SparseFrameHistory h;
  {
    // Setting the camera count on a history without frames must stay silent. The block ends this
    // capture before the second one starts.
    Testing::CapturedLog log;
    h.setNbrCameras(2);
    EXPECT_EQ(log.lines, "");
  }
  for (int32_t id : {4, 5, 6}) h.createFrame<SFHFrame>(id);
  FramePos p;
  // With two cameras starting at id 0, even ids belong to camera 0 and odd ones to camera 1, so
  // the newest frames are 6 and 5. Camera 2 does not exist and yields false.
  ASSERT_TRUE(h.getLastFrame(p, 0));
  EXPECT_EQ(p->first, 6);
  ASSERT_TRUE(h.getLastFrame(p, 1));
  EXPECT_EQ(p->first, 5);
  EXPECT_FALSE(h.getLastFrame(p, 2));
  Testing::CapturedLog log;
  // Frames exist now, so the call warns, but it still applies the new count.
  h.setNbrCameras(3);
  EXPECT_NE(log.lines.find("SparseFrameHistory::setNbrCameras,  it is dangerous to change the number of cameras"),
            std::string::npos);
  EXPECT_EQ(h.getNbrCameras(), 3u);
}

TEST(SparseFrameHistory, CreateTwiceResetsAndRecycles) {
  HistoryCounter counter;
  SparseFrameHistory h;
  FramePos a = h.createFrame<SFHFrame>(1);
  a->second.item->setKeyFrame(true);
  EXPECT_EQ(h.getAttributes().getAttributeS("lastIsKeyFrame"), "1");
  testing::internal::CaptureStdout();
  // Creating an existing id reuses the map entry, so position a stays valid, but the frame's state
  // is reset and the key flag set above is lost.
  FramePos b = h.createFrame<SFHFrame>(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SparseFrameHistory:: overwriting Frame with id=1\n");
  EXPECT_EQ(a, b);
  EXPECT_FALSE(b->second.item->isKeyFrame());
  EXPECT_EQ(h.getNbrFrames(), 1);

  // Holding the pointer keeps the object alive, so no new frame can be allocated at its address
  // and the pointer comparisons below really tell reuse from a fresh object.
  std::shared_ptr<SFHFrame> held = b->second.item;
  h.clear();
  EXPECT_EQ(h.getNbrFrames(), 0);
  EXPECT_EQ(h.createFrame<SFHFrame>(3)->second.item, held) << "taken from the pool";
  h.clear();
  h.clearPools();
  EXPECT_NE(h.createFrame<SFHFrame>(3)->second.item, held);

  Testing::CapturedLog log;
  // A failed creation by name is reported through the end position, so callers must compare with
  // it before dereferencing.
  EXPECT_EQ(h.createEntityFeature(1, "NoSuchFeature"), h.entityFeaturesEnd(kHistoryEntities));
  EXPECT_NE(log.lines.find("SparseFrameHistory::createEntityFeature(int, string): Called with a wrong typename.\n"),
            std::string::npos);
  // Known to the registry but no entity feature class.
  EXPECT_EQ(h.createEntityFeature(1, "SFHFrame"), h.entityFeaturesEnd(kHistoryEntities));
  EntityPos e = h.createEntityFeature(1, "SFHHomgPointCovEntityFeature");
  ASSERT_NE(e, h.entityFeaturesEnd(kHistoryEntities));
  EXPECT_NE(std::dynamic_pointer_cast<SFHHomgPointCovEntityFeature>(e->second.item), nullptr);
  EXPECT_EQ(e->second.item->getFeatureId(), 1);
}

TEST(SparseFrameHistory, LinksReplaceAndRecycle) {
  HistoryCounter counter;
  SparseFrameHistory h;
  FramePos f = h.createFrame<SFHFrame>(0);
  EntityPos e = h.createEntityFeature<SFHHomgPointEntityFeature>(8);
  auto [onFrame, onEntity] = h.createRelationFeature(f, e, "SFHHomgPointRelationFeature");
  // The frame-side entry is keyed by feature id 8, the entity-side entry by frame id 0.
  EXPECT_EQ(onFrame->first, 8);
  EXPECT_EQ(onEntity->first, 0);
  std::shared_ptr<SFHRelationFeature> first = onFrame->second.relationFeature;
  first->MatchingState = 2;
  testing::internal::CaptureStdout();
  // Same frame, feature and class: the existing link is replaced rather than duplicated, and the
  // new relation feature is a different object from the one still held in first.
  auto second = h.createRelationFeature(f, e, "SFHHomgPointRelationFeature");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("SparseFrameHistory::makeAssignment(): existing image feature (0,8) was overwritten\n"),
            std::string::npos);
  EXPECT_EQ(f->second.relationMap->size(), 1u);
  EXPECT_NE(second.first->second.relationFeature, first);
  // A second class gives an independent link.
  h.createRelationFeature<SFHHomgPointCovRelationFeature>(f, e);
  // Relation maps are keyed by class as well as id, so both links between this pair coexist on
  // either side.
  EXPECT_EQ(f->second.relationMap->size(), 2u);
  EXPECT_EQ(e->second.relationMap->size(), 2u);
  // The replaced feature comes back from the pool.
  EXPECT_EQ(h.newRelationFeature("SFHHomgPointRelationFeature").relationFeature, first);

  Testing::CapturedLog log;
  auto none = h.createRelationFeature(f, e, "SFHFrame");
  EXPECT_EQ(none.first, f->second.relationMap->end(kHistoryRelations));
  EXPECT_NE(log.lines.find("SparseFrameHistory::createRelationFeature: Called with wrong featureType.\n"),
            std::string::npos);
}

TEST(SparseFrameHistory, EraseRelationFromEitherSideAndSameIds) {
  for (bool fromEntity : {false, true}) {
    HistoryCounter counter;
    SparseFrameHistory h;
    // Frame and feature share id 3, so the key of a link does not reveal which side its position
    // came from. Erasing has to work out the side in another way and still remove both entries.
    FramePos f = h.createFrame<SFHFrame>(3);
    EntityPos e = h.createEntityFeature<SFHHomgPointEntityFeature>(3);
    auto link = h.createRelationFeature<SFHHomgPointRelationFeature>(f, e);
    EXPECT_TRUE(h.eraseRelationFeature(fromEntity ? link.second : link.first, true));
    EXPECT_EQ(h.getNbrFrames(), 0) << "orphaned frame erased";
    EXPECT_EQ(h.getEntityFeatures().size(), 0u);
  }
}

TEST(SparseFrameHistory, ChangeFrameId) {
  HistoryCounter counter;
  SparseFrameHistory h;
  FramePos f = h.createFrame<SFHFrame>(1);
  h.createFrame<SFHFrame>(2);
  EntityPos e = h.createEntityFeature<SFHHomgPointEntityFeature>(5);
  h.createRelationFeature<SFHHomgPointRelationFeature>(f, e);

  testing::internal::CaptureStdout();
  // Id 2 is taken, so the result holds the position of the frame already there together with
  // false. Frame 1 is untouched, and f can be used again below.
  auto taken = h.changeFrameID(f, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "multiTypePtrMap::insert(): element with clsId=SFHFrameCItem and element ID=2 already exists!\n"
            "Change of Frame ID failed. Frame with given ID already exists!\n");
  EXPECT_FALSE(taken.second);
  EXPECT_EQ(taken.first->first, 2);

  auto moved = h.changeFrameID(f, 9);
  ASSERT_TRUE(moved.second);
  EXPECT_EQ(h.findFrame(kHistoryFrames, 1), h.framesEnd(kHistoryFrames));
  EXPECT_EQ(moved.first->first, 9);
  // Moving the frame must also rekey the feature's entry from 1 to 9 and refresh the frame
  // position stored in it, otherwise the feature would point at an entry that is gone.
  ASSERT_EQ(e->second.relationMap->size(), 1u);
  EXPECT_EQ(e->second.relationMap->begin(kHistoryRelations)->first, 9);
  EXPECT_EQ(e->second.relationMap->begin(kHistoryRelations)->second.framePosition, moved.first);
  // With false for orphans, the feature outlives its last link, so e can be linked again below.
  h.eraseFrame(moved.first, false);
  EXPECT_TRUE(e->second.relationMap->empty());

  // A link without its entity-side twin: nothing changes.
  FramePos g = h.createFrame<SFHFrame>(4);
  h.createRelationFeature<SFHHomgPointRelationFeature>(g, e);
  // Only the entity side is emptied, so the frame keeps a link whose counterpart cannot be found.
  // The call then returns the original position with false, and the frame stays under id 4.
  e->second.relationMap->clear();
  testing::internal::CaptureStdout();
  auto failed = h.changeFrameID(g, 10);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "SparseFrameHistory::changeFrameID -> FATAL: RelFeat not found in EFeature-Map!\n");
  EXPECT_FALSE(failed.second);
  EXPECT_EQ(failed.first, g);
  EXPECT_EQ(h.findFrame(kHistoryFrames, 10), h.framesEnd(kHistoryFrames));
  EXPECT_NE(h.findFrame(kHistoryFrames, 4), h.framesEnd(kHistoryFrames));
}

// Random operations against a reference model: sets of frame and feature
// ids and of (frame, feature, class) links. Frames are created rarely
// enough that the frame limit also bites.
TEST(SparseFrameHistory, RandomOperationsAgreeWithReferenceModel) {
  HistoryCounter counter;
  SparseFrameHistory h;
  const int32_t relClass[2] = {TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>(),
                               TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointCovRelationFeature>>()};
  std::set<int32_t> frames, features;
  std::set<std::tuple<int32_t, int32_t, int32_t>> links;  // frame, feature, class
  // The fixed seed makes a run repeatable with the same standard library, so the op number in a
  // failure message leads back to the failing step. Distribution results may differ between
  // library implementations.
  std::mt19937 rng(4511);
  // The set must not be empty, since size() - 1 would wrap around, so each caller tests that
  // first. The element is returned by value because callers go on to erase it from the set.
  auto pick = [&rng](const auto& set) {
    auto it = set.begin();
    std::advance(it, std::uniform_int_distribution<std::size_t>(0, set.size() - 1)(rng));
    return *it;
  };
  auto linked = [&links](int32_t id, bool frameSide) {
    for (const auto& [f, e, c] : links)
      if ((frameSide ? f : e) == id) return true;
    return false;
  };
  // Features are collected while links are deleted and tested only afterwards. If frame 3 links
  // features 5 and 6, and frame 4 also links 6, removing 3 with orphans drops 5 and keeps 6.
  // Features that never had a link to this frame are not considered.
  auto removeFrame = [&](int32_t f, bool orphans) {
    std::set<int32_t> touched;
    for (auto it = links.begin(); it != links.end();)
      if (std::get<0>(*it) == f) {
        touched.insert(std::get<1>(*it));
        it = links.erase(it);
      } else {
        ++it;
      }
    frames.erase(f);
    if (orphans)
      for (int32_t e : touched)
        if (!linked(e, false)) features.erase(e);
  };
  // Mirror image of removeFrame: here frames left without any link are the orphans.
  auto removeFeature = [&](int32_t e, bool orphans) {
    std::set<int32_t> touched;
    for (auto it = links.begin(); it != links.end();)
      if (std::get<1>(*it) == e) {
        touched.insert(std::get<0>(*it));
        it = links.erase(it);
      } else {
        ++it;
      }
    features.erase(e);
    if (orphans)
      for (int32_t f : touched)
        if (!linked(f, true)) frames.erase(f);
  };
  // Positions are looked up afresh for each use, because ones stored across operations could refer
  // to erased entries.
  auto entityPos = [&h](int32_t e) { return h.findEntityFeature(kHistoryEntities, e); };
  auto framePos = [&h](int32_t f) { return h.findFrame(kHistoryFrames, f); };

  const int operations = 10000;
  testing::internal::CaptureStdout();  // the history's reports of overwritten items
  for (int op = 0; op < operations; ++op) {
    // A draw whose guard fails falls through to the next branch that accepts it. For example, 40
    // with frames but no features removes a frame, and with everything empty it reaches the frame
    // limit. The model stays in step because it is updated in the branch that actually runs. Draws
    // 97 and 98 change nothing.
    const int kind = std::uniform_int_distribution<int>(0, 99)(rng);
    const bool orphans = rng() % 2 == 0;
    if (kind < 15) {
      // Only 30 ids are in play, so existing frames are often created again. The model then keeps
      // their links, which means overwriting a frame must not drop them.
      const int32_t f = static_cast<int32_t>(rng() % 30);
      FramePos p = h.createFrame<SFHFrame>(f);
      // The flag serves as a marker: it is gone after a reset and still there on an untouched
      // frame, which the removal branch relies on.
      p->second.item->setKeyFrame(true);
      frames.insert(f);
    } else if (kind < 30) {
      const int32_t e = static_cast<int32_t>(rng() % 40);
      // Parity fixes the class, so an id such as 7 has the same class for the whole run and the
      // model can get by with plain ids.
      EntityPos p = e % 2 ? h.createEntityFeature<SFHHomgPointCovEntityFeature>(e)
                          : h.createEntityFeature<SFHHomgPointEntityFeature>(e);
      p->second.item->setKeyFeature(true);
      features.insert(e);
    } else if (kind < 60 && !frames.empty() && !features.empty()) {
      const int32_t f = pick(frames), e = pick(features);
      const int c = static_cast<int>(rng() % 2);
      auto l = c ? h.createRelationFeature<SFHHomgPointCovRelationFeature>(framePos(f), entityPos(e))
                 : h.createRelationFeature<SFHHomgPointRelationFeature>(framePos(f), entityPos(e));
      // A value other than the reset state 0, so that recycling can be recognised when the link is
      // removed.
      l.first->second.relationFeature->MatchingState = 5;
      links.insert({f, e, relClass[c]});
    } else if (kind < 66 && !frames.empty()) {
      const int32_t f = pick(frames);
      // Taken before the removal, since the entry is gone afterwards and the frame object is still
      // to be inspected.
      std::shared_ptr<SFHFrame> held = framePos(f)->second.item;
      const bool recycle = rng() % 2 == 0;
      if (recycle) {
        h.eraseFrame(framePos(f), orphans);
        EXPECT_FALSE(held->isKeyFrame()) << "erased frames are reset";
      } else {
        h.unlinkFrame(framePos(f), orphans);
        EXPECT_TRUE(held->isKeyFrame()) << "unlinked frames are untouched";
      }
      removeFrame(f, orphans);
    } else if (kind < 72 && !features.empty()) {
      const int32_t e = pick(features);
      std::shared_ptr<SFHEntityFeature> held = entityPos(e)->second.item;
      if (rng() % 2) {
        h.eraseEntityFeature(entityPos(e), orphans);
        EXPECT_FALSE(held->isKeyFeature()) << "erased features are reset";
      } else {
        h.unlinkEntityFeature(entityPos(e), orphans);
        EXPECT_TRUE(held->isKeyFeature()) << "unlinked features are untouched";
      }
      removeFeature(e, orphans);
    } else if (kind < 84 && !links.empty()) {
      const auto [f, e, c] = pick(links);
      // Removal starts from a randomly chosen side. The lookup key is the id of the opposite end,
      // so the side has to be identified first, here by the address of its map.
      SFHRelationMap& side = rng() % 2 ? *framePos(f)->second.relationMap : *entityPos(e)->second.relationMap;
      const bool frameSide = &side == framePos(f)->second.relationMap.get();
      auto pos = side.find(c, frameSide ? e : f);
      std::shared_ptr<SFHRelationFeature> held = pos->second.relationFeature;
      const bool recycle = rng() % 2 == 0;
      EXPECT_TRUE(recycle ? h.eraseRelationFeature(pos, orphans) : h.unlinkRelationFeature(pos, orphans));
      EXPECT_EQ(held->MatchingState, recycle ? 0 : 5);
      // The link must leave the model before the orphan tests, or linked would still find it and
      // both ends would seem in use.
      links.erase({f, e, c});
      if (orphans) {
        if (!linked(f, true)) frames.erase(f);
        if (!linked(e, false)) features.erase(e);
      }
    } else if (kind < 94 && !frames.empty()) {
      const int32_t f = pick(frames);
      // The new id may equal the old one. That counts as taken too, so changing 7 to 7 must return
      // false and leave everything as it was.
      const int32_t n = static_cast<int32_t>(rng() % 30);
      auto [pos, ok] = h.changeFrameID(framePos(f), n);
      EXPECT_EQ(ok, frames.count(n) == 0);
      if (ok) {
        pos->second.item->setFrameId(n);
        frames.erase(f);
        frames.insert(n);
        // Set elements cannot be modified in place, so the links are rebuilt. None can merge,
        // because id n was free and had no links.
        std::set<std::tuple<int32_t, int32_t, int32_t>> moved;
        for (const auto& [lf, le, lc] : links) moved.insert({lf == f ? n : lf, le, lc});
        links = moved;
      }
    } else if (kind < 97) {
      // Limits run from 0 to 11, and 0 means no limit. Above that the model drops its lowest frame
      // ids without orphans, so features that lose their last link remain.
      const int limit = static_cast<int>(rng() % 12);
      h.limitNbrFrames(limit);
      while (limit > 0 && static_cast<int>(frames.size()) > limit) removeFrame(*frames.begin(), false);
    } else if (kind == 99) {
      h.clear();
      frames.clear();
      features.clear();
      links.clear();
    }

    // The maps hold exactly the reference's items and links, each link on
    // both sides with one shared feature and the right positions.
    std::set<int32_t> seenFrames, seenFeatures;
    std::size_t linkCount = 0;
    for (FramePos p = h.framesBegin(kHistoryFrames); p != h.framesEnd(kHistoryFrames); ++p) {
      seenFrames.insert(p->first);
      SFHRelationMap& rel = *p->second.relationMap;
      for (auto r = rel.begin(kHistoryRelations); r != rel.end(kHistoryRelations); ++r) {
        ++linkCount;
        // Each link found must be known to the model. Together with the equal totals checked
        // below, this shows that no link is missing either.
        ASSERT_EQ(links.count({p->first, r->first, r.getTypeID()}), 1u) << "op " << op;
        ASSERT_EQ(r->second.framePosition, p);
        ASSERT_EQ(r->second.entityPosition->first, r->first);
        SFHRelationMap& other = *r->second.entityPosition->second.relationMap;
        // The counterpart has the same class but is keyed by the frame id. It must hold the very
        // same feature object, not an equal one.
        auto twin = other.find(r.getTypeID(), p->first);
        ASSERT_NE(twin, other.end(r.getTypeID()));
        ASSERT_EQ(twin->second.relationFeature, r->second.relationFeature);
        ASSERT_EQ(twin->second.framePosition, p);
      }
    }
    // The walk over the frames cannot see a link that exists only on the entity side. Comparing
    // this total with the model exposes such leftovers.
    std::size_t entitySideLinks = 0;
    for (EntityPos p = h.entityFeaturesBegin(kHistoryEntities); p != h.entityFeaturesEnd(kHistoryEntities); ++p) {
      seenFeatures.insert(p->first);
      entitySideLinks += p->second.relationMap->size();
    }
    ASSERT_EQ(seenFrames, frames) << "op " << op;
    ASSERT_EQ(seenFeatures, features) << "op " << op;
    ASSERT_EQ(linkCount, links.size()) << "op " << op;
    ASSERT_EQ(entitySideLinks, links.size()) << "op " << op;
  }
  testing::internal::GetCapturedStdout();
}
