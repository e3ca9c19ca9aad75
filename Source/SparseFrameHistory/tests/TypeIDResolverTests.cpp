// The type-id registry: interval arithmetic on a private table, the
// process-wide table of built-in forms, kind tests, ranges, conversions,
// set operations and the answers for unknown ids and names.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Base/KRVException.h"
#include "SparseFrameHistory/KRVTypeIDResolver.h"
#include "TestSupport/KRVTestLogCapture.h"

using namespace KRV;

namespace {

// An unknown name gives 0 and no error, so a misspelt name in these tests silently stands for id
// 0.
int32_t id(const std::string& name) { return TypeIDResolver::getTypeID(name); }

}  // namespace

// A new form takes the upper half of what is still free in its parent. A holds 0.5 to 1.0, so A1
// gets 0.75 to 1.0 and A2 the upper half of the remaining 0.5 to 0.75, which starts at 0.625. Top
// forms share the space below 1.0 in the same way, so B gets 0.25 to 0.5. A descendant's interval
// therefore lies inside its ancestor's.
TEST(TypeIntervalTable, NestsHalvesBelowParentsAndTopForms) {
  TypeIntervalTable t;
  const int32_t top = t.registerTop("A");
  const int32_t first = t.registerChild(top, "A1");
  const int32_t second = t.registerChild(top, "A2");
  const int32_t firstOfFirst = t.registerChild(first, "A11");
  const int32_t top2 = t.registerTop("B");
  struct Row {
    int32_t id;
    double begin, end;
  } rows[] = {{top, 0.5, 1.0}, {first, 0.75, 1.0}, {second, 0.625, 0.75}, {firstOfFirst, 0.875, 1.0},
              {top2, 0.25, 0.5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Exact comparison is fine here because these bounds are sums of powers of two, which a double
    // holds without rounding.
    EXPECT_EQ(t.record(r.id)->begin, r.begin);
    EXPECT_EQ(t.record(r.id)->end, r.end);
  }
  // Ids follow the order of registration: A is 2, its three descendants take 3 to 5, and B comes
  // next with 6.
  EXPECT_EQ(top, 2);
  EXPECT_EQ(top2, 6);
  EXPECT_EQ(t.registerChild(top, "A1"), first) << "a known name keeps its id";
}

// Each first child halves the distance to 1.0: T begins at 1 - 2^-1, L1 at 1 - 2^-2 and L52 at 1 -
// 2^-53, the largest double below 1.0. L53 would need 1 - 2^-54, which rounds to 1.0 and would
// leave an empty interval.
TEST(TypeIntervalTable, RefusesTheFiftyThirdNestedFirstChild) {
  TypeIntervalTable t;
  int32_t parent = t.registerTop("T");
  for (int level = 1; level <= 52; ++level) parent = t.registerChild(parent, "L" + std::to_string(level));
  EXPECT_LT(t.record(parent)->begin, 1.0);
  try {
    t.registerChild(parent, "L53");
    FAIL() << "no error";
  } catch (const InternalError& e) {
    EXPECT_STREQ(e.what(), "TypeIDResolver: no room for type L53 below L52");
  }
  // A refused registration must leave no record behind, or a later lookup would find a form
  // without a place in the table.
  EXPECT_EQ(t.find("L53"), nullptr);
}

// The process-wide registry in its fixed registration order.
TEST(TypeIDResolver, BuiltInTableIsTheGoldenTable) {
  struct Row {
    const char* name;
    int32_t id;
    double begin, end;
  };
  const Row golden[] = {
#include "TypeIDGolden.inc"
  };
  const auto& list = TypeIDResolver::getTypeList();
  // Both sizes are asserted before the loop, since it uses one index for the list and the golden
  // rows.
  ASSERT_EQ(list.size(), 54u);
  ASSERT_EQ(std::size(golden), 54u);
  // Rows are compared position by position, so a form registered in the middle shifts the ids
  // after it and fails here even if its own values are sound.
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(golden[i].name);
    EXPECT_EQ(list[i]->name, golden[i].name);
    EXPECT_EQ(list[i]->id, golden[i].id);
    EXPECT_EQ(list[i]->begin, golden[i].begin);
    EXPECT_EQ(list[i]->end, golden[i].end);
  }
}

