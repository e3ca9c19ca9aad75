/*
 * Decodes a body node by alternating its own fields with nested parts, each created here and
 * filled by its own driver on the same view. A nested driver that consumed too much or too little
 * would shift all the fields after it, so the call order is the record layout.
 */
#include "INVRM_PMxBodyNodeDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_LinkListReader.h"
#include "INVRM_ParserHelper.h"
#include "INVRM_SMxBodyDisplayListDriver.h"
#include "INVRM_SMxSceneNodeDriver.h"

namespace ferrox::internal {

void INVRM_PMxBodyNodeDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_PMxBodyNode& node = Entity(entity);
  node.SceneNode = new INVSchema_SMxSceneNode();
  INVRM_SMxSceneNodeDriver().Paste(view, node.SceneNode, context);
  INVRM_ByteReader::Require(view, 4);
  INVRM_LinkListReader::ReadLink(view, node.FirstReference, context);
  node.StaticEntryId = INVRM_ByteReader::ReadU32(view);
  node.Flag = INVRM_ByteReader::ReadU8(view);
  INVRM_ByteReader::Require(view, 4);
  INVRM_LinkListReader::ReadLink(view, node.SecondReference, context);
  node.DisplayList = new INVSchema_SMxBodyDisplayList();
  INVRM_SMxBodyDisplayListDriver().Paste(view, node.DisplayList, context);
  auto pairs = std::make_unique<PairList>();
  pairs->ListType = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (count != 0) {
    // Covers the two type codes and 8 bytes per pair before anything is reserved: a count of 2
    // needs 8 + 16 = 24 bytes.
    INVRM_ByteReader::Require(view, 8 + 8 * std::size_t(count));
    pairs->KeyType = INVRM_ParserHelper::ParseTypeCode(view);
    pairs->ValueType = INVRM_ParserHelper::ParseTypeCode(view);
    pairs->Entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      // Key and value stay packed in one u64; they are not split here.
      pairs->Entries.push_back(INVRM_ByteReader::ReadU64(view));
    }
  }
  // Attached even when the count is 0, so after a complete read Pairs is never null, only empty.
  node.Pairs = std::move(pairs);
  node.Number = INVRM_ByteReader::ReadU32(view);
  node.BodyId = INVRM_ByteReader::ReadU32(view);
}

}  // namespace ferrox::internal
