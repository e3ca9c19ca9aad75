#include "ARE/model/AREImportPrecheck.h"

#include <cctype>
#include <cstring>
#include <cstdint>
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

std::string lowerExtension(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

uint32_t littleEndian32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return value;
}

/// Reads the rest of a PLY file until a line starts with "end_header".
bool hasTerminatedPlyHeader(IOStream& stream, std::string text) {
  // The header is read in pieces until the token is found; a piece keeps the
  // tail of the one before so that a token across two pieces is seen.
  const size_t piece = size_t{1} << 16;
  for (;;) {
    const size_t before = text.size();
    text.resize(before + piece);
    text.resize(before + stream.read(text.data() + before, piece));
    const bool atEnd = text.size() < before + piece;
    if (findToken(text, atEnd)) return true;
    if (atEnd) return false;
    // Keep the last few bytes (a line break and a partial token).
    const size_t keep = 16;
    text.erase(0, text.size() - keep);
  }
}

}  // namespace

std::optional<std::string> findImportPrecheckProblem(IOSystem& io, const std::string& path) {
  std::unique_ptr<IOStream> stream;
  try {
    if (!io.exists(path)) return std::nullopt;
    stream = io.open(path, "rb");
  } catch (...) {
    return std::nullopt;  // Assimp reports the failure to open
  }
  if (!stream) return std::nullopt;
  const size_t size = stream->fileSize();
  std::string head(20, '\0');
  head.resize(stream->read(head.data(), head.size()));
  const std::string extension = lowerExtension(path);
  // Assimp takes a file as PLY or GLB by its extension or by its first bytes.
  if (head.compare(0, 3, "ply") == 0 || extension == "ply") {
    if (!hasTerminatedPlyHeader(*stream, head)) return std::string("The PLY header has no end_header line");
  }
  if (head.compare(0, 4, "glTF") == 0 || extension == "glb") {
    if (head.size() >= 20 && (littleEndian32(head, 8) > size || littleEndian32(head, 12) > size - 20)) {
      return std::string("The GLB header names chunks longer than the file");
    }
  }
  return std::nullopt;
}

}  // namespace ARE
