#pragma once

#include <cstddef>
#include <cstdint>

#include "ACISRM_Token.h"

namespace ferrox::internal {

// Reads tagged values from binary ACIS data. Every read is bounded by the
// data: a value reaching past its end, or a string longer than what is
// left, throws ACISRM_Error "ACIS data: ends at offset <n> before the end
// marker"; a type byte the format does not have throws "ACIS data: unknown
// tag 0x<hh> at offset <n>" (ACISRM_UnknownTag).
class ACISRM_Lexer {
public:
  ACISRM_Lexer(const std::uint8_t* data, std::size_t size, std::size_t offset) : myData(data), mySize(size), myOffset(offset) {}

  bool AtEnd() const noexcept { return myOffset >= mySize; }
  std::size_t Offset() const noexcept { return myOffset; }
  ACISRM_Token Next();
  // The untagged little-endian u32 of the header.
  std::uint32_t RawU32();
  // After a value that cannot be read: moves past the next end-of-record
  // byte that a class name follows, so the next record can be read; false
  // (the offset kept) where no such byte is left.
  bool SkipPastRecordEnd();

private:
  const std::uint8_t* Take(std::size_t count);

  const std::uint8_t* myData;
  std::size_t mySize;
  std::size_t myOffset;
};

}  // namespace ferrox::internal
