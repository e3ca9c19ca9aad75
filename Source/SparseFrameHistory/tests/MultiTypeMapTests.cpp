// The multi-type map: sentinels, walk order, duplicates, buckets of base
// and subclasses, greatest ids, typed access and attached data.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <memory>
#include <vector>

#include "DataBases/KRVDataBase.h"
#include "DataBases/KRVImage.h"
#include "SparseFrameHistory/KRVSFHHomgPointEntityFeature.h"
#include "SparseFrameHistory/KRVSFHHomgPointRelationFeature.h"
#include "SparseFrameHistory/KRVSparseFrameHistory.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

using EntityMap = SFHEntityFeatureMap;

// Gives the type id of the container item that wraps E, not of E itself. The map files its entries
// under the item type, which is why the class names in its messages and name lookups end in
// "CItem".
template <typename E>
int32_t cls() {
  return TypeIDResolver::resolveID<SFHContainerItem<E>>();
}
// insert() takes the type record where begin(), find() and count() take the number. The resolved
// id is the index into the type list, so both helpers name the same class.
template <typename E>
const TypeRecord* rec() {
  return TypeIDResolver::getTypeList()[static_cast<std::size_t>(cls<E>())];
}

// Makes a fresh E behind the base-class item. The feature id is set to match the map key, but
// insert() takes its key separately, so callers pass the same id twice.
template <typename E>
SFHContainerItem<SFHEntityFeature> item(int32_t id) {
  auto e = std::make_shared<E>();
  e->setFeatureId(id);
  return SFHContainerItem<SFHEntityFeature>(e);
}

// Collects the ids between begin and end of a class in walk order. Starting from a base class this
// takes in the buckets of its subclasses too, so the order of the result shows both the bucket
// order and the order within each bucket.
std::vector<int32_t> walk(EntityMap& map, int32_t classId) {
  std::vector<int32_t> ids;
  for (auto it = map.begin(classId); it != map.end(classId); ++it) ids.push_back(it->first);
  return ids;
}

}  // namespace

TEST(MultiTypeMap, FreshMapAndWalkOrder) {
  EntityMap map;
  // The two buckets of an empty map are its sentinels. The later counts include them: one class
  // with items makes three.
  EXPECT_EQ(map.getBuckets().size(), 2u);
  EXPECT_EQ(map.getGreatestID(cls<SFHEntityFeature>()), -1);
  EXPECT_EQ(map.begin(cls<SFHEntityFeature>()), map.end(cls<SFHEntityFeature>()));
  // Inserted as 5, 2, 9 and walked as 2, 5, 9: within a bucket the order is by id, not by
  // insertion.
  for (int32_t id : {5, 2, 9}) map.insert(rec<SFHHomgPointEntityFeature>(), id, item<SFHHomgPointEntityFeature>(id));
  EXPECT_EQ(walk(map, cls<SFHEntityFeature>()), (std::vector<int32_t>{2, 5, 9}));
  EXPECT_EQ(map.count(cls<SFHEntityFeature>()), 3);
  // Backwards from the end.
  auto it = map.end(cls<SFHEntityFeature>());
  --it;
  EXPECT_EQ(it->first, 9);
}

TEST(MultiTypeMap, DuplicateKeepsTheFirstItem) {
  EntityMap map;
  auto first = item<SFHHomgPointEntityFeature>(4);
  map.insert(rec<SFHHomgPointEntityFeature>(), 4, first);
  // Only the second insert runs under the capture, because its whole output is compared with the
  // message.
  testing::internal::CaptureStdout();
  // The second item is another object with the same id. The returned position must lead to the
  // entry already there, so the pointer comparison below fails if the item was replaced.
  auto [pos, inserted] = map.insert(rec<SFHHomgPointEntityFeature>(), 4, item<SFHHomgPointEntityFeature>(4));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "multiTypePtrMap::insert(): element with clsId=SFHHomgPointEntityFeatureCItem and element ID=4 already "
            "exists!\n");
  EXPECT_FALSE(inserted);
  EXPECT_EQ(pos->second.item, first.item);
}

