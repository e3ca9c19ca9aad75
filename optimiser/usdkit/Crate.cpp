// The binary crate encoding. This build reads and writes layers in the text
// encoding only: crate files are refused with a clear reason, naming the
// version when it lies outside the versions a crate reader would take.
#include "usdkit/Layer.h"

namespace usdkit {

bool readUsdcLayer(const char* data, std::size_t size, SdfLayer&, std::string& error) {
    if (size < 16) {
        error = "the crate file is too short.";
        return false;
    }
    const auto major = static_cast<unsigned char>(data[8]);
    const auto minor = static_cast<unsigned char>(data[9]);
    const auto patch = static_cast<unsigned char>(data[10]);
    const unsigned version = major * 10000u + minor * 100u + patch;
    if (version < 400 || version > 1000) {
        error = "crate version " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
                " is not supported.";
        return false;
    }
    error = "crate layers (usdc) cannot be read by this build.";
    return false;
}

bool writeUsdcLayer(const SdfLayer&, std::string&, std::string& error) {
    error = "crate layers (usdc) cannot be written by this build.";
    return false;
}

} // namespace usdkit
