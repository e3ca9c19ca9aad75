#pragma once
// Fuzz-target support: the optimiser's log streams go nowhere, so that
// readers may report every fault of their input without flooding the run.
#include "base/CoreServices.h"

#include <ostream>

namespace tsnx::fuzz {

inline void quietLog() {
    static std::ostream nowhere(nullptr);
    tsn::setErrorStream(nowhere);
    tsn::setWarningStream(nowhere);
    tsn::setInfoStream(nowhere);
}

} // namespace tsnx::fuzz
