#include "INVRM_EntitySkipper.h"

#include "INVRM_ByteReader.h"
#include "INVRM_ParserHelper.h"

namespace ferrox::internal {

// Each pair takes at least 10 bytes (a 4-byte count and a 6-byte variant
// head; 8 for the reference pairs), so a count is bounded by what remains
// before it is walked.
void INVRM_EntitySkipper::SkipAuxData1(Base_ByteView& view) {
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  INVRM_ByteReader::Require(view, std::size_t(count) * 10);
  for (std::uint32_t i = 0; i < count; ++i) {
    INVRM_ParserHelper::SkipString(view);
    INVRM_ParserHelper::SkipRSeVariant(view);
  }
}

void INVRM_EntitySkipper::SkipAuxData2(Base_ByteView& view) {
  INVRM_ParserHelper::ParseTypeCode(view);
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (count == 0) {
    return;
  }
  INVRM_ParserHelper::ParseTypeCode(view);
  INVRM_ParserHelper::ParseTypeCode(view);
  INVRM_ByteReader::Require(view, std::size_t(count) * 8);
  for (std::uint32_t i = 0; i < count; ++i) {
    INVRM_ParserHelper::SkipString(view);
    INVRM_ParserHelper::ParseRefBase(view);
  }
}

void INVRM_EntitySkipper::SkipAuxData(Base_ByteView& view) {
  SkipAuxData1(view);
  SkipAuxData2(view);
}

}  // namespace ferrox::internal