TEST(TypeIDResolver, EntityFeatureRangeHoldsItsNineItemForms) {
  std::set<std::string> names;
  const int32_t e = id("SFHEntityFeatureCItem");
  // Walking from ibegin to iend yields the form itself and the forms derived from it. The names go
  // into a set, so the order of the walk doesn't matter.
  for (auto it = TypeIDResolver::ibegin(e); it != TypeIDResolver::iend(e); ++it) names.insert(it->second->name);
  const std::set<std::string> expected = {"SFHEntityFeatureCItem",     "SFHPointEntityFeatureCItem",
                                          "SFHHomgPointEntityFeatureCItem", "SFHHomgPointCovEntityFeatureCItem",
                                          "DataBaseTemplCItem",        "DataSetTemplCItem",
                                          "ObjectModelTemplCItem",     "MarkerTemplCItem",
                                          "AdapterTemplCItem"};
  EXPECT_EQ(names, expected);
}

TEST(TypeIDResolver, KindTests) {
  const int32_t base = id("SFHRelationFeatureIItem");
  const int32_t child = id("SFHPointRelationFeatureIItem");
  const int32_t marker = id("SFHMarkerRelationFeatureIItem");
  const int32_t abstract = id("ABSTRACT_CLASSTYPE");
  struct Row {
    int32_t base, type;
    bool kind;
  } rows[] = {{child, child, true},     {base, child, true},      {child, base, false},
              {child, marker, false},   {marker, child, false},   {abstract, child, true},
              {abstract, id("SFHFrame"), true}, {0, 0, true},     {0, child, false}};
  // Rows read as base, type, answer. A form is a kind of itself, a base is no kind of its child,
  // and two forms on separate branches are unrelated. The abstract type accepts the forms tried
  // here, while id 0 matches itself but not a real form.
  for (const Row& r : rows) EXPECT_EQ(TypeIDResolver::isKindOf(r.base, r.type), r.kind) << r.base << " " << r.type;
  EXPECT_TRUE(TypeIDResolver::isKindOf(id("SFHEntityFeatureCItem"), id("MarkerTemplCItem")));
  EXPECT_TRUE(TypeIDResolver::isKindOf(id("SFHEntityFeaturePtr"), id("AdapterTemplPtr")));
  // Plain and wrapped forms are placed separately: MarkerTemplCItem counts as an
  // SFHEntityFeatureCItem, although MarkerTempl itself is no SFHEntityFeature.
  EXPECT_FALSE(TypeIDResolver::isKindOf(id("SFHEntityFeature"), id("MarkerTempl")));
}

TEST(TypeIDResolver, NamesAndConversions) {
  EXPECT_EQ(TypeIDResolver::getContainerItemTypeID("SFHFrame"), id("SFHFrameCItem"));
  EXPECT_EQ(TypeIDResolver::getInternalItemTypeID("SFHFrame"), 0);
  EXPECT_EQ(TypeIDResolver::getTypeName(-1), "TYPENAME UNKNOWN");
  EXPECT_EQ(TypeIDResolver::getTypeID("NoSuchForm"), 0);
  const int32_t item = id("SFHPointEntityFeatureCItem");
  const int32_t ptr = TypeIDResolver::getPointerTypeID(item);
  EXPECT_EQ(ptr, id("SFHPointEntityFeaturePtr"));
  // The same call converts in both directions: an item id gives the pointer id, and a pointer id
  // gives the item id.
  EXPECT_EQ(TypeIDResolver::getPointerTypeID(ptr), item) << "back through the cache";
  EXPECT_EQ(TypeIDResolver::getContainerItemTypeIDFromPointer(ptr), item);
  EXPECT_EQ(TypeIDResolver::getInternalItemTypeIDFromPointer(id("SFHMarkerRelationFeaturePtr")),
            id("SFHMarkerRelationFeatureIItem"));
  EXPECT_EQ(TypeIDResolver::getPointerTypeID(id("MarkerTemplCItem")), id("MarkerTemplPtr"));
  testing::internal::CaptureStdout();
  // SFHFrame is a plain form with no item or pointer ending to exchange, and 1000 lies beyond the
  // list. Both give 0 and print a line.
  EXPECT_EQ(TypeIDResolver::getPointerTypeID(id("SFHFrame")), 0);
  EXPECT_EQ(TypeIDResolver::getPointerTypeID(1000), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "could not replace correctly for SFHFrame\nID exceeds list length1\n");
  // Every pair is cached both ways.
  EXPECT_EQ(TypeIDResolver::getContainerItemPointerCache().size(), 2u * 11u);
  // A single internal id is converted above, yet 14 entries are expected, because the caches are
  // filled when the registry is made and not on demand.
  EXPECT_EQ(TypeIDResolver::getInternalItemPointerCache().size(), 2u * 7u);
}

