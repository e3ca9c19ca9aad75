#pragma once
// Writes a text as a JSON string: in double quotes, with the quote, the
// backslash and control characters escaped and everything else unchanged.

#include <cstddef>
#include <ostream>
#include <string_view>

namespace tsn {

void writeJsonString(std::ostream& out, std::string_view text);

// The deepest nesting of arrays and objects in the first JSON value of the
// text, counted from the brackets outside strings, without parsing: lets a
// recursive parser refuse input that would take it too deep before it starts.
// Stops early once maxDepth is exceeded (the result is then maxDepth + 1).
std::size_t jsonNestingDepth(std::string_view text, std::size_t maxDepth);

} // namespace tsn
