/*
 * Checks how body manager records of the result segment are read and how the graphics and result
 * segments choose their root. The helper functions write a record field by field in the order in
 * which the driver must read it, with the differences between releases in one place. A driver from
 * the factory then creates the entity and fills it from a view, which must end up empty. The
 * expected values in the test follow from the constants in the helpers, so the two have to be
 * changed together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "rm/INVRM_DriverFactory.h"
#include "rm/INVRM_EntityLinkResolver.h"
#include "rm/INVRM_PmGraphicsSegment.h"
#include "rm/INVRM_PmResultSegment.h"
#include "testsupport/INVTest_SegmentWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using W = INVTest_SegmentWriter;

// An empty list has no element type: {7, 8} takes 4 + 4 + 4 + 8 = 20 bytes, {} just 8.
void ValueListBytes(Bytes& out, const std::vector<std::uint32_t>& values) {
  W::U32(out, 0x1111);
  W::U32(out, static_cast<std::uint32_t>(values.size()));
  if (!values.empty()) {
    W::U32(out, 0x2222);
    for (std::uint32_t v : values) W::U32(out, v);
  }
}

// One entry takes 88 bytes: 4 for the id, 20 for the first list, 8 for visible and kind, 8 for the
// empty list and 48 for the six doubles of its box.
void StaticEntryBytes(Bytes& out, std::uint32_t id, std::uint32_t visible, std::uint32_t kind) {
  W::U32(out, id);
  ValueListBytes(out, {7, 8});
  W::U32(out, visible);
  W::U32(out, kind);
  ValueListBytes(out, {});
  for (int k = 0; k < 6; ++k) W::F64(out, k);
}

// From 2017 on, a 4-byte number follows the head. Before that a single byte stands there and
// another byte ends the record, so two entries take 198 bytes in 2020 and 196 in 2016.
Bytes BodyManagerBytes(std::int64_t release, std::uint32_t entries) {
  Bytes out;
  W::U32(out, 3);  // identity head
  W::U16(out, 4);
  if (release >= 2017) {
    W::U32(out, 99);
  } else {
    W::U8(out, 1);
  }
  W::U32(out, 0xAAAA);
  W::U32(out, entries);
  if (entries != 0) W::U32(out, 0xBBBB);
  // Entry 0 gets id 10, visible 0 and kind 2; entry 1 gets id 11, visible 1 and kind 5.
  for (std::uint32_t i = 0; i < entries; ++i) StaticEntryBytes(out, 10 + i, i % 2, i == 0 ? 2 : 5);
  if (release < 2017) W::U8(out, 2);
  return out;
}

class BoundsCounter : public INVBase_VoidEntityVisitor<true> {
public:
  using INVBase_VoidEntityVisitor<true>::VisitEnter;
  bool VisitEnter(const INVSchema_BBox&) override {
    ++boxes;
    return true;
  }
  int boxes = 0;
};

TEST(INVRM_ResultRecordsTest, BodyManagerByRelease) {
  // 2016 and 2017 sit on either side of the layout change, the other two at the ends of the range.
  for (const std::int64_t release : {2015, 2016, 2017, 2024}) {
    SCOPED_TRACE(release);
    const Bytes bytes = BodyManagerBytes(release, 2);
    INVRM_EntityLinkResolver resolver;
    INVRM_EntityDriverContext context{&resolver, release};
    const auto driver = INVRM_DriverFactory::CreateDriver(INVRM_DriverFactory::kNMxBodyManager);
    ASSERT_TRUE(driver);
    INVSchema_EntityPtr entity = driver->CreateEntity();
    Base_ByteView view(bytes.data(), bytes.size());
    driver->Paste(view, entity, context);
    EXPECT_EQ(view.Remaining(), 0u);
    const auto& manager = static_cast<INVSchema_NMxBodyManager&>(*entity);
    EXPECT_EQ(manager.Number.has_value(), release >= 2017);
    EXPECT_EQ(manager.Flag.has_value(), release < 2017);
    const auto& entries = manager.StaticComponent->BodyEntries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->EntryId, 10u);
    EXPECT_EQ(entries[0]->Visible, 0u);
    EXPECT_EQ(entries[1]->Visible, 1u);
    EXPECT_EQ(entries[0]->Kind, 2u);
    // The stored 5 does not come through: this kind is read as 0xFFFF.
    EXPECT_EQ(entries[1]->Kind, 0xFFFFu);
    EXPECT_EQ(entries[0]->FirstList->Values, (std::vector<std::uint32_t>{7, 8}));
    // No element type is stored for an empty list, so the field shows all bits set.
    EXPECT_EQ(entries[0]->SecondList->ElementType, 0xFFFFFFFFu);
    BoundsCounter counter;
    entity->Accept(counter);
    // One box for each entry, which shows that the visit gets from the manager down to the
    // entries.
    EXPECT_EQ(counter.boxes, 2);
  }

  // A count the bytes cannot hold, and a cut entry, are refused.
  for (const Bytes& bad : {[] {
         Bytes b = BodyManagerBytes(2020, 0);
         // Cuts off the zero count that ends an empty record and puts a huge one in its place.
         b.resize(b.size() - 4);
         W::U32(b, 0x40000000);
         W::U32(b, 0xBBBB);
         return b;
       }(),
       [] {
         Bytes b = BodyManagerBytes(2020, 1);
         // In 2020 the record ends with the box, so its last double is one byte short.
         b.pop_back();
         return b;
       }()}) {
    INVRM_EntityLinkResolver resolver;
    INVRM_EntityDriverContext context{&resolver, 2020};
    const auto driver = INVRM_DriverFactory::CreateDriver(INVRM_DriverFactory::kNMxBodyManager);
    INVSchema_EntityPtr entity = driver->CreateEntity();
    Base_ByteView view(bad.data(), bad.size());
    EXPECT_THROW(driver->Paste(view, entity, context), BaseError_UnexpectedFormat);
  }
}

TEST(INVRM_ResultRecordsTest, GraphicsAndResultRootsAreTheLastOfTheirClass) {
  INVRM_PmGraphicsSegment graphics;
  INVRM_PmResultSegment result;
  EXPECT_STREQ(graphics.SegmentName(), "PmGraphicsSegment");
  EXPECT_STREQ(result.SegmentName(), "PmResultSegment");
  INVSchema_EntityPtr firstPart(new INVSchema_PMxPartNode()), secondPart(new INVSchema_PMxPartNode());
  INVSchema_EntityPtr firstManager(new INVSchema_NMxBodyManager()), secondManager(new INVSchema_NMxBodyManager());
  // The classes alternate, and the last entity added is a manager. The graphics root must still be
  // the second part node, so a segment has to pass over entities of the other class.
  for (const auto& e : {firstPart, firstManager, secondPart, secondManager}) {
    graphics.AddRootEntity(e);
    result.AddRootEntity(e);
  }
  EXPECT_EQ(graphics.Root, secondPart);
  EXPECT_EQ(result.Root, secondManager);
}

}  // namespace
}  // namespace ferrox::internal
