#include "ARE/model/AREMaterialLibraryCheck.h"

#include <cctype>

namespace ARE {

namespace {

bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == '\f' || c == '\0'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Assimp starts a material on a line whose first letter is 'n' or 'N' and
// whose second is a lower-case 'e'; "NEWMTL" or "nEwmtl" start none, so the
// statements after them would write through the null material too.
bool startsWithNewMaterial(std::string_view line) {
  static const char word[] = "newmtl";
  if (line.size() < sizeof word - 1 || line[1] != 'e') return false;
  for (size_t i = 0; i + 1 < sizeof word; ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != word[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> findMaterialLibraryProblem(std::string_view text) {
  if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  if (startsWith(text, "\xFF\xFE") || startsWith(text, "\xFE\xFF") ||
      startsWith(text, std::string_view("\0\0\xFE\xFF", 4))) {
    return std::string("The material library is not 8-bit text");
  }
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isBlank(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !isLineEnd(text[end])) ++end;
    const std::string_view line = text.substr(at, end - at);
    if (startsWithNewMaterial(line)) return std::nullopt;
    if (!line.empty() && line[0] != '#') {
      return std::string("The material library sets material properties before its first newmtl");
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace ARE
