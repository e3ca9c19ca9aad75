// The binary crate encoding. This build reads and writes layers in the text
// encoding only; crate files are refused with a clear reason.
#include "usdkit/Layer.h"

namespace usdkit {

bool readUsdcLayer(const char*, std::size_t, SdfLayer&, std::string& error) {
    error = "crate layers (usdc) cannot be read by this build.";
    return false;
}

bool writeUsdcLayer(const SdfLayer&, std::string&, std::string& error) {
    error = "crate layers (usdc) cannot be written by this build.";
    return false;
}

} // namespace usdkit
