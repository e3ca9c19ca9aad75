/*
 * Reads the static component and the body entries stored inside it, one after another, through a
 * single entry driver.
 */
#include "INVRM_NMxBodyManagerStaticComponentDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_NMxStaticBodyEntryDriver.h"
#include "INVRM_ParserHelper.h"

namespace ferrox::internal {

void INVRM_NMxBodyManagerStaticComponentDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_NMxBodyManagerStaticComponent& component = Entity(entity);
  component.ListType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  // An empty list ends here: no element type is stored, so reading one would eat into the next
  // field.
  if (count == 0) {
    return;
  }
  component.ElementType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
  // An entry takes at least 4 + 8 + 4 + 4 + 8 + 48 bytes, so the count is
  // checked against the bytes left before room is reserved.
  constexpr std::size_t kEntryBytes = 76;
  // With 760 bytes left, 10 entries pass and 11 throw, reporting 836 bytes wanted.
  if (count > view.Remaining() / kEntryBytes) {
    throw INVRM_ShortRead(view.cursor, static_cast<std::size_t>(count) * kEntryBytes);
  }
  component.BodyEntries.reserve(count);
  const INVRM_NMxStaticBodyEntryDriver entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    boost::intrusive_ptr<INVSchema_NMxStaticBodyEntry> bodyEntry(new INVSchema_NMxStaticBodyEntry());
    entries.Paste(view, bodyEntry, context);
    // An entry joins the list only after its Paste returns, so one that throws is not left in it
    // half read.
    component.BodyEntries.push_back(std::move(bodyEntry));
  }
}

}  // namespace ferrox::internal