TEST(TypeIDResolver, SetOperations) {
  std::set<int32_t> ids = {id("SFHEntityFeatureCItem"), id("SFHPointEntityFeatureCItem"), id("SFHFrameCItem")};
  // A form is dropped when one of its bases is also in the set: the point feature goes because
  // SFHEntityFeatureCItem covers it, while the unrelated frame form stays.
  TypeIDResolver::removeDerivedTypes(ids);
  EXPECT_EQ(ids, (std::set<int32_t>{id("SFHEntityFeatureCItem"), id("SFHFrameCItem")}));
  const int32_t x = id("SFHFrameCItem");
  EXPECT_FALSE(TypeIDResolver::isKindOfAny({}, x, false));
  // With the last argument true, an exact match doesn't count; only a form derived from a member
  // of the set would.
  EXPECT_FALSE(TypeIDResolver::isKindOfAny({x}, x, true));
  EXPECT_TRUE(TypeIDResolver::isKindOfAny({x}, x, false));
  // Indexing the list with an id relies on each record standing at the position of its id.
  const TypeRecord* parent = TypeIDResolver::getParentType(*TypeIDResolver::getTypeList()[id("SFHPointEntityFeature")]);
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->name, "SFHEntityFeature");
  EXPECT_EQ(TypeIDResolver::getParentType(*TypeIDResolver::getAbstractClassType()), nullptr);
}

// Valid ids are 0 to 53, so the rows test the first value on either side. The failed lookups
// return the position found for the key 1.0, so a loop from ibegin to iend runs zero times.
TEST(TypeIDResolver, UnknownIdsAndNamesGiveTheEndPosition) {
  const auto end = TypeIDResolver::getTypesByValue().find(1.0);
  struct Row {
    int32_t id;
    const char* out;
  } rows[] = {{-1, "TypeIDResolver::ibegin(): no such type id: -1\nTypeIDResolver::iend(): no such type id: -1\n"},
              {54, "TypeIDResolver::ibegin(): no such type id: 54\nTypeIDResolver::iend(): no such type id: 54\n"}};
  for (const Row& r : rows) {
    // A fresh log capture per row keeps the message of one id from satisfying the check of the
    // next.
    Testing::CapturedLog log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TypeIDResolver::ibegin(r.id), end);
    EXPECT_EQ(TypeIDResolver::iend(r.id), end);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), r.out);
    EXPECT_NE(log.lines.find("TypeIDResolver::ibegin(): no such type id: " + std::to_string(r.id) + "\n"),
              std::string::npos);
  }
  Testing::CapturedLog log;
  testing::internal::CaptureStdout();
  EXPECT_EQ(TypeIDResolver::sbegin("Nothing"), end);
  // One failed lookup by name reports twice with different texts: the printed line names find(),
  // the logged one sbegin().
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TypeIDResolver::find(): no such class type named Nothing\n");
  EXPECT_NE(log.lines.find("TypeIDResolver::sbegin(): no such class type named Nothing\n"), std::string::npos);
  EXPECT_EQ(TypeIDResolver::iroot(id("SFHFrame"))->second->name, "ABSTRACT_CLASSTYPE");
}
