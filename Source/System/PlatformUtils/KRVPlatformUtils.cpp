#include "PlatformUtils/KRVPlatformUtils.h"

#include <pthread.h>

namespace KRV {
namespace PlatformUtils {
namespace {
// pthread_setname_np refuses names longer than this (16 bytes with the NUL).
constexpr std::size_t kMaxThreadNameBytes = 15;
}  // namespace

std::string platformThreadName(const std::string& name) {
  if (name.size() <= kMaxThreadNameBytes) return name;
  std::size_t end = kMaxThreadNameBytes;
  // Do not split a multi-byte character: step back over continuation bytes.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

void setCurrentThreadName(const std::string& name) {
  const std::string cut = platformThreadName(name);
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace PlatformUtils
}  // namespace KRV
