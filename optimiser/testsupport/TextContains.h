#pragma once
// Whether a text (a tool's output, a file a test wrote) contains a part: the
// check most command-line and operation tests make on messages.
#include <string>

namespace tsnx::test {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace tsnx::test
