#pragma once

// Shared check of the two init-data name fuzzers: `result` must be the part of
// `uri` before the first occurrence of its extension, then `insert`, then the
// extension (the text from the last '.', empty without one).

#include <cstdlib>
#include <string>

namespace KRV::Testing {

inline void checkInsertedBeforeExtension(const std::string& uri, const std::string& insert,
                                         const std::string& result) {
  const std::size_t dot = uri.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : uri.substr(dot);
  const std::size_t stemLength = dot == std::string::npos ? uri.size() : uri.find(extension);
  if (dot != std::string::npos && stemLength > dot) std::abort();
  if (result.size() != stemLength + insert.size() + extension.size()) std::abort();
  if (result.compare(0, stemLength, uri, 0, stemLength) != 0) std::abort();
  if (result.compare(stemLength, insert.size(), insert) != 0) std::abort();
  if (result.compare(stemLength + insert.size(), std::string::npos, extension) != 0) std::abort();
}

}  // namespace KRV::Testing
