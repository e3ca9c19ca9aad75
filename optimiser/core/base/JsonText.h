#pragma once
// Writes a text as a JSON string: in double quotes, with the quote, the
// backslash and control characters escaped and everything else unchanged.

#include <ostream>
#include <string_view>

namespace tsn {

void writeJsonString(std::ostream& out, std::string_view text);

} // namespace tsn
