/*
 * Checks the drivers for group nodes, component nodes and attribute stacks by giving them
 * hand-made records. Records are built from the inside out: a scene node begins a group node, and
 * a group node begins a component node. Pasting fills the plain fields and notes the references in
 * a resolver; the links become pointers when the test has added the entities and called Resolve.
 * The number of bytes consumed is checked as well, since an optional field read wrongly would
 * shift what follows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "rm/INVRM_EntityLinkResolver.h"
#include "rm/INVRM_SMxGroupNodeDriver.h"
#include "rm/INVRM_SMxPrimAttrStackDriver.h"
#include "rm/INVRM_UCxComponentNodeDriver.h"
#include "schema/INVSchema_GRxColor.h"
#include "testsupport/INVTest_SegmentWriter.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;
using W = INVTest_SegmentWriter;

// Takes 15 bytes: 4 + 2 + 4 + 4 + 1.
Bytes SceneNode(std::uint32_t reference) {
  Bytes out;
  W::U32(out, 5);
  W::U16(out, 6);
  W::U32(out, 0x1234);
  W::U32(out, reference);
  W::U8(out, 1);
  return out;
}

// The element type is written only when there are children, so a group takes 15 + 8 = 23 bytes
// without any and 23 + 4 + 4n with n of them.
Bytes GroupNode(const std::vector<std::uint32_t>& children) {
  Bytes out = SceneNode(9);
  W::U32(out, 0xAAAA);
  W::U32(out, static_cast<std::uint32_t>(children.size()));
  if (!children.empty()) {
    W::U32(out, 0xBBBB);
    for (std::uint32_t c : children) W::U32(out, c);
  }
  return out;
}

// Creates the driver directly instead of asking the factory for it. References in the returned
// entity are not filled yet; a test that looks at them must call Resolve on the same resolver
// first.
template <typename Driver>
INVSchema_EntityPtr Paste(const Bytes& bytes, INVRM_EntityLinkResolver& resolver, std::size_t* consumed) {
  INVRM_EntityDriverContext context{&resolver, 2020};
  Driver driver;
  INVSchema_EntityPtr entity = driver.CreateEntity();
  Base_ByteView view(bytes.data(), bytes.size());
  driver.Paste(view, entity, context);
  *consumed = bytes.size() - view.Remaining();
  return entity;
}

// Names the classes a visit meets, in order.
class Recorder : public INVBase_VoidEntityVisitor<true> {
public:
  using INVBase_VoidEntityVisitor<true>::VisitEnter;
  bool VisitEnter(const INVSchema_SMxSceneNode&) override { return Note("scene"); }
  bool VisitEnter(const INVSchema_SMxGroupNode&) override { return Note("group"); }
  bool VisitEnter(const INVSchema_UCxComponentNode&) override { return Note("component"); }
  bool VisitEnter(const INVSchema_GRxColor&) override { return Note("colour"); }
  bool VisitEnter(const INVSchema_RSeIDed&) override { return Note("id"); }
  bool VisitEnter(const INVSchema_RSeTypeCode& code) override { return Note("type " + std::to_string(code.TypeCode)); }
  std::vector<std::string> met;

private:
  // Returning true lets the visit go on into the parts of the entity, which is how the nested
  // names get recorded.
  bool Note(const std::string& what) {
    met.push_back(what);
    return true;
  }
};

TEST(INVRM_SceneRecordsTest, GroupAndComponentNodes) {
  INVRM_EntityLinkResolver resolver;
  std::size_t consumed = 0;
  const auto empty = Paste<INVRM_SMxGroupNodeDriver>(GroupNode({}), resolver, &consumed);
  EXPECT_EQ(consumed, 23u);
  EXPECT_EQ(static_cast<INVSchema_SMxGroupNode&>(*empty).ElementType.TypeCode, 0xFFFFFFFFu);
  EXPECT_TRUE(static_cast<INVSchema_SMxGroupNode&>(*empty).Children.empty());

  // Child 3 has bit 31 set, which must be masked off to find the entity; child 4 is never added to
  // the resolver and stays null.
  Bytes component = GroupNode({3 | 0x80000000u, 4});
  W::U32(component, 3);  // the component's own reference
  W::U32(component, 0xCCCC);
  // One pair: the count, the key type, the value type, then key 1 and value 2. The pair is kept as
  // one 64-bit number with the key in the low half, hence 0x0000000200000001.
  W::U32(component, 1);
  W::U32(component, 0xDDDD);
  W::U32(component, 0xEEEE);
  W::U32(component, 1);
  W::U32(component, 2);
  const auto node = Paste<INVRM_UCxComponentNodeDriver>(component, resolver, &consumed);
  EXPECT_EQ(consumed, component.size());
  INVSchema_EntityPtr colour(new INVSchema_GRxColor());
  // Added after the paste, which works because links wait for Resolve.
  resolver.AddEntity(3, colour);
  resolver.Resolve();
  const auto& c = static_cast<INVSchema_UCxComponentNode&>(*node);
  ASSERT_EQ(c.GroupNode->Children.size(), 2u);
  EXPECT_EQ(c.GroupNode->Children[0], colour);
  EXPECT_FALSE(c.GroupNode->Children[1]);
  EXPECT_EQ(c.Reference, colour);
  EXPECT_EQ(c.Pairs->Entries, std::vector<std::uint64_t>{0x0000000200000001ull});
  EXPECT_EQ(c.Pairs->KeyType, 0xDDDDu);

  Recorder recorder;
  node->Accept(recorder);
  // 43690 is 0xAAAA and 48059 is 0xBBBB, the two type codes of the group. The colour is met twice
  // because the first child and the component's own reference both point to it; the null child
  // adds nothing.
  EXPECT_EQ(recorder.met, (std::vector<std::string>{"component", "group", "scene", "id", "type 43690",
                                                    "type 48059", "colour", "colour"}));

  Bytes noPairs = GroupNode({});
  W::U32(noPairs, 1);
  W::U32(noPairs, 0xCCCC);
  // With no pairs the two type words are left out, so the tail is 4 bytes of reference and 8 of
  // list head, and both types read as 0xFFFFFFFF.
  W::U32(noPairs, 0);
  const auto bare = Paste<INVRM_UCxComponentNodeDriver>(noPairs, resolver, &consumed);
  EXPECT_EQ(consumed, 23u + 4u + 8u);
  EXPECT_EQ(static_cast<INVSchema_UCxComponentNode&>(*bare).Pairs->KeyType, 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<INVSchema_UCxComponentNode&>(*bare).Pairs->ValueType, 0xFFFFFFFFu);
}

TEST(INVRM_SceneRecordsTest, AttributeStacks) {
  INVRM_EntityLinkResolver resolver;
  std::size_t consumed = 0;
  Bytes three;
  W::U32(three, 0x1111);
  W::U32(three, 3);
  // The word is passed over but still counts as consumed: 4 + 4 + 4 + 4 + 3 * 4 = 28. The element
  // type must come from the word after it.
  W::U32(three, 0xFFFF);  // not read
  W::U32(three, 0x2222);
  for (std::uint32_t r : {1u, 2u, 3u}) W::U32(three, r);
  const auto stack = Paste<INVRM_SMxPrimAttrStackDriver>(three, resolver, &consumed);
  EXPECT_EQ(consumed, 28u);
  EXPECT_EQ(static_cast<INVSchema_SMxPrimAttrStack&>(*stack).ElementType.TypeCode, 0x2222u);
  EXPECT_EQ(static_cast<INVSchema_SMxPrimAttrStack&>(*stack).Attributes.size(), 3u);

  Bytes none;
  W::U32(none, 0x1111);
  // A zero count ends the record at once, without the two words that come before the references.
  W::U32(none, 0);
  Paste<INVRM_SMxPrimAttrStackDriver>(none, resolver, &consumed);
  EXPECT_EQ(consumed, 8u);

  Bytes huge;
  W::U32(huge, 0x1111);
  // At 4 bytes a reference this count needs 2^32 bytes, which is 0 in 32-bit arithmetic; a size
  // check has to refuse it without wrapping.
  W::U32(huge, 0x40000000);
  W::U32(huge, 0);
  W::U32(huge, 0);
  EXPECT_THROW(Paste<INVRM_SMxPrimAttrStackDriver>(huge, resolver, &consumed), BaseError_UnexpectedFormat);
}

}  // namespace
}  // namespace ferrox::internal
