#pragma once

#include <string>

#include "base/CATRM_InvalidSource.h"

namespace ferrox::internal {

// A tessellation record whose body this build does not read: "Tessellation
// record <class> is not read by this build".
class CATRM_UnsupportedRecord : public CATRM_InvalidSource
{
public:
    explicit CATRM_UnsupportedRecord(const std::string& className);
};

} // namespace ferrox::internal
