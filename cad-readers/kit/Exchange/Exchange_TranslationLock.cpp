/*
 * Hands out one process-wide recursive mutex, built on the first call.
 */
#include "kit/Exchange/Exchange_TranslationLock.h"

namespace ferrox {

std::recursive_mutex& Exchange_TranslationLock::Mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace ferrox
