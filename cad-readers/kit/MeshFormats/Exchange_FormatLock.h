#pragma once

#include <mutex>

namespace ferrox {

// The process-wide lock around calls into the optimiser's format code, which
// keeps process-wide settings and log streams: its imports and exports run
// one at a time. OpenCASCADE's readers and writers do not take it.
class Exchange_FormatLock {
public:
  static std::mutex& Mutex();
};

}  // namespace ferrox
