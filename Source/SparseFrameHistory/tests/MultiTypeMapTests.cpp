// The multi-type map: sentinels, walk order, duplicates, buckets of base
// and subclasses, greatest ids, typed access and attached data.
#include <gtest/gtest.h>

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

template <typename E>
int32_t cls() {
  return TypeIDResolver::resolveID<SFHContainerItem<E>>();
}
template <typename E>
const TypeRecord* rec() {
  return TypeIDResolver::getTypeList()[static_cast<std::size_t>(cls<E>())];
}

template <typename E>
SFHContainerItem<SFHEntityFeature> item(int32_t id) {
  auto e = std::make_shared<E>();
  e->setFeatureId(id);
  return SFHContainerItem<SFHEntityFeature>(e);
}

std::vector<int32_t> walk(EntityMap& map, int32_t classId) {
  std::vector<int32_t> ids;
  for (auto it = map.begin(classId); it != map.end(classId); ++it) ids.push_back(it->first);
  return ids;
}

}  // namespace

TEST(MultiTypeMap, FreshMapAndWalkOrder) {
  EntityMap map;
  EXPECT_EQ(map.getBuckets().size(), 2u);
  EXPECT_EQ(map.getGreatestID(cls<SFHEntityFeature>()), -1);
  EXPECT_EQ(map.begin(cls<SFHEntityFeature>()), map.end(cls<SFHEntityFeature>()));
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
  testing::internal::CaptureStdout();
  auto [pos, inserted] = map.insert(rec<SFHHomgPointEntityFeature>(), 4, item<SFHHomgPointEntityFeature>(4));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "multiTypePtrMap::insert(): element with clsId=SFHHomgPointEntityFeatureCItem and element ID=4 already "
            "exists!\n");
  EXPECT_FALSE(inserted);
  EXPECT_EQ(pos->second.item, first.item);
}

TEST(MultiTypeMap, SubclassBucketsFollowTheirBaseAndVanishWhenEmpty) {
  EntityMap map;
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
  EXPECT_EQ(map.find(cls<SFHEntityFeature>(), 3).getTypeID(), cls<SFHHomgPointEntityFeature>());
  EXPECT_EQ(map.find(cls<SFHHomgPointCovEntityFeature>(), 3).getTypeID(), cls<SFHHomgPointCovEntityFeature>());
  EXPECT_EQ(map.find(cls<SFHEntityFeature>(), 99), map.end(cls<SFHEntityFeature>()));

  map.erase(map.find(cls<SFHHomgPointCovEntityFeature>(), 1));
  map.erase(map.find(cls<SFHHomgPointCovEntityFeature>(), 3));
  EXPECT_EQ(map.getBuckets().size(), 3u) << "the emptied bucket is gone";
  map.clear();
  EXPECT_EQ(map.getBuckets().size(), 2u);
}

TEST(MultiTypeMap, GreatestIdOfNegativeIds) {
  EntityMap map;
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
  EXPECT_EQ(typed.relationMap, pos->second.relationMap);

  Testing::CapturedLog log;
  SFHContainerItem<SFHHomgPointCovEntityFeature> wrong = typedItem<SFHHomgPointCovEntityFeature>(pos);
  EXPECT_EQ(wrong.item, nullptr);
  EXPECT_NE(log.lines.find("Casting failure\n"), std::string::npos);
  typedItem<SFHHomgPointCovEntityFeature>(pos, ok);
  EXPECT_FALSE(ok);

  // A relation map's internal item.
  SFHRelationMap relations;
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
  b.relationMap->insert(TypeIDResolver::getTypeList()[TypeIDResolver::resolveID<SFHInternalItem<SFHRelationFeature>>()],
                        3, SFHInternalItem<SFHRelationFeature>());
  EXPECT_EQ(a.relationMap->size(), 1u);
  b.index = 5;
  EXPECT_EQ(a.index, -1);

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
  a.addData("other", plain);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "clone()-method for DataBase not implemented. Database-object not added to SparseFrameHistory!\n"),
            std::string::npos);
  EXPECT_NE(log.lines.find("clone()-method for DataBase not implemented. Database-object NOT added"),
            std::string::npos);
  EXPECT_EQ(a.additionalData->count("other"), 0u);
}
