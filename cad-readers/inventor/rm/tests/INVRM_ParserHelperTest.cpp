/*
 * Checks the helpers that move a byte view over the variants, counted strings and auxiliary data
 * of Inventor segments. The tests build their input as little-endian bytes, run a helper on a view
 * of them, and then look at the bytes left or at the cursor. A spare byte behind some inputs shows
 * that a helper stops exactly at the end of its item. Input that is too short must end in
 * BaseError_UnexpectedFormat.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit/Base/BaseError_UnexpectedFormat.h"
#include "rm/INVRM_EntitySkipper.h"
#include "rm/INVRM_ParserHelper.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Shifting puts the low byte first whatever the byte order of the host: 0x12345678 is appended as
// 78 56 34 12.
void U32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The head takes 6 bytes, the kind and two zero bytes, so kind 4 with a payload of 4 gives the 10
// bytes that the size table below lists for it.
Bytes Variant(std::uint32_t kind, std::size_t payload) {
  Bytes out;
  U32(out, kind);
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), payload, 0xAB);
  return out;
}

// Sizes include the 6-byte head. Kind 5 has 8 bytes of payload, 6 + 8 = 14. Counted kinds add a
// 4-byte count and then their units: kind 14 with count 3 takes 6 + 4 + 3 = 13, while kind 17 has
// two-byte units and takes 6 + 4 + 6 = 16.
TEST(INVRM_ParserHelperTest, VariantSizesByKind) {
  struct Case {
    std::uint32_t kind;
    std::size_t size;  // of the whole variant
    std::uint32_t count;  // for counted kinds, written after the head
  } cases[] = {{1, 7, 0},  {2, 7, 0},   {6, 7, 0},   {3, 8, 0},  {7, 8, 0},   {4, 10, 0},  {8, 10, 0},
               {10, 10, 0}, {5, 14, 0},  {9, 14, 0},  {11, 14, 0}, {16, 14, 0}, {14, 13, 3}, {18, 13, 3},
               {288, 13, 3}, {17, 16, 3}, {0, 6, 0},   {12, 6, 0},  {13, 6, 0},  {15, 6, 0},  {19, 6, 0},
               {287, 6, 0}};
  for (const Case& c : cases) {
    Bytes bytes;
    U32(bytes, c.kind);
    bytes.push_back(0);
    bytes.push_back(0);
    // Zero marks a kind without a count, so a counted kind needs a nonzero count in the table or
    // its count word would not be written.
    if (c.count) {
      U32(bytes, c.count);
    }
    bytes.resize(c.size, 0xCD);
    bytes.push_back(0xEE);  // what follows
    Base_ByteView view(bytes.data(), bytes.size());
    INVRM_ParserHelper::SkipRSeVariant(view);
    EXPECT_EQ(view.Remaining(), 1u) << "kind " << c.kind;
    // One byte short: refused, the cursor stays.
    Base_ByteView cut(bytes.data(), c.size - 1);
    EXPECT_THROW(INVRM_ParserHelper::SkipRSeVariant(cut), BaseError_UnexpectedFormat) << "kind " << c.kind;
    EXPECT_EQ(cut.cursor, bytes.data());
  }
}

TEST(INVRM_ParserHelperTest, StringsAndWideStrings) {
  Bytes bytes;
  U32(bytes, 0);  // empty wide string
  U32(bytes, 4);  // "ab\0d"
  for (char16_t u : {u'a', u'b', u'\0', u'd'}) {
    bytes.push_back(static_cast<std::uint8_t>(u));
    bytes.push_back(0);
  }
  U32(bytes, 3);  // a byte string that is not UTF-8
  bytes.insert(bytes.end(), {0xFF, 0xC0, 0x41});
  U32(bytes, 0xFFFFFFFF);  // a count far beyond the data
  Base_ByteView view(bytes.data(), bytes.size());
  EXPECT_EQ(INVRM_ParserHelper::ParseWideString(view), "");
  EXPECT_EQ(view.cursor, bytes.data() + 4);
  // The text ends at the zero unit, but the cursor passes all four units: 4 + 4 + 4 * 2 = 16.
  EXPECT_EQ(INVRM_ParserHelper::ParseWideString(view), "ab");
  EXPECT_EQ(view.cursor, bytes.data() + 16);
  EXPECT_EQ(INVRM_ParserHelper::ParseString(view), std::string("\xFF\xC0\x41"));
  // All four calls start from the same bad count, so the checks after the first one also depend on
  // the cursor having stayed in place.
  const auto* before = view.cursor;
  EXPECT_THROW(INVRM_ParserHelper::ParseString(view), BaseError_UnexpectedFormat);
  EXPECT_THROW(INVRM_ParserHelper::ParseWideString(view), BaseError_UnexpectedFormat);
  EXPECT_THROW(INVRM_ParserHelper::SkipString(view), BaseError_UnexpectedFormat);
  EXPECT_THROW(INVRM_ParserHelper::SkipWideString(view), BaseError_UnexpectedFormat);
  EXPECT_EQ(view.cursor, before);
}

TEST(INVRM_ParserHelperTest, AuxiliaryData) {
  Bytes bytes;
  U32(bytes, 1);  // one (byte string, variant) pair
  U32(bytes, 2);
  bytes.insert(bytes.end(), {'k', 'v'});
  const Bytes variant = Variant(4, 4);
  bytes.insert(bytes.end(), variant.begin(), variant.end());
  U32(bytes, 0x12345678);  // type code
  U32(bytes, 0);           // no references: ends here
  bytes.push_back(0xEE);
  Base_ByteView view(bytes.data(), bytes.size());
  INVRM_EntitySkipper::SkipAuxData(view);
  EXPECT_EQ(view.Remaining(), 1u);

  // The second part alone: a type code, a count of 2, two more words that a zero count leaves out,
  // then a string and a reference for each item, 16 + 2 * 9 = 34 bytes.
  Bytes refs;
  U32(refs, 0x11111111);
  U32(refs, 2);
  U32(refs, 0x22222222);
  U32(refs, 0x33333333);
  for (int i = 0; i < 2; ++i) {
    U32(refs, 1);
    refs.push_back('r');
    U32(refs, 0x80000005);
  }
  Base_ByteView second(refs.data(), refs.size());
  INVRM_EntitySkipper::SkipAuxData2(second);
  EXPECT_EQ(second.Remaining(), 0u);

  // The count stands alone with no pair behind it, so it has to be refused against the bytes left.
  Bytes huge;
  U32(huge, 0x7FFFFFFF);
  Base_ByteView hugeView(huge.data(), huge.size());
  EXPECT_THROW(INVRM_EntitySkipper::SkipAuxData1(hugeView), BaseError_UnexpectedFormat);
}

}  // namespace
}  // namespace ferrox::internal
