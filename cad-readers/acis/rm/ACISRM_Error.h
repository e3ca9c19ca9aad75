#pragma once

#include <stdexcept>
#include <string>

namespace ferrox::internal {

// Data the reader refuses; its text says what and where ("ACIS data: …").
class ACISRM_Error : public std::runtime_error {
public:
  explicit ACISRM_Error(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace ferrox::internal
