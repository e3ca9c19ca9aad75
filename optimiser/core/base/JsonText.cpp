/*
 * Writes and measures JSON text one byte at a time, without building a document.
 */
#include "base/JsonText.h"

#include <cstdio>

namespace tsn {

void writeJsonString(std::ostream& out, std::string_view text) {
  out << '"';
  // Unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative, and they would
  // pass the control character test below.
  for (unsigned char c : text) {
    switch (c) {
    case '"': out << "\\\""; break;
    case '\\': out << "\\\\"; break;
    case '\b': out << "\\b"; break;
    case '\f': out << "\\f"; break;
    case '\n': out << "\\n"; break;
    case '\r': out << "\\r"; break;
    case '\t': out << "\\t"; break;
    default:
      if (c < 0x20) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
        out << escaped;
      } else {
        out << static_cast<char>(c);
      }
    }
  }
  out << '"';
}

// For {"a":[1]} the depth goes 1, 2, 1, 0 and the result is 2; with maxDepth 1 it returns 2
// already at the '['. A bare number or string gives 0.
std::size_t jsonNestingDepth(std::string_view text, std::size_t maxDepth) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so \" does not end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > maxDepth) return deepest;
    } else if (c == ']' || c == '}') {
      if (depth == 0) return deepest; // stray closer: the parser reports it
      if (--depth == 0) return deepest; // the first value is complete
    }
  }
  return deepest;
}

} // namespace tsn
