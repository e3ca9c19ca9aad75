#include "ARE/model/AREPlyStructureCheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ARE {

namespace {

enum class Format { Ascii, BinaryLittleEndian, BinaryBigEndian };

struct ScalarType {
  unsigned size = 0;  // 0: not a PLY type
  bool isSigned = false;
  bool isFloat = false;
};

struct Property {
  bool isList = false;
  ScalarType count;  // lists only
  ScalarType value;
};

struct Element {
  std::string_view name;
  std::vector<std::string_view> propertyNames;
  uint64_t count = 0;
  std::vector<Property> properties;
};

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

ScalarType scalarType(std::string_view name) {
  struct Entry {
    const char* name;
    ScalarType type;
  };
  static const Entry table[] = {
      {"char", {1, true, false}},    {"int8", {1, true, false}},    {"uchar", {1, false, false}},
      {"uint8", {1, false, false}},  {"short", {2, true, false}},   {"int16", {2, true, false}},
      {"ushort", {2, false, false}}, {"uint16", {2, false, false}}, {"int", {4, true, false}},
      {"int32", {4, true, false}},   {"uint", {4, false, false}},   {"uint32", {4, false, false}},
      {"float", {4, true, true}},    {"float32", {4, true, true}},  {"double", {8, true, true}},
      {"float64", {8, true, true}},
  };
  for (const Entry& entry : table) {
    if (name == entry.name) return entry.type;
  }
  return {};
}

std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && isBlank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !isBlank(line[at])) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

