#pragma once
// Points the core's info and warning streams at string buffers, at a given
// log level, for the life of one object; the previous streams and level come
// back afterwards.
#include "base/CoreServices.h"

#include <ostream>
#include <sstream>
#include <string>

namespace tsn::test {

class CapturedLog {
public:
    explicit CapturedLog(int level)
        : level_(getLogLevel()), previousInfo_(&infoStream()), previousWarning_(&warningStream()) {
        setLogLevel(level);
        setInfoStream(info_);
        setWarningStream(warnings_);
    }
    ~CapturedLog() {
        setLogLevel(level_);
        setInfoStream(*previousInfo_);
        setWarningStream(*previousWarning_);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string info() const { return info_.str(); }
    std::string warnings() const { return warnings_.str(); }

private:
    int level_;
    std::ostream* previousInfo_;
    std::ostream* previousWarning_;
    std::ostringstream info_;
    std::ostringstream warnings_;
};

} // namespace tsn::test
