/*
 * Checks how entities are registered and looked up by entry name and id, and how element names
 * select the driver that creates an entity. The map tests fix which registration wins and that
 * lookups fail with null. The table tests cover key spelling, the fresh state of created entities
 * and lookups from several threads.
 */
#include "rm/DS3DXMLRM_EntitiesMap.h"

#include <gtest/gtest.h>

#include <thread>

#include "rm/DS3DXMLRM_DriverTable.h"
#include "rm/DS3DXMLRM_ElementKeys.h"
#include "schema/DS3DXMLSchema_DefaultViewProperty.h"
#include "schema/DS3DXMLSchema_Reference3D.h"
#include "schema/DS3DXMLSchema_RenderingFeature.h"

using namespace ferrox;
using namespace ferrox::internal;

TEST(DS3DXMLRM_EntitiesMap, FirstRegistrationWinsAndKeysAreExact) {
  boost::intrusive_ptr<DS3DXMLSchema_Reference3D> a(new DS3DXMLSchema_Reference3D);
  boost::intrusive_ptr<DS3DXMLSchema_Reference3D> b(new DS3DXMLSchema_Reference3D);
  DS3DXMLRM_EntitiesMap map;
  map.AddEntity({"Bench.3dxml", 1}, *a);
  map.AddEntity({"Bench.3dxml", 1}, *b);
  map.AddEntity({"Other.3dxml", 1}, *b);
  EXPECT_EQ(map.Find({"Bench.3dxml", 1}), a.get());
  EXPECT_EQ(map.Find({"Other.3dxml", 1}), b.get());
  // Names are compared as they stand: neither letter case nor a leading "./" is normalised, so a
  // link must spell the entry exactly.
  EXPECT_EQ(map.Find({"bench.3dxml", 1}), nullptr);
  EXPECT_EQ(map.Find({"./Bench.3dxml", 1}), nullptr);
  EXPECT_EQ(map.Find({"Bench.3dxml", 2}), nullptr);

  map.AddFileRoot({"Bench.3dxml", 7});  // nothing under that key: no root
  EXPECT_EQ(map.FindFileRoot("Bench.3dxml"), nullptr);
  map.AddFileRoot({"Bench.3dxml", 1});
  // The root is already set to a, so this second registration must not replace it.
  map.AddFileRootEntity("Bench.3dxml", *b);
  EXPECT_EQ(map.FindFileRoot("Bench.3dxml"), a.get());
  EXPECT_EQ(map.FindFileRoot("Thumbnail.jpg"), nullptr);
  // The map takes no reference.
  EXPECT_EQ(a->RefCount(), 1u);
}

TEST(DS3DXMLRM_DriverTable, KeysAreWholeAndCaseSensitive) {
  using Table = DS3DXMLRM_DriverTable<DS3DXMLSchema_BaseEntity>;
  for (const char* key : {"Model_3dxml", "Header", "ProductStructure", "CATMaterial", "CATMaterialRef", "Osm",
                          "RenderingFeature", "CATMatConnection", "Instance3D", "InstanceRep", "MaterialDomain",
                          "Reference3D", "ReferenceRep", "DefaultView", DefaultViewPropertyKey, "CATRepImage",
                          CATRepresentationImageKey, MaterialDomainInstanceKey}) {
    EXPECT_NE(Table::Find(key), nullptr) << key;
  }
  // Near misses: another case, a trailing space, and Model3DXML, where the table's key is
  // Model_3dxml.
  for (const char* key : {"", "header", "Header ", "Edges", "Face", "CATMatReference", "Model3DXML"}) {
    EXPECT_EQ(Table::Find(key), nullptr) << key;
  }
  const auto* driver = Table::Find("Reference3D");
  EXPECT_EQ(Table::Find("Reference3D"), driver);
  const auto first = driver->CreateEntity();
  const auto second = driver->CreateEntity();
  EXPECT_NE(first, second);
  // The returned pointer holds the one reference, so the driver keeps no entity of its own.
  EXPECT_EQ(first->RefCount(), 1u);
  EXPECT_TRUE(dynamic_cast<const DS3DXMLSchema_Reference3D*>(first.get()));

  const auto property = Table::Find(DefaultViewPropertyKey)->CreateEntity();
  EXPECT_TRUE(static_cast<const DS3DXMLSchema_DefaultViewProperty&>(*property).visible);
  const auto feature = Table::Find("RenderingFeature")->CreateEntity();
  // The unset target id is the largest 64-bit value, not 0.
  EXPECT_EQ(static_cast<const DS3DXMLSchema_RenderingFeature&>(*feature).targetId, ~std::uint64_t(0));
}

TEST(DS3DXMLRM_DriverTable, ConcurrentFirstLookupsAgree) {
  using Table = DS3DXMLRM_DriverTable<DS3DXMLSchema_BaseEntity>;
  // The vector has its full size before the threads start, so each thread writes its own element
  // without a lock or reallocation. The results are read after the joins.
  std::vector<const DS3DXMLRM_BaseDriver<DS3DXMLSchema_BaseEntity>*> found(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < found.size(); ++i) threads.emplace_back([&found, i] { found[i] = Table::Find("Header"); });
  for (auto& thread : threads) thread.join();
  for (const auto* driver : found) EXPECT_EQ(driver, found[0]);
  EXPECT_NE(found[0], nullptr);
}