TEST(MultiTypeMap, SubclassBucketsFollowTheirBaseAndVanishWhenEmpty) {
  EntityMap map;
  // The subclass item goes in first and has the smallest id, yet the walk gives 3, 7, 1. The base
  // class's bucket comes before the subclass's, and ids are sorted only within a bucket.
  map.insert(rec<SFHHomgPointCovEntityFeature>(), 1, item<SFHHomgPointCovEntityFeature>(1));
  map.insert(rec<SFHHomgPointEntityFeature>(), 7, item<SFHHomgPointEntityFeature>(7));
  map.insert(rec<SFHHomgPointEntityFeature>(), 3, item<SFHHomgPointEntityFeature>(3));
  EXPECT_EQ(walk(map, cls<SFHEntityFeature>()), (std::vector<int32_t>{3, 7, 1}));
  EXPECT_EQ(walk(map, cls<SFHHomgPointCovEntityFeature>()), std::vector<int32_t>{1});
  // Greatest id over buckets {3, 7} and {1}; also via the class name.
  EXPECT_EQ(map.getGreatestID(cls<SFHHomgPointEntityFeature>()), 7);
  EXPECT_EQ(map.begin("SFHHomgPointCovEntityFeatureCItem")->first, 1);
  // The same id under two classes: find gives the base class's.
  map.insert(rec<SFHHomgPointCovEntityFeature>(), 3, item<SFHHomgPointCovEntityFeature>(3));
  // Both buckets now hold id 3. A search from the top meets the base class's bucket first, while a
  // search that starts at the subclass finds its own item.
  EXPECT_EQ(map.find(cls<SFHEntityFeature>(), 3).getTypeID(), cls<SFHHomgPointEntityFeature>());
  EXPECT_EQ(map.find(cls<SFHHomgPointCovEntityFeature>(), 3).getTypeID(), cls<SFHHomgPointCovEntityFeature>());
  EXPECT_EQ(map.find(cls<SFHEntityFeature>(), 99), map.end(cls<SFHEntityFeature>()));

  // Items 1 and 3 are all the subclass bucket holds. Once both are erased, the three buckets left
  // are the two sentinels and the one with 3 and 7.
  map.erase(map.find(cls<SFHHomgPointCovEntityFeature>(), 1));
  map.erase(map.find(cls<SFHHomgPointCovEntityFeature>(), 3));
  EXPECT_EQ(map.getBuckets().size(), 3u) << "the emptied bucket is gone";
  map.clear();
  EXPECT_EQ(map.getBuckets().size(), 2u);
}

TEST(MultiTypeMap, GreatestIdOfNegativeIds) {
  EntityMap map;
  // The greatest id is never reported below -1, the value of an empty map: with -5 as the only id
  // the answer is still -1.
  map.insert(rec<SFHHomgPointEntityFeature>(), -5, item<SFHHomgPointEntityFeature>(-5));
  EXPECT_EQ(map.getGreatestID(cls<SFHEntityFeature>()), -1);
  map.insert(rec<SFHHomgPointCovEntityFeature>(), 4, item<SFHHomgPointCovEntityFeature>(4));
  EXPECT_EQ(map.getGreatestID(cls<SFHEntityFeature>()), 4);
}

