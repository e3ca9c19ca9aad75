/*
 * Holds text as UTF-16 code units and converts it from and to UTF-8, wide strings and OpenCASCADE
 * strings. The constructors for narrow and wide text pass through the internal Append functions,
 * which replace ill-formed input, while the UTF-16 and OpenCASCADE ones copy units unchecked. Lone
 * surrogates can therefore sit in the units until ToUTF8 or ToWString replaces them.
 */
#include "kit/Base/Base_UTF16String.h"

#include <TCollection_ExtendedString.hxx>

#include <cwchar>

namespace ferrox {

// The casts below reread wchar_t as char32_t and Standard_ExtCharacter as char16_t in place, which
// only works while the sizes match.
static_assert(sizeof(wchar_t) == 4, "wide strings are UTF-32");
static_assert(sizeof(Standard_ExtCharacter) == sizeof(char16_t), "OpenCASCADE's strings are UTF-16");

// A string_view must not be built from a null pointer, so null is turned into an empty view first.
Base_UTF16String::Base_UTF16String(const char* utf8)
    : Base_UTF16String(utf8 == nullptr ? std::string_view() : std::string_view(utf8)) {}

Base_UTF16String::Base_UTF16String(const std::string& utf8) : Base_UTF16String(std::string_view(utf8)) {}

Base_UTF16String::Base_UTF16String(std::string_view utf8) {
  internal::AppendUTF8AsUTF16(utf8, false, myUnits);
}

Base_UTF16String::Base_UTF16String(const char16_t* utf16) {
  if (utf16 != nullptr) {
    myUnits.assign(utf16);
  }
}

Base_UTF16String::Base_UTF16String(const char16_t* utf16, std::size_t count) {
  if (utf16 != nullptr) {
    myUnits.assign(utf16, count);
  }
}

Base_UTF16String::Base_UTF16String(std::u16string_view utf16) : myUnits(utf16.data(), utf16.size()) {}

// Stops at the first 0 character, whereas the std::wstring overload takes the size and keeps
// embedded zeros.
Base_UTF16String::Base_UTF16String(const wchar_t* wide) {
  if (wide != nullptr) {
    internal::AppendUTF32AsUTF16(
        std::u32string_view(reinterpret_cast<const char32_t*>(wide), std::wcslen(wide)), myUnits);
  }
}

Base_UTF16String::Base_UTF16String(const std::wstring& wide) {
  internal::AppendUTF32AsUTF16(std::u32string_view(reinterpret_cast<const char32_t*>(wide.data()), wide.size()),
                               myUnits);
}

Base_UTF16String::Base_UTF16String(const TCollection_ExtendedString& text) {
  const int length = text.Length();
  if (length > 0) {
    myUnits.assign(reinterpret_cast<const char16_t*>(text.ToExtString()), static_cast<std::size_t>(length));
  }
}

Base_String Base_UTF16String::ToUTF8() const {
  std::string out;
  internal::AppendUTF16AsUTF8(View(), false, out);
  return Base_String(std::move(out));
}

// Goes through code points, so a surrogate pair becomes one wchar_t: D83D DE00 gives the single
// value 1F600.
std::wstring Base_UTF16String::ToWString() const {
  const std::u32string utf32 = internal::UTF16ToUTF32(View());
  return std::wstring(reinterpret_cast<const wchar_t*>(utf32.data()), utf32.size());
}

TCollection_ExtendedString Base_UTF16String::ToExtendedString() const {
  // Unit by unit: the string may hold 0 units, which OpenCASCADE's
  // constructor from a pointer would stop at.
  if (myUnits.empty()) {
    return TCollection_ExtendedString();
  }
  TCollection_ExtendedString text(static_cast<Standard_Integer>(myUnits.size()), Standard_ExtCharacter(' '));
  for (std::size_t i = 0; i < myUnits.size(); ++i) {
    // OpenCASCADE numbers characters from 1, so unit i goes to position i + 1, overwriting the
    // space placed there.
    text.SetValue(static_cast<Standard_Integer>(i + 1), static_cast<Standard_ExtCharacter>(myUnits[i]));
  }
  return text;
}

Base_UTF16String& Base_UTF16String::operator+=(const Base_UTF16String& other) {
  myUnits += other.myUnits;
  return *this;
}

Base_UTF16String operator+(const Base_UTF16String& a, const Base_UTF16String& b) {
  Base_UTF16String result(a);
  result += b;
  return result;
}

}  // namespace ferrox

