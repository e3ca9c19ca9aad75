#pragma once

#include <string>

#include "base/CATBase_Exception.h"

namespace ferrox::internal {

// Thrown for every structural fault of a container or stream: a missing
// storage or stream, a bad magic or field, a read past the data's end.
class CATRM_InvalidSource : public CATBase_Exception
{
public:
    CATRM_InvalidSource();
    explicit CATRM_InvalidSource(const ferrox::Base_UTF16String& message);
};

// Builds the exception from a UTF-8 message and throws it. Every reader of
// the module reports malformed input through this one function.
[[noreturn]] void RaiseInvalidSource(std::string message);

} // namespace ferrox::internal
