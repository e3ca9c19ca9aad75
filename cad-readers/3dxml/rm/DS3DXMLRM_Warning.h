#pragma once

#include <string>

namespace ferrox::internal {

// Writes a warning of the 3DXML reader to the kit's logger.
void DS3DXMLRM_Warn(const std::string& text);

}  // namespace ferrox::internal
