#pragma once

#include <cstdint>
#include <string>

#include "kit/Base/Base_ByteView.h"

namespace ferrox::internal {

// The primitive encodings of Inventor records: type codes, references (bit
// 31 is a flag, not part of the number), byte strings and wide strings with
// a u32 count, and variants. Each read advances the view's cursor past what
// it reads; a count larger than what remains throws
// BaseError_UnexpectedFormat before anything is reserved.
class INVRM_ParserHelper {
public:
  static std::uint32_t ParseTypeCode(Base_ByteView& view);
  // The reference as stored, bit 31 included.
  static std::uint32_t ParseRefBase(Base_ByteView& view);
  // The bytes as they are, valid UTF-8 or not.
  static std::string ParseString(Base_ByteView& view);
  static void SkipString(Base_ByteView& view);
  // The UTF-16 text as UTF-8, cut before its first NUL character; the cursor
  // moves past all its units.
  static std::string ParseWideString(Base_ByteView& view);
  static void SkipWideString(Base_ByteView& view);
  // A u32 kind, two bytes, then a payload whose length the kind sets.
  static void SkipRSeVariant(Base_ByteView& view);
};

}  // namespace ferrox::internal
