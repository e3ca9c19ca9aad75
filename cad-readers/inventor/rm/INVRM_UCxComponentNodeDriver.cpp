/*
 * Decodes a component node: the group node part, a reference and a list of 8-byte pairs, all from
 * one view.
 */
#include "INVRM_UCxComponentNodeDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_LinkListReader.h"
#include "INVRM_ParserHelper.h"
#include "INVRM_SMxGroupNodeDriver.h"

namespace ferrox::internal {

void INVRM_UCxComponentNodeDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                         INVRM_EntityDriverContext& context) const {
  INVSchema_UCxComponentNode& node = Entity(entity);
  node.GroupNode = new INVSchema_SMxGroupNode();
  INVRM_SMxGroupNodeDriver().Paste(view, node.GroupNode, context);
  INVRM_ByteReader::Require(view, 4);
  INVRM_LinkListReader::ReadLink(view, node.Reference, context);
  auto pairs = std::make_unique<PairList>();
  pairs->ListType = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (count != 0) {
    // Two 4-byte type codes and 8 bytes a pair, so 3 pairs need 32 bytes. Checking first keeps a
    // false count from reserving memory for entries that are not there.
    INVRM_ByteReader::Require(view, 8 + 8 * std::size_t(count));
    pairs->KeyType = INVRM_ParserHelper::ParseTypeCode(view);
    pairs->ValueType = INVRM_ParserHelper::ParseTypeCode(view);
    pairs->Entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      pairs->Entries.push_back(INVRM_ByteReader::ReadU64(view));
    }
  }
  // Set last, and also for an empty list, which then has just its list type.
  node.Pairs = std::move(pairs);
}

}  // namespace ferrox::internal
