#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_String.h"
#include "kit/Base/Base_UnicodeCoding.h"

class TCollection_ExtendedString;

namespace ferrox {

// The kit's text: UTF-16 code units on the kit's allocator, for names,
// messages and paths. Narrow text is taken as UTF-8; invalid UTF-8 becomes
// U+FFFD, one per maximal ill-formed subsequence. A wide string is UTF-32
// (Linux). ToUTF8 always writes valid UTF-8, with U+FFFD for a lone
// surrogate. Paths that must keep a Linux file name's invalid bytes go
// through Base_FileSystemHelper::FromBoostPath and ToBoostPath instead.
class FERROX_EXPORT Base_UTF16String {
public:
  using Storage = internal::Base_UTF16Storage;

  Base_UTF16String() = default;
  // UTF-8; a null pointer gives the empty string.
  Base_UTF16String(const char* utf8);
  Base_UTF16String(const std::string& utf8);
  Base_UTF16String(std::string_view utf8);
  // UTF-16, up to the first 0 unit, or count units (0 units included); a
  // null pointer gives the empty string.
  Base_UTF16String(const char16_t* utf16);
  Base_UTF16String(const char16_t* utf16, std::size_t count);
  Base_UTF16String(std::u16string_view utf16);
  // UTF-32 (wchar_t on Linux).
  Base_UTF16String(const wchar_t* wide);
  Base_UTF16String(const std::wstring& wide);
  explicit Base_UTF16String(const TCollection_ExtendedString& text);
  explicit Base_UTF16String(Storage units) noexcept : myUnits(std::move(units)) {}

  Base_UTF16String(const Base_UTF16String&) = default;
  Base_UTF16String(Base_UTF16String&&) noexcept = default;
  Base_UTF16String& operator=(const Base_UTF16String&) = default;
  Base_UTF16String& operator=(Base_UTF16String&&) noexcept = default;

  bool IsEmpty() const noexcept { return myUnits.empty(); }
  // In UTF-16 code units.
  std::size_t Length() const noexcept { return myUnits.size(); }
  // The code units, 0-terminated.
  const char16_t* Data() const noexcept { return myUnits.c_str(); }
  std::u16string_view View() const noexcept { return {myUnits.data(), myUnits.size()}; }
  const Storage& Units() const noexcept { return myUnits; }

  Base_String ToUTF8() const;
  std::wstring ToWString() const;
  TCollection_ExtendedString ToExtendedString() const;

  Base_UTF16String& operator+=(const Base_UTF16String& other);
  friend bool operator==(const Base_UTF16String& a, const Base_UTF16String& b) noexcept {
    return a.myUnits == b.myUnits;
  }
  friend bool operator<(const Base_UTF16String& a, const Base_UTF16String& b) noexcept {
    return a.myUnits < b.myUnits;
  }

private:
  Storage myUnits;
};

FERROX_EXPORT Base_UTF16String operator+(const Base_UTF16String& a, const Base_UTF16String& b);

}  // namespace ferrox
