// The kit's UTF-16 text: conversions, comparison, hashing, OpenCASCADE
// strings, and the path form that keeps any file name's bytes.
#include <gtest/gtest.h>

#include <TCollection_ExtendedString.hxx>

#include <string>
#include <unordered_map>

#include "kit/Base/Base_FileSystemHelper.h"
#include "kit/Base/Base_UTF16String.h"
#include "kit/Base/Base_UTF16StringHash.h"

namespace ferrox_text_test {

using namespace ferrox;

// One row of the conversion table. The text is decoded from utf8, compared with utf16, then
// encoded again and compared with backToUtf8, which differs from utf8 where the input is
// malformed.
struct Utf8Case {
  const char* name;
  // A std::string and not a pointer, so that a row can hold a NUL with an explicit length.
  std::string utf8;
  std::u16string utf16;
  std::string backToUtf8;  // ToUTF8 of the result
};

TEST(FerroxUTF16String, FromUTF8) {
  const std::string fffd = "\xEF\xBF\xBD";
  // The rows fix how many U+FFFD a malformed input gives. A cut-off but so far valid sequence
  // gives one: E2 82 becomes a single replacement. Bytes that cannot belong together give one
  // each: 80 may not follow E0, so E0 80 80 becomes three. The literals are split before b and A
  // because a hex escape would take those letters as further digits.
  const Utf8Case cases[] = {
      {"ASCII", "Bracket.CATPart", u"Bracket.CATPart", "Bracket.CATPart"},
      {"two bytes", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9", "\xC3\xA9t\xC3\xA9"},
      {"three bytes", "\xE2\x82\xAC\xE6\x97\xA5", u"\u20AC\u65E5", "\xE2\x82\xAC\xE6\x97\xA5"},
      {"four bytes, a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
      {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
      {"overlong slash (C0 is never a lead byte)", "a\xC0\xAF" "b", u"a\uFFFD\uFFFDb", "a" + fffd + fffd + "b"},
      {"overlong three-byte NUL", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", fffd + fffd + fffd},
      {"truncated three-byte sequence, one replacement", "x\xE2\x82", u"x\uFFFD", "x" + fffd},
      {"truncated before ASCII", "\xE2\x82" "A", u"\uFFFDA", fffd + "A"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", fffd + fffd + fffd + fffd},
      {"stray continuation byte", "\x80", u"\uFFFD", fffd},
      {"byte FF", "\xFF\xFE", u"\uFFFD\uFFFD", fffd + fffd},
      {"embedded NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    const Base_UTF16String text(c.utf8);
    EXPECT_EQ(std::u16string(text.View()), c.utf16) << c.name;
    EXPECT_EQ(text.ToUTF8().String(), c.backToUtf8) << c.name;
  }
}

// UTF-8 has no form for half a surrogate pair, so each unpaired unit is encoded as EF BF BD and
// its neighbours are kept.
TEST(FerroxUTF16String, LoneSurrogatesBecomeReplacementsInUTF8) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"a\xD800" u"b", "a" + fffd + "b"},
      {u"\xDC00", fffd},
      {u"\xDE00\xD83D", fffd + fffd},  // a pair in the wrong order
      {u"\xD83D", fffd},               // a high surrogate at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base_UTF16String(c.utf16.data(), c.utf16.size()).ToUTF8().String(), c.utf8);
  }
}

TEST(FerroxUTF16String, ConstructorsAndOperators) {
  // Nine units and the terminator: without a length the text ends at the inner NUL after 4 units,
  // with length 9 it keeps the NUL and what follows.
  const char16_t units[] = u"part\0rest";
  EXPECT_EQ(Base_UTF16String(units).Length(), 4u);
  EXPECT_EQ(Base_UTF16String(units, 9).Length(), 9u);
  // The casts pick the overload; a null pointer gives empty text.
  EXPECT_TRUE(Base_UTF16String(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_TRUE(Base_UTF16String(static_cast<const char16_t*>(nullptr)).IsEmpty());

  Base_UTF16String a("Failed to parse file ");
  // Appending must leave the left operand as it was, since a is compared and moved from below.
  const Base_UTF16String joined = a + std::string("box.step") + " due to: " + u"\u00E9";
  EXPECT_EQ(joined.ToUTF8().String(), "Failed to parse file box.step due to: \xC3\xA9");
  EXPECT_TRUE(joined == Base_UTF16String("Failed to parse file box.step due to: \xC3\xA9"));
  EXPECT_FALSE(joined == a);
  Base_UTF16String moved = std::move(a);
  EXPECT_EQ(moved.ToUTF8().String(), "Failed to parse file ");
  EXPECT_EQ(std::string(moved.ToUTF8().Data()), "Failed to parse file ");
}

TEST(FerroxUTF16String, WideStringsAreUTF32) {
  // Three wchar_t where that type has 32 bits. U+1F600 needs two UTF-16 units: 1F600 - 10000 =
  // F600, whose upper ten bits 3D give D83D and lower ten bits 200 give DE00.
  const std::wstring wide = L"a\u00E9\U0001F600";
  const Base_UTF16String text(wide);
  EXPECT_EQ(std::u16string(text.View()), u"a\u00E9\xD83D\xDE00");
  EXPECT_EQ(text.ToWString(), wide);
  EXPECT_EQ(Base_UTF16String(L"xyz").ToUTF8().String(), "xyz");
  // Values that are no code point.
  const wchar_t invalid[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), 0};
  // A surrogate value and the first value past 10FFFF each become one replacement; the closing 0
  // ends the array, as no length is passed.
  EXPECT_EQ(std::u16string(Base_UTF16String(invalid).View()), u"\uFFFD\uFFFD");
  EXPECT_EQ(Base_UTF16String(u"\xD800").ToWString(), L"\uFFFD");
}

// Equal texts must hash alike whichever encoding they were built from, or the map would hold the
// same key twice.
TEST(FerroxUTF16String, HashFollowsEquality) {
  Base_UTF16StringHash hash;
  EXPECT_EQ(hash(Base_UTF16String("Part1")), hash(Base_UTF16String(u"Part1")));
  std::unordered_map<Base_UTF16String, int, Base_UTF16StringHash> counts;
  ++counts[Base_UTF16String("Part1")];
  ++counts[Base_UTF16String(L"Part1")];
  ++counts[Base_UTF16String("Part2")];
  // Checked before the lookup below, because operator[] inserts a key that is absent.
  EXPECT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[Base_UTF16String("Part1")], 2);
}

TEST(FerroxUTF16String, ExtendedStringRoundTrip) {
  // 16 units: 8 for the word and its space, 1 for U+00E9, 2 for the surrogate pair, 1 for the NUL
  // and 4 for the tail. The length is explicit because the NUL would otherwise end the text.
  const std::u16string units(u"Bracket \u00E9\xD83D\xDE00\0tail", 16);
  const Base_UTF16String text(units.data(), units.size());
  const TCollection_ExtendedString occ = text.ToExtendedString();
  EXPECT_EQ(occ.Length(), 16);
  // Value counts from 1, so position 9 is the unit after the eight of the word and space.
  EXPECT_EQ(occ.Value(9), Standard_ExtCharacter(0x00E9));
  EXPECT_TRUE(Base_UTF16String(occ) == text);
  EXPECT_TRUE(Base_UTF16String(TCollection_ExtendedString()).IsEmpty());
  EXPECT_TRUE(Base_UTF16String(TCollection_ExtendedString("Box")) == Base_UTF16String("Box"));
}

TEST(FerroxUTF16String, PathFormKeepsInvalidBytes) {
  // A Linux file name that is not UTF-8: the bytes FF and FE.
  const std::string bytes = "dir/\xFF\xFE-\xC3\xA9.step";
  const Base_UTF16String path = Base_FileSystemHelper::FromBoostPath(boost::filesystem::path(bytes));
  // A byte that is not valid UTF-8 is kept as the lone low surrogate DC00 + byte, so FF becomes
  // DCFF. Valid UTF-8 never decodes to a lone surrogate, which lets the way back tell escaped
  // bytes from real characters.
  EXPECT_EQ(std::u16string(path.View()), u"dir/\xDCFF\xDCFE-\u00E9.step");
  EXPECT_EQ(Base_FileSystemHelper::ToBoostPath(path).native(), bytes);
  // The text form shows the escaped bytes as replacements.
  EXPECT_EQ(path.ToUTF8().String(), "dir/\xEF\xBF\xBD\xEF\xBF\xBD-\xC3\xA9.step");
  // A valid name passes unchanged both ways.
  EXPECT_EQ(Base_FileSystemHelper::ToBoostPath(Base_UTF16String("C:/a/\xE6\x97\xA5.CATPart")).native(),
            "C:/a/\xE6\x97\xA5.CATPart");
}

}  // namespace ferrox_text_test
