#include "Handles/kwSDKMacros.h"

#include <cstdio>
#include <cstring>

namespace KRV {
namespace kwSDK {
namespace {
constexpr const char* kSource = "Source/kwSDK/kwSDKMacros";
}

bool copyStringToBuffer(const std::string& text, char* buffer, uint32_t size) {
  if (buffer == nullptr) {
    KRV_LOG(LOG_ERROR, kSource, "buffer pointer not valid\n");
    return false;
  }
  // Compared in 64 bits: a text of 4 GiB must not wrap around to a small size.
  const uint64_t required = static_cast<uint64_t>(text.size()) + 1;
  if (required > size) {
    KRV_LOG(LOG_WARNING, kSource, "buffer is too small (%i bytes required)\n", static_cast<int>(required));
    return false;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return true;
}

void logNoThrow(LogLevel level, const char* source, const char* message) noexcept {
  try {
    Log::the().logMessage(message, level, source, __LINE__);
  } catch (...) {
    // The logger failed (allocation); there is nowhere left to report it.
    std::fputs(message, stderr);
  }
}

void logCaughtException(const std::exception& e) noexcept {
  try {
    KRV_LOG(LOG_ERROR, kCInterfaceSource, "An exception occurred: %s\n", e.what());
  } catch (...) {
    std::fputs("An exception occurred\n", stderr);
  }
}

void logCaughtUnknownException() noexcept {
  logNoThrow(LOG_ERROR, kCInterfaceSource, "An exception of unknown type occurred\n");
}

}  // namespace kwSDK
}  // namespace KRV
