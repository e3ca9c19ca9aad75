#pragma once

// Fuzz-target support: the JSON value of a fuzzer's input, read strictly as a
// configuration would be.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <json/reader.h>
#include <json/value.h>

namespace KRV::Testing {

/// Reads the `size` bytes at `data` as JSON into `value`; false when they are
/// not JSON, or nest deeper than the reader's limit (the reader throws then).
inline bool parseFuzzJson(const uint8_t* data, std::size_t size, Json::Value& value) {
  const char* text = reinterpret_cast<const char*>(data);
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  try {
    return reader->parse(text, text + size, &value, &errors);
  } catch (const Json::Exception&) {
    return false;
  }
}

}  // namespace KRV::Testing
