// A program of its own: it replaces the global operator new to count
// allocations. After warm-up, a frame of 500 known correspondences filled by
// the correspondence action while the oldest frame is erased makes no new
// frame, feature or relation object (the pools give them back): only map
// nodes and the new frame's container item allocate. Reading a stored
// history makes each relation feature in one allocation with its shared
// count, and its map nodes in blocks.
#include <gtest/gtest.h>

#include "Actions/KRVCorrespondencyContainerToSFHAction.h"
#include "ApplicationFramework/KRVAbstractApplication.h"
#include "DataBases/KRVDataSet.h"
#include "FileIO/KRVBinarySerializer.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestCountingAllocator.h"
#include "TrackingFramework/Correspondency/KRVCorrespondencyContainer.h"
#include "TrackingFramework/Correspondency/KRVHomgPointsCovCorrespondency.h"

using namespace KRV;

TEST(SFHSteadyState, PoolsKeepFramesFeaturesAndRelations) {
  constexpr int kLinks = 500;
  constexpr int kWindow = 5;
  AbstractApplication::the()->clear();
  auto data = std::make_shared<DataSet>();
  auto container = std::make_shared<CorrespondencyContainerT<HomgPointsCovCorrespondency>>();
  for (int i = 0; i < kLinks; ++i) {
    HomgPointsCovCorrespondency c;
    c.setID(static_cast<uint32_t>(i));
    container->push_back(c);
  }
  data->set("SFHCorrespondencyContainer", container);
  auto history = data->getOrCreate<SparseFrameHistory>("FrameHistory");
  CorrespondencyContainerToSFHAction action;
  const ActionScope scope(data, nullptr);
  const int32_t frames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  auto step = [&] {
    AbstractApplication::the()->step();
    history->createFrame<SFHFrame>(history->getCurrentFrameID(0));
    action.apply(scope);
    if (history->getNbrFrames() > kWindow) history->eraseFrame(history->framesBegin(frames), false);
  };
  for (int i = 0; i < 3 * kWindow; ++i) step();
  const std::size_t pooledRelations = history->getRelationFeaturePool().begin()->second.size();
  for (int i = 0; i < 5; ++i) {
    const long before = Testing::allocationCount.load();
    step();
    const long made = Testing::allocationCount.load() - before;
    EXPECT_LE(made, 2 * kLinks + 16) << "step " << i;
  }
  EXPECT_EQ(history->getRelationFeaturePool().begin()->second.size(), pooledRelations);
  EXPECT_EQ(history->getEntityFeatures().size(), static_cast<std::size_t>(kLinks));
  AbstractApplication::the()->clear();
}

TEST(SFHReadAllocations, BinaryReadAllocatesAtMostOncePerRelation) {
  constexpr int kFrames = 20;
  constexpr int kFeatures = 100;
  constexpr int kSeenIn = 20;
  SparseFrameHistory history;
  history.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  std::vector<SparseFrameHistory::FramePosition> frames;
  for (int f = 0; f < kFrames; ++f) frames.push_back(history.createFrame<SFHFrame>(f));
  for (int p = 0; p < kFeatures; ++p) {
    auto feature = history.createEntityFeature<SFHHomgPointEntityFeature>(p);
    for (int k = 0; k < kSeenIn; ++k) history.createRelationFeature<SFHHomgPointRelationFeature>(frames[k], feature);
  }
  BinarySerializerOutputStream out;
  history.writeBinary(out);

  for (int round = 0; round < 2; ++round) {
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    SparseFrameHistory back;
    const long before = Testing::allocationCount.load();
    back.readBinary(in);
    const long made = Testing::allocationCount.load() - before;
    ASSERT_EQ(back.getEntityFeatures().size(), static_cast<std::size_t>(kFeatures));
    // 2,000 relations: at most one allocation each, plus a few per frame and per
    // feature (object, container item, maps, node blocks). Separate control
    // blocks or per-node allocation would add at least 2,000.
    constexpr long kRelations = kFeatures * kSeenIn;
    EXPECT_LE(made, kRelations + 12 * (kFrames + kFeatures) + 64) << "round " << round;
  }
}

// The relation objects of a read binary record come in blocks:
// the read allocates about as often as it has frames and features, however
// many links they hold. Doubling the links per feature adds no more than
// the blocks they fill.
TEST(SFHReadAllocations, RelationObjectsComeInBlocks) {
  constexpr int kFrames = 40;
  constexpr int kFeatures = 50;
  for (const int seenIn : {10, 20, 40}) {
    SparseFrameHistory history;
    history.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
    std::vector<SparseFrameHistory::FramePosition> frames;
    for (int f = 0; f < kFrames; ++f) frames.push_back(history.createFrame<SFHFrame>(f));
    for (int p = 0; p < kFeatures; ++p) {
      auto feature = history.createEntityFeature<SFHHomgPointEntityFeature>(p);
      for (int k = 0; k < seenIn; ++k)
        history.createRelationFeature<SFHHomgPointRelationFeature>(frames[(p + k) % kFrames], feature);
    }
    BinarySerializerOutputStream out;
    history.writeBinary(out);
    BinarySerializerInputStream in(out.getData(), out.getSize(), false);
    SparseFrameHistory back;
    const long before = Testing::allocationCount.load();
    back.readBinary(in);
    const long made = Testing::allocationCount.load() - before;
    ASSERT_EQ(back.getEntityFeatures().size(), static_cast<std::size_t>(kFeatures));
    // Per frame and feature: object, container item, maps, node chunks (a
    // frame's map grows in up to six); blocks of 32 KiB for ~100 bytes a link.
    const long blocks = static_cast<long>(kFeatures) * seenIn * 128 / (32 * 1024) + 1;
    EXPECT_LE(made, 14 * (kFrames + kFeatures) + blocks + 64) << seenIn << " links per feature";
  }
}
