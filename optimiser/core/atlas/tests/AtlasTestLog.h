#pragma once
// Captures the core's error and warning streams at a given log level for the
// life of one test.
#include "base/CoreServices.h"

#include <iostream>
#include <sstream>
#include <string>

namespace tsn::test {

class CapturedCoreLog {
public:
    explicit CapturedCoreLog(int level) : level_(getLogLevel()) {
        previousError_ = &errorStream();
        previousWarning_ = &warningStream();
        setLogLevel(level);
        setErrorStream(errors_);
        setWarningStream(warnings_);
    }
    ~CapturedCoreLog() {
        setLogLevel(level_);
        setErrorStream(*previousError_);
        setWarningStream(*previousWarning_);
    }
    std::string errors() const { return errors_.str(); }
    std::string warnings() const { return warnings_.str(); }

private:
    int level_;
    std::ostream* previousError_ = nullptr;
    std::ostream* previousWarning_ = nullptr;
    std::ostringstream errors_;
    std::ostringstream warnings_;
};

} // namespace tsn::test
