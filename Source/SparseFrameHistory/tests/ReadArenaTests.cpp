// Block storage for the objects a reader creates: objects outlive the arena,
// blocks go back to the heap with their last object (LeakSanitizer checks
// that nothing stays, ASan that nothing is freed early or twice), requests
// that do not fit go to the heap, and relation features read from a stored
// history stay valid after the history is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "FileIO/KRVBinarySerializer.h"
#include "SparseFrameHistory/KRVReadArena.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestXml.h"

using namespace KRV;

namespace {

struct Payload {
  explicit Payload(int v) : value(v) { std::fill(std::begin(fill), std::end(fill), v); }
  int value;
  int fill[10];
};

std::shared_ptr<Payload> make(ReadArena& arena, int v) {
  return std::allocate_shared<Payload>(std::pmr::polymorphic_allocator<Payload>(&arena.resource()), v);
}

}  // namespace

TEST(ReadArena, ObjectsOutliveTheArenaAndGoBackInAnyOrder) {
  std::vector<std::shared_ptr<Payload>> objects;
  std::set<const std::pmr::memory_resource*> blocks;
  {
    ReadArena arena(1024);
    for (int i = 0; i < 200; ++i) {
      blocks.insert(&arena.resource());
      objects.push_back(make(arena, i));
    }
  }
  EXPECT_GT(blocks.size(), 5u) << "small blocks: the objects are spread over many";
  // The arena is gone; every object is intact and goes back on its own.
  std::mt19937 random(7);
  std::shuffle(objects.begin(), objects.end(), random);
  for (auto& object : objects) {
    EXPECT_EQ(object->fill[9], object->value);
    object.reset();
  }
}

TEST(ReadArena, ObjectsGivenBackWhileTheBlockIsFilledAndAfter) {
  ReadArena arena(4096);
  // The first objects go back before the block is full, the rest after the
  // arena moved on; the block is freed only with the last of them.
  std::vector<std::shared_ptr<Payload>> early, late;
  for (int i = 0; i < 10; ++i) early.push_back(make(arena, i));
  early.clear();
  const std::pmr::memory_resource* first = &arena.resource();
  while (&arena.resource() == first) late.push_back(make(arena, 1));
  ASSERT_FALSE(late.empty());
  for (int i = 0; i < 10; ++i) early.push_back(make(arena, 2));
  late.clear();
  for (const auto& object : early) EXPECT_EQ(object->fill[0], 2);
}

TEST(ReadArena, RequestsLargerThanABlockGoToTheHeap) {
  ReadArena arena(512);
  std::pmr::memory_resource& block = arena.resource();
  struct Big {
    unsigned char bytes[2000];
  };
  std::vector<std::shared_ptr<Big>> big;
  for (int i = 0; i < 3; ++i) {
    big.push_back(std::allocate_shared<Big>(std::pmr::polymorphic_allocator<Big>(&arena.resource())));
    std::fill(std::begin(big.back()->bytes), std::end(big.back()->bytes), static_cast<unsigned char>(i));
  }
  EXPECT_NE(&arena.resource(), &block) << "a refused request closes the block";
  // An over-aligned request that does not fit either.
  std::pmr::memory_resource& next = arena.resource();
  void* aligned = next.allocate(4096, 256);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 256, 0u);
  next.deallocate(aligned, 4096, 256);
  auto small = make(arena, 3);
  EXPECT_EQ(big[2]->bytes[1999], 2);
}

// Relation features read from a record (binary and XML) are made in
// blocks; they stay valid when the caller keeps them past the history.
TEST(ReadArena, RelationFeaturesReadBackOutliveTheirHistory) {
  const int32_t frames = TypeIDResolver::resolveID<SFHContainerItem<SFHFrame>>();
  const int32_t relations = TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>();
  SparseFrameHistory h;
  h.writeEntityFeatureTypes = "SFHHomgPointEntityFeature";
  for (int32_t f = 0; f < 3; ++f) h.createFrame<SFHFrame>(f);
  for (int32_t p = 0; p < 400; ++p) {
    auto e = h.createEntityFeature<SFHHomgPointEntityFeature>(p);
    for (int32_t f = 0; f < 3; ++f) {
      auto link = h.createRelationFeature<SFHHomgPointRelationFeature>(h.findFrame(frames, f), e);
      std::static_pointer_cast<SFHHomgPointRelationFeature>(link.first->second.relationFeature)->imagePoint =
          HomgPoint2T<double>(p, f, 1);
    }
  }
  BinarySerializerOutputStream out;
  h.writeBinary(out);
  testing::internal::CaptureStdout();
  const std::string text = Testing::writeElement(h, "SparseFrameHistory");
  testing::internal::GetCapturedStdout();

  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "XML");
    std::vector<std::shared_ptr<SFHRelationFeature>> kept;
    {
      SparseFrameHistory back;
      if (binary) {
        BinarySerializerInputStream in(out.getData(), out.getSize(), false);
        back.readBinary(in);
      } else {
        testing::internal::CaptureStdout();
        Testing::readElement(back, text, "SparseFrameHistory");
        testing::internal::GetCapturedStdout();
      }
      const SFHRelationMap& map = *back.findFrame(frames, 1)->second.relationMap;
      ASSERT_EQ(map.size(), 400u);
      for (auto r = map.begin(relations); r != map.end(relations); ++r) kept.push_back(r->second.relationFeature);
    }
    for (std::size_t p = 0; p < kept.size(); ++p) {
      auto point = std::dynamic_pointer_cast<SFHHomgPointRelationFeature>(kept[p]);
      ASSERT_TRUE(point);
      EXPECT_EQ(point->imagePoint.x(), static_cast<double>(p));
      EXPECT_EQ(point->imagePoint.y(), 1.0);
    }
  }
}
