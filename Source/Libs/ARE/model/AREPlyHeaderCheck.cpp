#include "ARE/model/AREPlyHeaderCheck.h"

#include <cstring>
#include <memory>

namespace ARE {

namespace {

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || isLineBreak(c); }

/// Whether `text` holds "end_header" at a line start, followed by a blank or
/// by the end of the file (`atEnd`).
bool findToken(const std::string& text, bool atEnd) {
  static const char token[] = "end_header";
  const size_t length = sizeof token - 1;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + 1)) {
    if (at == 0 || !isLineBreak(text[at - 1])) continue;
    if (at + length < text.size() ? isBlank(text[at + length]) : atEnd) return true;
  }
  return false;
}

}  // namespace

bool hasTerminatedPlyHeader(IOSystem& io, const std::string& path) {
  std::unique_ptr<IOStream> stream;
  try {
    if (!io.exists(path)) return true;
    stream = io.open(path, "rb");
  } catch (...) {
    return true;  // Assimp reports the failure to open
  }
  if (!stream) return true;
  std::string text(4, '\0');
  text.resize(stream->read(text.data(), text.size()));
  if (text.size() < 4 || text.compare(0, 3, "ply") != 0 || !isLineBreak(text[3])) return true;
  // The header is read in pieces until the token is found; a piece keeps the
  // tail of the one before so that a token across two pieces is seen.
  const size_t piece = size_t{1} << 16;
  for (;;) {
    const size_t before = text.size();
    text.resize(before + piece);
    text.resize(before + stream->read(text.data() + before, piece));
    const bool atEnd = text.size() < before + piece;
    if (findToken(text, atEnd)) return true;
    if (atEnd) return false;
    // Keep the last few bytes (a line break and a partial token).
    const size_t keep = 16;
    text.erase(0, text.size() - keep);
  }
}

}  // namespace ARE