/// A decimal count without sign; false when the text is not one or exceeds
/// `limit`.
bool parseCount(std::string_view text, uint64_t limit, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

bool isPlySignature(std::string_view word) {
  if (word.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i) {
    if (std::tolower(static_cast<unsigned char>(word[i])) != "ply"[i]) return false;
  }
  return true;
}

/// Where "end_header" starts a line and is followed by a blank, a line break
/// or the end of the file; npos when it nowhere does.
size_t findHeaderEnd(std::string_view file) {
  static const char token[] = "end_header";
  const size_t length = sizeof token - 1;
  for (size_t at = file.find(token); at != std::string_view::npos; at = file.find(token, at + 1)) {
    if (at == 0 || !isLineBreak(file[at - 1])) continue;
    if (at + length == file.size() || isBlank(file[at + length]) || isLineBreak(file[at + length])) return at;
  }
  return std::string_view::npos;
}

/// The header lines between the signature and "end_header", read into the
/// format and the elements.
std::optional<std::string> readHeader(std::string_view header, uint64_t fileSize, Format& format,
                                      std::vector<Element>& elements) {
  bool formatSeen = false;
  bool first = true;
  uint64_t instances = 0;
  size_t at = 0;
  while (at < header.size()) {
    size_t end = at;
    while (end < header.size() && !isLineBreak(header[end])) ++end;
    const std::vector<std::string_view> words = splitWords(header.substr(at, end - at));
    at = end + 1;
    if (first) {
      // Assimp accepts the signature in any case.
      if (words.size() != 1 || !isPlySignature(words[0])) {
        return std::string("The file does not start with the PLY signature");
      }
      first = false;
      continue;
    }
    if (words.empty() || words[0] == "comment" || words[0] == "obj_info") continue;
    if (words[0] == "format") {
      if (words.size() < 2) return std::string("The PLY header has a malformed format line");
      if (words[1] == "ascii") {
        format = Format::Ascii;
      } else if (words[1] == "binary_little_endian") {
        format = Format::BinaryLittleEndian;
      } else if (words[1] == "binary_big_endian") {
        format = Format::BinaryBigEndian;
      } else {
        return std::string("The PLY header names an unknown format");
      }
      formatSeen = true;
    } else if (words[0] == "element") {
      Element element;
      if (words.size() != 3 || !parseCount(words[2], UINT32_MAX, element.count)) {
        return std::string("The PLY header has a malformed element line");
      }
      // Assimp sizes the arrays of a named element (vertex, face) from one
      // declaration and fills them from all of them.
      element.name = words[1];
      for (const Element& before : elements) {
        if (before.name == element.name) return std::string("The PLY header declares an element twice");
      }
      // Every instance of an element takes at least one byte of the file
      // (elements without properties take none, but Assimp still makes one
      // record per instance).
      instances += element.count;
      if (instances > fileSize) return std::string("The PLY elements name more instances than the file has bytes");
      elements.push_back(std::move(element));
    } else if (words[0] == "property") {
      if (elements.empty()) return std::string("The PLY header has a property before any element");
      Property property;
      if (words.size() == 5 && words[1] == "list") {
        property.isList = true;
        property.count = scalarType(words[2]);
        property.value = scalarType(words[3]);
        if (property.count.size == 0 || property.value.size == 0) {
          return std::string("The PLY header names an unknown property type");
        }
        if (property.count.isFloat) return std::string("The PLY header names a list count that is not an integer type");
      } else if (words.size() == 3) {
        property.value = scalarType(words[1]);
        if (property.value.size == 0) return std::string("The PLY header names an unknown property type");
      } else {
        return std::string("The PLY header has a malformed property line");
      }
      const std::string_view name = words.back();
      for (std::string_view before : elements.back().propertyNames) {
        if (before == name) return std::string("The PLY header declares a property of an element twice");
      }
      elements.back().propertyNames.push_back(name);
      elements.back().properties.push_back(property);
    } else {
      return std::string("The PLY header has a line the format does not define");
    }
  }
  if (!formatSeen) return std::string("The PLY header names no format");
  for (const Element& element : elements) {
    if (element.count > 0 && element.properties.empty()) {
      return std::string("A PLY element with instances declares no properties");
    }
  }
  return std::nullopt;
}

/// The lines of ASCII data, in order, without their line breaks. Assimp
/// reads the data as a C string, so a zero byte ends it.
class LineReader {
 public:
  explicit LineReader(std::string_view data) : data_(data.substr(0, std::min(data.size(), data.find('\0')))) {}

  bool next(std::string_view& line) {
    if (at_ >= data_.size()) return false;
    size_t end = at_;
    while (end < data_.size() && data_[end] != '\n') ++end;
    line = data_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at_ = end + 1;
    return true;
  }

 private:
  std::string_view data_;
  size_t at_ = 0;
};

const std::string kEndsEarly = "The PLY data ends before its elements do";

/// Assimp reads one element instance per line and sizes a list from its
/// count before it looks at the values, so every line must hold exactly
/// the values its instance declares: then Assimp's reading and this check
/// agree on which line is which instance.
std::optional<std::string> checkAscii(std::string_view data, const std::vector<Element>& elements) {
  LineReader reader(data);
  std::string_view line;
  for (const Element& element : elements) {
    for (uint64_t instance = 0; instance < element.count; ++instance) {
      if (!reader.next(line)) return kEndsEarly;
      const std::vector<std::string_view> words = splitWords(line);
      size_t at = 0;
      for (const Property& property : element.properties) {
        if (at == words.size()) return std::string("A PLY data line holds fewer values than its element declares");
        if (!property.isList) {
          ++at;
          continue;
        }
        uint64_t count = 0;
        if (!parseCount(words[at], UINT32_MAX, count)) {
          return std::string("A PLY list count is not a non-negative integer");
        }
        ++at;
        if (count > words.size() - at) return std::string("A PLY list count exceeds the values of its line");
        at += count;
      }
      if (at != words.size()) return std::string("A PLY data line holds more values than its element declares");
    }
  }
  return std::nullopt;
}

/// The integer count of `type` at `bytes`; false for a negative one.
bool readBinaryCount(const unsigned char* bytes, const ScalarType& type, bool bigEndian, uint64_t& count) {
  uint64_t raw = 0;
  for (unsigned i = 0; i < type.size; ++i) {
    const unsigned shift = 8 * (bigEndian ? type.size - 1 - i : i);
    raw |= uint64_t{bytes[i]} << shift;
  }
  if (type.isSigned && (raw >> (8 * type.size - 1)) != 0) return false;
  count = raw;
  return true;
}

std::optional<std::string> checkBinary(std::string_view data, const std::vector<Element>& elements, bool bigEndian) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  uint64_t at = 0;
  const uint64_t size = data.size();
  for (const Element& element : elements) {
    bool fixed = true;
    uint64_t instanceSize = 0;
    for (const Property& property : element.properties) {
      fixed = fixed && !property.isList;
      instanceSize += property.value.size;
    }
    if (fixed) {
      // The element count is at most the file size (see the header), so the
      // product cannot overflow.
      if (element.count * instanceSize > size - at) return kEndsEarly;
      at += element.count * instanceSize;
      continue;
    }
    for (uint64_t instance = 0; instance < element.count; ++instance) {
      for (const Property& property : element.properties) {
        if (!property.isList) {
          if (property.value.size > size - at) return kEndsEarly;
          at += property.value.size;
          continue;
        }
        if (property.count.size > size - at) return kEndsEarly;
        uint64_t count = 0;
        if (!readBinaryCount(bytes + at, property.count, bigEndian, count)) {
          return std::string("A PLY list count is not a non-negative integer");
        }
        at += property.count.size;
        if (count > (size - at) / property.value.size) return kEndsEarly;
        at += count * property.value.size;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> findPlyStructureProblem(std::string_view file) {
  const size_t headerEnd = findHeaderEnd(file);
  if (headerEnd == std::string_view::npos) return std::string("The PLY header has no end_header line");

  Format format = Format::Ascii;
  std::vector<Element> elements;
  if (std::optional<std::string> problem = readHeader(file.substr(0, headerEnd), file.size(), format, elements)) {
    return problem;
  }

  // The data starts after the rest of the "end_header" line and its break.
  size_t at = headerEnd + std::strlen("end_header");
  while (at < file.size() && isBlank(file[at])) ++at;
  if (at < file.size() && file[at] == '\r') ++at;
  if (at < file.size() && file[at] == '\n') ++at;
  const std::string_view data = file.substr(at);

  if (format == Format::Ascii) return checkAscii(data, elements);
  return checkBinary(data, elements, format == Format::BinaryBigEndian);
}

}  // namespace ARE
