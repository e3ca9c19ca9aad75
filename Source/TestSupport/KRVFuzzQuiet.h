#pragma once

// Fuzz-target support: readers report refused input to the log and to the
// standard output. Sends both nowhere, once per process, so that a fuzzer's
// output is its own.

#include <iostream>
#include <sstream>

#include "Base/KRVLog.h"

namespace KRV::Testing {

inline void quietFuzzOutput() {
  static const bool quiet = [] {
    static std::ostringstream sink;
    std::cout.rdbuf(sink.rdbuf());
    Log::the().setLogLevel(LOG_NONE);
    return true;
  }();
  (void)quiet;
}

}  // namespace KRV::Testing