TEST(MultiTypeMap, TypedAccess) {
  EntityMap map;
  auto pos = map.insert(rec<SFHHomgPointEntityFeature>(), 1, item<SFHHomgPointEntityFeature>(1)).first;
  bool ok = false;
  SFHContainerItem<SFHHomgPointEntityFeature> typed = typedItem<SFHHomgPointEntityFeature>(pos, ok);
  EXPECT_TRUE(ok);
  ASSERT_NE(typed.item, nullptr);
  // The typed item refers to the same relation map as the stored one, so a change made through
  // either is seen by both.
  EXPECT_EQ(typed.relationMap, pos->second.relationMap);

  Testing::CapturedLog log;
  // Without a flag, a failed cast shows as an empty item and a line in the log. With the flag it
  // is also reported in ok, which is still true from the first call and so must be written here.
  SFHContainerItem<SFHHomgPointCovEntityFeature> wrong = typedItem<SFHHomgPointCovEntityFeature>(pos);
  EXPECT_EQ(wrong.item, nullptr);
  EXPECT_NE(log.lines.find("Casting failure\n"), std::string::npos);
  typedItem<SFHHomgPointCovEntityFeature>(pos, ok);
  EXPECT_FALSE(ok);

  // A relation map's internal item.
  SFHRelationMap relations;
  // Relation maps file their entries under the internal item type, so the container item helpers
  // above do not fit and the id is resolved directly.
  const int32_t rc = TypeIDResolver::resolveID<SFHInternalItem<SFHHomgPointRelationFeature>>();
  auto r = relations
               .insert(TypeIDResolver::getTypeList()[rc], 2,
                       SFHInternalItem<SFHRelationFeature>(std::make_shared<SFHHomgPointRelationFeature>()))
               .first;
  SFHInternalItem<SFHHomgPointRelationFeature> hr = typedItem<SFHHomgPointRelationFeature>(r, ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(hr.relationFeature, nullptr);
}

TEST(SFHContainerItem, CopiesShareAndAttachedDataIsReplaced) {
  SFHContainerItem<SFHEntityFeature> a = item<SFHHomgPointEntityFeature>(1);
  SFHContainerItem<SFHEntityFeature> b = a;
  // The entry is put in through b and counted through a: copying an item copies the reference to
  // its relation map, not the map. The index, in contrast, belongs to each copy.
  b.relationMap->insert(TypeIDResolver::getTypeList()[TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>()],
                        3, SFHInternalItem<SFHRelationFeature>());
  EXPECT_EQ(a.relationMap->size(), 1u);
  b.index = 5;
  EXPECT_EQ(a.index, -1);

  // The widths 1 and 2 tell the images apart. After both are added under one key there must be a
  // single entry, of width 2.
  ImageGREY first;
  first.allocate(1, 1);
  ImageGREY second;
  second.allocate(2, 1);
  a.addData("key", first);
  a.addData("key", second);
  ASSERT_EQ(a.additionalData->size(), 1u);
  EXPECT_EQ(dynamic_cast<ImageGREY&>(*a.additionalData->at("key")).getWidth(), 2u);

  DataBase plain;  // its clone() gives nothing
  Testing::CapturedLog log;
  testing::internal::CaptureStdout();
  // With no clone to store, the key must not be entered at all. The refusal is reported twice, on
  // standard output and in the log, with slightly different wording.
  a.addData("other", plain);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "clone()-method for DataBase not implemented. Database-object not added to SparseFrameHistory!\n"),
            std::string::npos);
  EXPECT_NE(log.lines.find("clone()-method for DataBase not implemented. Database-object NOT added"),
            std::string::npos);
  EXPECT_EQ(a.additionalData->count("other"), 0u);
}

TEST(NodePool, FreedNodesAreReusedAndAllStorageGoesBackWithTheLast) {
  NodePool pool;
  std::vector<void*> nodes;
  // Twenty nodes need more than one chunk: chunks of 4 and 8 hold 12, so the third, of 16, is in
  // use as well.
  for (int i = 0; i < 20; ++i) nodes.push_back(pool.allocate(40));
  for (std::size_t i = 0; i < nodes.size(); ++i)
    for (std::size_t j = i + 1; j < nodes.size(); ++j) ASSERT_NE(nodes[i], nodes[j]);
  pool.deallocate(nodes[7], 40);
  // The freed node comes back before a new one is cut. So nodes[7] is live again, and the loop
  // below gives back each of the 20 pointers exactly once.
  EXPECT_EQ(pool.allocate(40), nodes[7]) << "a freed node is handed out again";
  // A larger request than the pool's node size comes from the heap and goes
  // back there (LeakSanitizer and ASan check both ways).
  void* large = pool.allocate(400);
  pool.deallocate(large, 400);
  for (void* n : nodes) pool.deallocate(n, 40);
  // Empty again: new chunks, still distinct and writable nodes.
  void* a = pool.allocate(40);
  void* b = pool.allocate(40);
  EXPECT_NE(a, b);
  // Different patterns over the full 40 bytes let the address checker see a node that lies outside
  // its chunk.
  std::memset(a, 0xab, 40);
  std::memset(b, 0xcd, 40);
  pool.deallocate(a, 40);
  pool.deallocate(b, 40);
}

