/*
 * Pastes material, component and entity tag records from hand-written bytes and checks field
 * order, the label format of each release and the linking of a tag to its target. Bytes go through
 * the Paste template, which picks the driver by type. Links are resolved only when the caller
 * passes a resolver and then adds the entities itself.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "rm/INVRM_EntityLinkResolver.h"
#include "rm/INVRM_GRxMaterialDriver.h"
#include "rm/INVRM_MIxBrepComponentDriver.h"
#include "rm/INVRM_MIxEntityTagDriver.h"
#include "testsupport/INVTest_SegmentWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using W = INVTest_SegmentWriter;

template <typename Driver>
INVSchema_EntityPtr Paste(const Bytes& bytes, std::int64_t release, std::size_t* consumed = nullptr,
                          INVRM_EntityLinkResolver* resolver = nullptr) {
  // Used when no resolver is passed. It ends with the call, so links noted in it are never filled;
  // a test that needs them must pass its own.
  INVRM_EntityLinkResolver own;
  INVRM_EntityDriverContext context{resolver ? resolver : &own, release};
  Driver driver;
  INVSchema_EntityPtr entity = driver.CreateEntity();
  Base_ByteView view(bytes.data(), bytes.size());
  driver.Paste(view, entity, context);
  if (consumed) *consumed = bytes.size() - view.Remaining();
  return entity;
}

void F32(Bytes& out, float value) {
  std::uint8_t b[4];
  std::memcpy(b, &value, 4);
  out.insert(out.end(), b, b + 4);
}

TEST(INVRM_MaterialRecordsTest, MaterialColoursInOrder) {
  Bytes bytes;
  // The first two colours share channel 0 but differ in channel 1, and the diffuse channels differ
  // from each other, so swapped colours or channels would show.
  const float channels[4][4] = {{0.2f, 0.2f, 0.2f, 1}, {0.2f, 0.4f, 0.6f, 1.0f}, {1, 1, 1, 1}, {0, 0, 0, 1}};
  for (const auto& colour : channels) for (float c : colour) F32(bytes, c);
  F32(bytes, 20.0f);
  std::size_t consumed = 0;
  const auto entity = Paste<INVRM_GRxMaterialDriver>(bytes, 2020, &consumed);
  const auto& material = static_cast<INVSchema_GRxMaterial&>(*entity);
  // 16 floats for the colours and one for the shininess: 17 * 4 bytes.
  EXPECT_EQ(consumed, 68u);
  EXPECT_EQ(material.Diffuse->Channels[0], 0.2f);
  EXPECT_EQ(material.Diffuse->Channels[1], 0.4f);
  EXPECT_EQ(material.Diffuse->Channels[2], 0.6f);
  EXPECT_EQ(material.Diffuse->Channels[3], 1.0f);
  EXPECT_EQ(material.Ambient->Channels[0], 0.2f);
  EXPECT_EQ(material.Specular->Channels[2], 1.0f);
  EXPECT_EQ(material.Emission->Channels[0], 0.0f);
  EXPECT_EQ(material.Shininess, 20.0f);
  EXPECT_THROW(Paste<INVRM_GRxMaterialDriver>(Bytes(bytes.begin(), bytes.end() - 1), 2020), BaseError_UnexpectedFormat);
}

// Writes the same bytes for any release; the release given to the driver decides how the end is
// read. The count lies at byte 10, after 4 + 2 + 4 bytes, and the two type words exist only when
// it is not 0.
Bytes Component(std::uint32_t count) {
  Bytes out;
  W::U32(out, 11);
  W::U16(out, 1);
  W::U32(out, 0xAAAA);  // list type
  W::U32(out, count);
  if (count) {
    W::U32(out, 0xBBBB);
    W::U32(out, 0xCCCC);
    for (std::uint32_t i = 0; i < count; ++i) {
      W::U32(out, i + 1);   // low half
      W::U32(out, 100 + i);  // high half
    }
  }
  // Labels as texts (up to 2022): "Ab\0c" and "Body"; as numbers (2023) the
  // first two u32 of these bytes.
  W::U32(out, 4);
  for (char16_t u : {u'A', u'b', u'\0', u'c'}) W::U16(out, u);
  W::U32(out, 4);
  for (char16_t u : {u'B', u'o', u'd', u'y'}) W::U16(out, u);
  return out;
}

TEST(INVRM_MaterialRecordsTest, BrepComponentLabelsByRelease) {
  std::size_t consumed = 0;
  const auto texts = Paste<INVRM_MIxBrepComponentDriver>(Component(2), 2022, &consumed);
  const auto& old = static_cast<INVSchema_MIxBrepComponent&>(*texts);
  EXPECT_EQ(consumed, Component(2).size());
  EXPECT_EQ(old.ListType.TypeCode, 0xAAAAu);
  EXPECT_EQ(old.KeyType.TypeCode, 0xBBBBu);
  EXPECT_EQ(old.ValueType.TypeCode, 0xCCCCu);
  // Each entry packs its two words into one 64-bit value with the second as the high half: 1 and
  // 100 give (100 << 32) | 1.
  EXPECT_EQ(old.Entries, (std::vector<std::uint64_t>{(100ull << 32) | 1, (101ull << 32) | 2}));
  // Four units are read, but the text ends at the zero unit, so "c" is dropped.
  EXPECT_EQ(std::get<Base_UTF16String>(old.FirstLabel).ToUTF8().String(), "Ab");
  EXPECT_EQ(std::get<Base_UTF16String>(old.SecondLabel).ToUTF8().String(), "Body");

  const auto numbers = Paste<INVRM_MIxBrepComponentDriver>(Component(0), 2023, &consumed);
  const auto& fresh = static_cast<INVSchema_MIxBrepComponent&>(*numbers);
  // Two numbers take 8 bytes, so 22 of the 38 are used and the rest of the label text stays
  // unread.
  EXPECT_EQ(consumed, 6u + 8u + 8u);
  EXPECT_EQ(fresh.KeyType.TypeCode, 0xFFFFFFFFu);
  EXPECT_EQ(fresh.ValueType.TypeCode, 0xFFFFFFFFu);
  EXPECT_TRUE(fresh.Entries.empty());
  EXPECT_EQ(std::get<std::uint32_t>(fresh.FirstLabel), 4u);
  // The second number covers the first two letters, the earlier one in the lower 16 bits.
  EXPECT_EQ(std::get<std::uint32_t>(fresh.SecondLabel), 'A' | ('b' << 16));

  Bytes huge = Component(0);
  // Gives 0x7FFFFFFF in little-endian order.
  std::memcpy(huge.data() + 10, "\xFF\xFF\xFF\x7F", 4);  // a count beyond the record
  EXPECT_THROW(Paste<INVRM_MIxBrepComponentDriver>(huge, 2020), BaseError_UnexpectedFormat);
}

TEST(INVRM_MaterialRecordsTest, EntityTagLinksByTheLower31Bits) {
  Bytes bytes;
  W::U32(bytes, 0x80000004u);
  W::U32(bytes, 77);
  INVRM_EntityLinkResolver resolver;
  // The resolver is passed in because the target is added only after the paste, and the link must
  // still be known then.
  const auto tag = Paste<INVRM_MIxEntityTagDriver>(bytes, 2020, nullptr, &resolver);
  INVSchema_EntityPtr target(new INVSchema_GRxColor());
  resolver.AddEntity(4, target);
  resolver.AddEntity(4, INVSchema_EntityPtr(new INVSchema_GRxColor()));  // the first stays
  resolver.Resolve();
  EXPECT_EQ(static_cast<INVSchema_MIxEntityTag&>(*tag).Target, target);
  EXPECT_EQ(static_cast<INVSchema_MIxEntityTag&>(*tag).Tag, 77u);
}

}  // namespace
}  // namespace ferrox::internal
