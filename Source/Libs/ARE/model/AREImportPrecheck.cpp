#include "ARE/model/AREImportPrecheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdint>
#include <memory>

#include <json/reader.h>

#include "ARE/model/AREImportLimits.h"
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

/// What Assimp's line reader counts as a line end.
bool isImporterLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0' || c == '\f'; }

/// Whether Assimp's signature search finds "ply" in the file's start.
bool hasImporterPlyToken(const std::string& text) {
  std::string start;
  for (size_t i = 0; i < text.size() && i < 200; ++i) {
    if (text[i] != '\0') start += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  }
  return start.find("ply") != std::string::npos;
}

/// Whether Assimp's PLY importer would read the file as PLY, should it be
/// handed the file. Whatever the name, Assimp offers a file whose extension
/// no importer takes alone to the importers that find their signature in it;
/// the PLY importer then reads the first line (after the rest of a line that
/// starts with a line end) and accepts "ply" in any case at its start. Every
/// file it reads further passes this test; `text` holds the first 20 bytes,
/// or the whole file when it starts with a line end.
bool hasImporterPlySignature(const std::string& text) {
  size_t at = 0;
  if (!text.empty() && isImporterLineEnd(text[0])) {
    at = text.find('\n');
    // Then Assimp's reader runs past the line; whether its PLY importer is
    // handed the file at all depends on its signature search: "ply" in any
    // case in the first 200 bytes, zero bytes left out. Such a file is not
    // PLY as the format defines it, and the structure check refuses it.
    if (at == std::string::npos) return hasImporterPlyToken(text);
    ++at;
  }
  if (text.size() < at + 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != "ply"[i]) return false;
  }
  return true;
}

/// Whether a .gltf file is a JSON object. Assimp's glTF readers refuse a
/// file that is not, and Assimp then offers the file to every other importer
/// by its content, some of which read past their buffers on such files.
bool isJsonObject(const std::string& text) {
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  try {
    return reader->parse(text.data(), text.data() + text.size(), &root, &errors) && root.isObject();
  } catch (const Json::Exception&) {  // nesting deeper than the reader's limit
    return false;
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
  // Assimp's format detection reads bytes an empty file does not have.
  if (size == 0) return std::string("The model file is empty");
  if (size > kMaxModelFileBytes) {
    return "The model file has " + std::to_string(size) + " bytes, more than the " +
           std::to_string(kMaxModelFileBytes) + " a model file may have";
  }
  std::string head(20, '\0');
  head.resize(stream->read(head.data(), head.size()));
  // The signature may then lie behind the first line break.
  if (!head.empty() && isImporterLineEnd(head[0])) head = readAll(*stream, head);
  const std::string extension = lowerExtension(path);
  // Assimp takes a file as PLY by its extension or by its content.
  if (extension == "ply" || hasImporterPlySignature(head)) return findPlyStructureProblem(readAll(*stream, head));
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
