#pragma once

#include <mutex>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// OpenCASCADE 7.6's STEP and IGES translators share process-wide state
// without a lock of their own (the protocol libraries each reader and writer
// builds cache their last lists in statics): two reads on two threads race
// on it, as ThreadSanitizer shows. Every read, transfer and write of a
// translator holds this lock (re-entrant: a provider fed during a write may
// read).
class FERROX_EXPORT Exchange_TranslationLock {
public:
  static std::recursive_mutex& Mutex();
};

}  // namespace ferrox
