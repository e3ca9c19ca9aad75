/*
 * Finds the release year in a property-set stream. Read fetches the entry through the extractor
 * and passes its bytes to DoRead, which walks the table of number and offset pairs, takes the text
 * of one property and hands the part before "(" to ParseRelease. Release 0 stands for a table or
 * value that fails a check.
 */
#include "INVRM_DesignTrackingPropertiesReader.h"

#include <cstring>

#include "INVRM_ParserHelper.h"

namespace ferrox::internal {

namespace {

constexpr std::uint32_t kReleaseProperty = 67;
constexpr std::size_t kSectionStart = 48;
constexpr std::size_t kCountOffset = 52;
constexpr std::size_t kPairsOffset = 56;

// Copies the bytes because an offset need not be aligned. The cursor does not move and nothing is
// checked here, so callers first prove that offset + 4 fits.
std::uint32_t U32At(const Base_ByteView& view, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, view.cursor + offset, 4);
  return value;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::shared_ptr<INVRM_DesignTrackingProperties> INVRM_DesignTrackingPropertiesReader::Read(
    const INVRM_DataExtractor& extractor, const Base_ProgressStatus&) {
  std::unique_ptr<INVBase_SectionDataSource> source;
  extractor.Extract(std::string(kEntryName), source);
  auto result = std::make_shared<INVRM_DesignTrackingProperties>();
  result = DoRead(*source->GetByteView());
  return result;
}

std::shared_ptr<INVRM_DesignTrackingProperties> INVRM_DesignTrackingPropertiesReader::DoRead(Base_ByteView& view) {
  auto result = std::make_shared<INVRM_DesignTrackingProperties>();
  const std::size_t size = view.Remaining();
  if (size < kPairsOffset) {
    return result;
  }
  const std::uint32_t count = U32At(view, kCountOffset);
  // Dividing keeps a huge count from overflowing: an entry of 72 bytes has room for (72 - 56) / 8
  // = 2 pairs.
  if (count == 0 || count > (size - kPairsOffset) / 8) {
    return result;
  }
  // Stays 0 when no pair matches; with duplicates the last one wins.
  std::uint32_t valueOffset = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (U32At(view, kPairsOffset + 8 * i) == kReleaseProperty) {
      valueOffset = U32At(view, kPairsOffset + 8 * i + 4);
    }
  }
  // The value: a type tag, then a counted UTF-16 text.
  if (valueOffset == 0 || valueOffset > size - kSectionStart || size - kSectionStart - valueOffset < 8) {
    return result;
  }
  // Skips the 4-byte type tag, so the view starts at the text's count.
  Base_ByteView text(view.cursor + kSectionStart + valueOffset + 4, view.end);
  try {
    const std::string value = INVRM_ParserHelper::ParseWideString(text);
    // Without a "(" the whole text is kept.
    result->Release = ParseRelease(std::string_view(value).substr(0, value.find('(')));
  } catch (const std::exception&) {
    // A count reaching past the entry: no release.
  }
  return result;
}

std::int32_t INVRM_DesignTrackingPropertiesReader::ParseRelease(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsSpace(text[begin])) {
    ++begin;
  }
  if (text.size() - begin < 4) {
    return 0;
  }
  std::int32_t year = 0;
  for (std::size_t i = begin; i < begin + 4; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return 0;
    }
    year = year * 10 + (text[i] - '0');
  }
  // A service pack or update follows the year: "2014 SP2", "2019.1".
  const std::size_t after = begin + 4;
  if (after < text.size() && !IsSpace(text[after]) && text[after] != '.') {
    return 0;
  }
  return year;
}

}  // namespace ferrox::internal
