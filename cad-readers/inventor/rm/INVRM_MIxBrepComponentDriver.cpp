/*
 * Reads a B-rep component in stored order: identity, pair list, then two labels whose form depends
 * on the context's release.
 */
#include "INVRM_MIxBrepComponentDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_ParserHelper.h"
#include "INVRM_RSeIDedDriver.h"

namespace ferrox::internal {

void INVRM_MIxBrepComponentDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
                                         INVRM_EntityDriverContext& context) const {
  INVSchema_MIxBrepComponent& component = Entity(entity);
  INVRM_RSeIDedDriver::PasteInto(view, component.Identity, context);
  component.ListType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (count != 0) {
    // Covers the two type codes and 8 bytes for each pair, so 3 pairs need 8 + 24 = 32 bytes.
    // Checking before the reserve keeps a damaged count from claiming memory.
    INVRM_ByteReader::Require(view, 8 + 8 * std::size_t(count));
    component.KeyType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
    component.ValueType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
    component.Entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      component.Entries.push_back(INVRM_ByteReader::ReadU64(view));
    }
  }
  for (auto* label : {&component.FirstLabel, &component.SecondLabel}) {
    // Release 2022 still stores text; 2023 is the first to store a number.
    if (context.Release > 2022) {
      *label = INVRM_ByteReader::ReadU32(view);
    } else {
      *label = Base_UTF16String(INVRM_ParserHelper::ParseWideString(view));
    }
  }
}

}  // namespace ferrox::internal
