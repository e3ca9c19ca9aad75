#pragma once
// Test support: sends the core's error, warning and info streams (the
// optimiser's log channels) to one string while it lives.
#include "base/CoreServices.h"

#include <ostream>
#include <sstream>
#include <string>

namespace tsnx::test {

class CapturedLog {
public:
    CapturedLog() : error_(tsn::errorStream()), warning_(tsn::warningStream()), info_(tsn::infoStream()) {
        tsn::setErrorStream(stream_);
        tsn::setWarningStream(stream_);
        tsn::setInfoStream(stream_);
    }
    ~CapturedLog() {
        tsn::setErrorStream(error_);
        tsn::setWarningStream(warning_);
        tsn::setInfoStream(info_);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string text() const { return stream_.str(); }

private:
    std::ostringstream stream_;
    std::ostream& error_;
    std::ostream& warning_;
    std::ostream& info_;
};

} // namespace tsnx::test
