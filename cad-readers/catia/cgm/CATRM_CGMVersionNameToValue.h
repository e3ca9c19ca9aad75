#pragma once

#include <cstdint>
#include <string_view>

namespace ferrox::internal {

// The CGM format version a stream's version name stands for; 0 for a name
// the table does not hold.
std::uint16_t CATRM_CGMVersionNameToValue(std::string_view name);

} // namespace ferrox::internal
