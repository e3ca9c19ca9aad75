/*
 * Reads or steps over the basic encodings that the record drivers share, all working on the
 * caller's view. Counted strings are checked against the bytes left before anything is allocated
 * or the cursor passes the text. When a string's text or a variant is cut short, the view is put
 * back to where the item began before the exception leaves.
 */
#include "INVRM_ParserHelper.h"

#include "INVRM_ByteReader.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

std::uint32_t INVRM_ParserHelper::ParseTypeCode(Base_ByteView& view) { return INVRM_ByteReader::ReadU32(view); }

std::uint32_t INVRM_ParserHelper::ParseRefBase(Base_ByteView& view) { return INVRM_ByteReader::ReadU32(view); }

std::string INVRM_ParserHelper::ParseString(Base_ByteView& view) {
  const Base_ByteView start = view;
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (view.Remaining() < count) {
    // Rewinds over the count so that the failure covers the whole string: with a count of 10 and 6
    // bytes left, 10 bytes remain after the rewind and 14 are required, so Require throws.
    view = start;
    INVRM_ByteReader::Require(view, std::size_t(count) + 4);
  }
  return std::string(view.GetString(count));
}

void INVRM_ParserHelper::SkipString(Base_ByteView& view) {
  const Base_ByteView start = view;
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (view.Remaining() < count) {
    view = start;
    INVRM_ByteReader::Require(view, std::size_t(count) + 4);
  }
  view.cursor += count;
}

std::string INVRM_ParserHelper::ParseWideString(Base_ByteView& view) {
  const Base_ByteView start = view;
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  // Halving the remaining bytes avoids doubling the count: 7 bytes hold 3 whole units, so a count
  // of 4 is refused.
  if (view.Remaining() / 2 < count) {
    view = start;
    INVRM_ByteReader::Require(view, 2 * std::size_t(count) + 4);
  }
  std::u16string units(count, u'\0');
  // The units are copied as raw memory, so the cursor needs no alignment, and they are taken in
  // the host's byte order.
  std::memcpy(units.data(), view.cursor, 2 * std::size_t(count));
  view.cursor += 2 * std::size_t(count);
  std::string text = Base_UTF16String(std::u16string_view(units)).ToUTF8().String();
  // In UTF-8 a zero byte occurs only as the NUL character itself, so this search can't cut inside
  // a longer sequence.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    text.resize(nul);
  }
  return text;
}

void INVRM_ParserHelper::SkipWideString(Base_ByteView& view) {
  const Base_ByteView start = view;
  const std::uint32_t count = INVRM_ByteReader::ReadU32(view);
  if (view.Remaining() / 2 < count) {
    view = start;
    INVRM_ByteReader::Require(view, 2 * std::size_t(count) + 4);
  }
  view.cursor += 2 * std::size_t(count);
}

void INVRM_ParserHelper::SkipRSeVariant(Base_ByteView& view) {
  const Base_ByteView start = view;
  try {
    const std::uint32_t kind = INVRM_ByteReader::ReadU32(view);
    INVRM_ByteReader::Skip(view, 2);
    switch (kind) {
      case 1: case 2: case 6:
        INVRM_ByteReader::Skip(view, 1);
        break;
      case 3: case 7:
        INVRM_ByteReader::Skip(view, 2);
        break;
      case 4: case 8: case 10:
        INVRM_ByteReader::Skip(view, 4);
        break;
      case 5: case 9: case 11: case 16:
        INVRM_ByteReader::Skip(view, 8);
        break;
      case 14: case 18: case 288:
        // The byte length is read before Skip runs, so the skip starts after it: a length of 5
        // makes the whole variant 4 + 2 + 4 + 5 = 15 bytes.
        INVRM_ByteReader::Skip(view, INVRM_ByteReader::ReadU32(view));
        break;
      case 17:
        INVRM_ByteReader::Skip(view, 2 * std::size_t(INVRM_ByteReader::ReadU32(view)));
        break;
      // Other kinds are taken to have no payload, so only the 6 leading bytes are consumed and no
      // error is raised.
      default:
        break;
    }
  } catch (...) {
    // Undoes the partial reads, whichever step failed, so the caller sees the cursor at the
    // variant's start.
    view = start;
    throw;
  }
}

}  // namespace ferrox::internal
