/*
 * Turns a run of bytes into tokens, one tag byte and its payload at a time. Next reads the tag,
 * then the tag's kind decides how many bytes follow, and Take hands out those bytes. Take is the
 * one place where the offset moves forward for a read, so its bounds check covers the tag, the
 * length and the value alike. When a value cannot be read, SkipPastRecordEnd searches from the
 * current offset for a place where Next can start again.
 */
#include "ACISRM_Lexer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ACISRM_Error.h"

namespace ferrox::internal {

namespace {

// Values stand at arbitrary byte offsets, so they are copied out with memcpy; reading through a
// cast pointer could be misaligned. The bytes are taken in the host's own order.
template <typename T>
T Load(const std::uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

const std::uint8_t* ACISRM_Lexer::Take(std::size_t count) {
  // Compares with what is left rather than adding count to the offset, so a huge length from the
  // data cannot wrap the sum. On failure the offset stays where it was.
  if (count > mySize - myOffset) {
    throw ACISRM_Error("ACIS data: ends at offset " + std::to_string(mySize) + " before the end marker");
  }
  const std::uint8_t* at = myData + myOffset;
  myOffset += count;
  return at;
}

std::uint32_t ACISRM_Lexer::RawU32() { return Load<std::uint32_t>(Take(4)); }

ACISRM_Token ACISRM_Lexer::Next() {
  ACISRM_Token token;
  token.Offset = myOffset;
  const std::uint8_t tag = *Take(1);
  token.Tag = static_cast<ACISRM_Tag>(tag);
  const auto text = [&](std::size_t length) {
    const std::uint8_t* at = Take(length);
    // Text is a view into the input, not a copy, so the token must not outlive the data.
    token.Text = std::string_view(reinterpret_cast<const char*>(at), length);
  };
  switch (token.Tag) {
    case ACISRM_Tag::Char: token.Integer = static_cast<std::int8_t>(*Take(1)); break;
    case ACISRM_Tag::Short: token.Integer = Load<std::int16_t>(Take(2)); break;
    case ACISRM_Tag::Integer:
    case ACISRM_Tag::Pointer:
    case ACISRM_Tag::Enumeration: token.Integer = Load<std::int32_t>(Take(4)); break;
    case ACISRM_Tag::Float: token.Values[0] = Load<float>(Take(4)); break;
    case ACISRM_Tag::Double: token.Values[0] = Load<double>(Take(8)); break;
    case ACISRM_Tag::String1:
    case ACISRM_Tag::Identifier:
    case ACISRM_Tag::SubIdentifier: text(*Take(1)); break;
    case ACISRM_Tag::String2: text(Load<std::uint16_t>(Take(2))); break;
    case ACISRM_Tag::String4:
    case ACISRM_Tag::Text4: text(Load<std::uint32_t>(Take(4))); break;
    case ACISRM_Tag::True:
    case ACISRM_Tag::False:
    case ACISRM_Tag::Open:
    case ACISRM_Tag::Close:
    case ACISRM_Tag::EndOfRecord: break;
    case ACISRM_Tag::Position:
    case ACISRM_Tag::Vector:
      for (double& value : token.Values) value = Load<double>(Take(8));
      break;
    case ACISRM_Tag::Pair:
      token.Values[0] = Load<double>(Take(8));
      token.Values[1] = Load<double>(Take(8));
      break;
    default: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02x", tag);
      throw ACISRM_UnknownTag("ACIS data: unknown tag 0x" + std::string(hex) + " at offset " + std::to_string(token.Offset),
                              token.Offset);
    }
  }
  return token;
}

bool ACISRM_Lexer::SkipPastRecordEnd() {
  // Three bytes are the least to look at: the end byte, a name tag and a length. The end byte's
  // value can also occur inside a number or a string, hence the checks on what follows it.
  for (std::size_t at = myOffset; at + 3 <= mySize; ++at) {
    if (myData[at] != static_cast<std::uint8_t>(ACISRM_Tag::EndOfRecord)) continue;
    const std::uint8_t tag = myData[at + 1];
    if (tag != static_cast<std::uint8_t>(ACISRM_Tag::Identifier) &&
        tag != static_cast<std::uint8_t>(ACISRM_Tag::SubIdentifier)) {
      continue;
    }
    const std::size_t length = myData[at + 2];
    if (length == 0 || length > mySize - at - 3) continue;
    bool name = true;
    for (std::size_t n = 0; n < length && name; ++n) {
      const std::uint8_t c = myData[at + 3 + n];
      name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    }
    if (name) {
      // Stops on the name's tag, not after it, so the following Next returns the class name as an
      // ordinary token.
      myOffset = at + 1;
      return true;
    }
  }
  return false;
}

}  // namespace ferrox::internal
