/*
 * Decodes a level-of-detail set by pasting its entries one after another, since their size depends
 * on the release and can't be used to jump ahead.
 */
#include "INVRM_SMxBodyDLLODSetDriver.h"

#include "INVRM_ByteReader.h"
#include "INVRM_ParserHelper.h"
#include "INVRM_SMxBodyLODEntryDriver.h"

namespace ferrox::internal {

void INVRM_SMxBodyDLLODSetDriver::Paste(Base_ByteView& view, const INVSchema_EntityPtr& entity,
    INVRM_EntityDriverContext& context) const {
  INVSchema_SMxBodyDLLODSet& set = Entity(entity);
  set.ListType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (count == 0) {
    // An empty set ends right after the count, so reading on would consume the bytes of whatever
    // follows.
    return;
  }
  INVRM_ByteReader::Skip(view, 4);
  set.ElementType.TypeCode = INVRM_ParserHelper::ParseTypeCode(view);
  // Every entry takes at least 24 bytes, so the count is checked against
  // the bytes left before room is reserved.
  constexpr std::size_t kEntryBytes = 24;
  // The 24 bytes are a 20-byte settings record plus 4 single bytes. With 100 bytes left, 4 entries
  // pass and 5 throw. From release 2023 an entry takes 25 bytes, so this is a lower bound and the
  // entry driver still checks its own reads.
  if (count > view.Remaining() / kEntryBytes) {
    throw INVRM_ShortRead(view.cursor, static_cast<std::size_t>(count) * kEntryBytes);
  }
  set.Entries.reserve(count);
  const INVRM_SMxBodyLODEntryDriver entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    boost::intrusive_ptr<INVSchema_SMxBodyLODEntry> lodEntry(new INVSchema_SMxBodyLODEntry());
    entries.Paste(view, lodEntry, context);
    set.Entries.push_back(std::move(lodEntry));
  }
}

}  // namespace ferrox::internal
