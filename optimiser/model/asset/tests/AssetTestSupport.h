#pragma once
// Helpers shared by the tests of the asset and of the layers above it.
#include "base/CoreServices.h"

namespace tsnx::test {

// Sets the core's log level while it lives.
struct LogLevelScope {
    explicit LogLevelScope(int level) : old_(tsn::getLogLevel()) { tsn::setLogLevel(level); }
    ~LogLevelScope() { tsn::setLogLevel(old_); }
    LogLevelScope(const LogLevelScope&) = delete;
    LogLevelScope& operator=(const LogLevelScope&) = delete;

private:
    int old_;
};

} // namespace tsnx::test
