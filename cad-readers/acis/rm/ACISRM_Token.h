#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ferrox::internal {

// The tags of binary ACIS data: one type byte, then the value
// (little-endian).
enum class ACISRM_Tag : std::uint8_t {
  Char = 0x02,
  Short = 0x03,
  Integer = 0x04,
  Float = 0x05,
  Double = 0x06,
  String1 = 0x07,
  String2 = 0x08,
  String4 = 0x09,
  True = 0x0A,
  False = 0x0B,
  Pointer = 0x0C,
  Identifier = 0x0D,
  SubIdentifier = 0x0E,
  Open = 0x0F,
  Close = 0x10,
  EndOfRecord = 0x11,
  // A text with a 32-bit length, as the writers put it in attribute values
  // (a colour attribute's "254 ").
  Text4 = 0x12,
  Position = 0x13,
  Vector = 0x14,
  Enumeration = 0x15,
  Pair = 0x16,
};

// One tagged value; text views the data's bytes.
struct ACISRM_Token {
  ACISRM_Tag Tag = ACISRM_Tag::EndOfRecord;
  std::size_t Offset = 0;
  std::int64_t Integer = 0;
  double Values[3] = {0.0, 0.0, 0.0};
  std::string_view Text;

  bool IsName() const noexcept { return Tag == ACISRM_Tag::Identifier || Tag == ACISRM_Tag::SubIdentifier; }
  bool IsText(std::string_view text) const noexcept { return IsName() && Text == text; }
};

}  // namespace ferrox::internal
