#pragma once
// The failure result of the KTX2 readers: the reason goes to error.
#include <string>

namespace tsnx::Ktx2 {

inline bool fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

} // namespace tsnx::Ktx2