// A reserved count makes the next chunk hold that many nodes: they lie in
// one block, where growth alone would spread them over 4 + 8 + 16 + 32.
TEST(NodePool, ReservedNodesComeFromOneChunk) {
  constexpr std::size_t kNodes = 50;
  constexpr std::size_t kSize = 48;
  NodePool pool;
  pool.reserve(kNodes);
  std::vector<unsigned char*> nodes;
  for (std::size_t i = 0; i < kNodes; ++i) nodes.push_back(static_cast<unsigned char*>(pool.allocate(kSize)));
  // Both results are iterators into nodes, so the vector must not grow while they are in use.
  const auto [low, high] = std::minmax_element(nodes.begin(), nodes.end());
  // From the start of the first node to the start of the last are 49 steps of 48 bytes, 2352 in
  // all. This holds only if the nodes lie side by side, with no header or padding between them.
  EXPECT_EQ(static_cast<std::size_t>(*high - *low), (kNodes - 1) * kSize);
  // Later chunks grow as before, and everything goes back with the last node.
  void* more = pool.allocate(kSize);
  EXPECT_TRUE(more < *low || more > *high);
  pool.deallocate(more, kSize);
  for (unsigned char* n : nodes) pool.deallocate(n, kSize);
}

TEST(MultiTypeMap, CopiesOwnTheirStorageAndSwapKeepsPositions) {
  // Held by pointer so that it can be destroyed while the copies live on. The two copies cover the
  // copy constructor and the assignment.
  auto original = std::make_unique<EntityMap>();
  for (int32_t id = 0; id < 50; ++id)
    original->insert(rec<SFHHomgPointEntityFeature>(), id, item<SFHHomgPointEntityFeature>(id));
  EntityMap copy(*original);
  EntityMap assigned;
  assigned = *original;
  // Emptying and dropping the original leaves both copies whole.
  while (original->count(cls<SFHEntityFeature>()) > 0) original->erase(original->begin(cls<SFHEntityFeature>()));
  original.reset();
  std::vector<int32_t> all(50);
  for (int32_t id = 0; id < 50; ++id) all[static_cast<std::size_t>(id)] = id;
  EXPECT_EQ(walk(copy, cls<SFHEntityFeature>()), all);
  EXPECT_EQ(walk(assigned, cls<SFHEntityFeature>()), all);

  // A position taken before the swap must still lead to id 17 afterwards, but it now belongs to
  // the other map.
  auto kept = copy.find(cls<SFHEntityFeature>(), 17);
  EntityMap other;
  other.insert(rec<SFHHomgPointCovEntityFeature>(), 3, item<SFHHomgPointCovEntityFeature>(3));
  copy.swap(other);
  EXPECT_EQ(kept->first, 17);
  EXPECT_EQ(kept, other.find(cls<SFHEntityFeature>(), 17)) << "positions move with the content";
  // Both maps must still take new items after the swap. The first now holds 60 and the subclass
  // item 3, the second its 50 received items and 61, which makes 51.
  copy.insert(rec<SFHHomgPointEntityFeature>(), 60, item<SFHHomgPointEntityFeature>(60));
  other.insert(rec<SFHHomgPointEntityFeature>(), 61, item<SFHHomgPointEntityFeature>(61));
  EXPECT_EQ(walk(copy, cls<SFHEntityFeature>()), (std::vector<int32_t>{60, 3}));
  EXPECT_EQ(other.count(cls<SFHEntityFeature>()), 51);
  // The position has to be erased through the map that holds the content now, not the one it was
  // taken from.
  other.erase(kept);
  EXPECT_EQ(other.find(cls<SFHEntityFeature>(), 17), other.end(cls<SFHEntityFeature>()));
}
