#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace ferrox::internal {

// Data the reader refuses; its text says what and where ("ACIS data: …").
class ACISRM_Error : public std::runtime_error {
public:
  explicit ACISRM_Error(const std::string& text) : std::runtime_error(text) {}
};

// A type byte the format does not have; Offset is where it stands.
class ACISRM_UnknownTag : public ACISRM_Error {
public:
  ACISRM_UnknownTag(const std::string& text, std::size_t offset) : ACISRM_Error(text), Offset(offset) {}
  std::size_t Offset;
};

}  // namespace ferrox::internal
