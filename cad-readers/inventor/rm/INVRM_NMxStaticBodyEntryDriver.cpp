/*
 * Decodes one static body entry by reading its fields in stored order through a single shared
 * cursor, so each read starts where the previous one ended; both lists go through ReadValueList
 * and the closing box goes to the box driver.
 */
#include "INVRM_NMxStaticBodyEntryDriver.h"

#include "INVRM_BBoxDriver.h"
#include "INVRM_ByteReader.h"
#include "INVRM_ParserHelper.h"

namespace ferrox::internal {

namespace {

std::unique_ptr<ValueList> ReadValueList(Base_ByteView& view) {
  auto list = std::make_unique<ValueList>();
  list->ListType = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (count != 0) {
    // Checks the element type and all the values together before room is reserved: a count of 3
    // needs 4 + 12 = 16 bytes.
    INVRM_ByteReader::Require(view, 4 + 4 * std::size_t(count));
    list->ElementType = INVRM_ParserHelper::ParseTypeCode(view);
    list->Values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      list->Values.push_back(INVRM_ByteReader::ReadU32(view));
    }
  }
  return list;
}

}  // namespace

void INVRM_NMxStaticBodyEntryDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_NMxStaticBodyEntry& bodyEntry = Entity(entity);
  bodyEntry.EntryId = INVRM_ByteReader::ReadU32(view);
  bodyEntry.FirstList = ReadValueList(view);
  bodyEntry.Visible = INVRM_ByteReader::ReadU32(view);
  const std::uint32_t kind = INVRM_ByteReader::ReadU32(view);
  // Stored 0, 1 and 2 are kept, while 3 and 7 both become 0xFFFF, so the stored number can't be
  // recovered afterwards.
  bodyEntry.Kind = kind < 3 ? kind : 0xFFFFu;
  bodyEntry.SecondList = ReadValueList(view);
  bodyEntry.Bounds = new INVSchema_BBox();
  INVRM_BBoxDriver().Paste(view, bodyEntry.Bounds, context);
}

}  // namespace ferrox::internal
