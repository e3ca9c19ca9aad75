#pragma once
// Whether a text (a tool's output, a file a test wrote) contains a part: the
// check most command-line and operation tests make on messages.
#include <cstddef>
#include <string>

namespace tsnx::test {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How often a part occurs in a text (overlapping occurrences counted).
inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

} // namespace tsnx::test
