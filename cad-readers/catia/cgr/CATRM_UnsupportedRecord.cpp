/*
 * Wraps the class name in a fixed message; handlers of CATRM_InvalidSource catch this exception as
 * well.
 */
#include "cgr/CATRM_UnsupportedRecord.h"

#include "kit/Base/Base_UTF16String.h"

namespace ferrox::internal {

CATRM_UnsupportedRecord::CATRM_UnsupportedRecord(const std::string& className)
    : CATRM_InvalidSource(ferrox::Base_UTF16String("Tessellation record " + className + " is not read by this build"))
{
}

} // namespace ferrox::internal
