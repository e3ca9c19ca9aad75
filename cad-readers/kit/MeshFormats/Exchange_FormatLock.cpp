/*
 * Keeps the mutex as a function-local static, initialised thread-safely at first use.
 */
#include "kit/MeshFormats/Exchange_FormatLock.h"

namespace ferrox {

std::mutex& Exchange_FormatLock::Mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace ferrox
