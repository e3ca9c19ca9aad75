#pragma once

#include <cstddef>
#include <string>

namespace ferrox {

// UTF-8 text, as Base_UTF16String::ToUTF8 gives it.
class Base_String {
public:
  Base_String() = default;
  explicit Base_String(std::string text) : myText(std::move(text)) {}

  // NUL-terminated; the text itself may hold NUL characters (Length counts
  // them).
  const char* Data() const noexcept { return myText.c_str(); }
  const std::string& String() const noexcept { return myText; }
  std::size_t Length() const noexcept { return myText.size(); }

  friend bool operator==(const Base_String& a, const Base_String& b) noexcept { return a.myText == b.myText; }

private:
  std::string myText;
};

}  // namespace ferrox
