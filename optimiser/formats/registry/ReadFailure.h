// The status of a reader that returned false.
#pragma once

#include "base/Status.h"

#include <cstdint>
#include <string>

namespace tsnx {

// The error count to pass to readResult, taken before the reader runs.
std::uint64_t errorsBeforeReading();

// A failed read whose reader already logged why ends with the file it could
// not read; the generic text stays for a reader that said nothing.
tsn::Status readResult(bool ok, std::uint64_t errorsBefore, const std::string& path);

} // namespace tsnx
