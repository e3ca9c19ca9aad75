#include "ARE/model/AREImportPrecheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <memory>

#include <json/reader.h>

#include "ARE/model/AREPlyStructureCheck.h"

namespace ARE {

namespace {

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

/// The whole file, from the stream's current position on: what the stream
/// reports as left (up to 256 MiB) in one read, then pieces while more comes.
std::string readAll(IOStream& stream, std::string text) {
  const size_t at = stream.tell(), size = stream.fileSize();
  const size_t expected = at < size ? std::min(size - at, size_t{1} << 28) : 0;
  if (expected > 0) {
    const size_t before = text.size();
    text.resize(before + expected);
    text.resize(before + stream.read(text.data() + before, expected));
    if (text.size() < before + expected) return text;
  }
  const size_t piece = size_t{1} << 16;
  for (;;) {
    const size_t before = text.size();
    text.resize(before + piece);
    text.resize(before + stream.read(text.data() + before, piece));
    if (text.size() < before + piece) return text;
  }
}

/// Whether a .gltf file is a JSON object. Assimp's glTF readers refuse a
/// file that is not, and Assimp then offers the file to every other importer
/// by its content, some of which read past their buffers on such files.
bool isJsonObject(const std::string& text) {
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  return reader->parse(text.data(), text.data() + text.size(), &root, &errors) && root.isObject();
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
  // Assimp's format detection reads bytes an empty file does not have.
  if (size == 0) return std::string("The model file is empty");
  std::string head(20, '\0');
  head.resize(stream->read(head.data(), head.size()));
  const std::string extension = lowerExtension(path);
  // Assimp takes a file as PLY or GLB by its extension or by its first bytes.
  if (head.compare(0, 3, "ply") == 0 || extension == "ply") {
    return findPlyStructureProblem(readAll(*stream, head));
  }
  if (head.compare(0, 4, "glTF") == 0 || extension == "glb") {
    if (head.size() >= 20 && (littleEndian32(head, 8) > size || littleEndian32(head, 12) > size - 20)) {
      return std::string("The GLB header names chunks longer than the file");
    }
  } else if (extension == "gltf" && !isJsonObject(readAll(*stream, head))) {
    return std::string("The glTF file is not a JSON object");
  }
  return std::nullopt;
}

}  // namespace ARE
