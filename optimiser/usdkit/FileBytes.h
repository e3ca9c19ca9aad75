#pragma once
// Whole-file reads for layers and packages: one sized read of a regular file.
#include <string>

namespace usdkit {

// The bytes of the regular file at path; false with a reason in error when it
// is not a regular file or cannot be read. Devices and pipes are refused, so
// a reference to one cannot block or grow without end.
bool readWholeFile(const std::string& path, std::string& out, std::string& error);

} // namespace usdkit
